# Recipes that several groups of tests use. See scripts/make-fixture.
mpeg2_mp2.mpg() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2 -f vob; }
mpeg2_mp2.ts() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2; }
avc_aac.ts() { encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac; }
avc_aac.mp4() { encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac; }
