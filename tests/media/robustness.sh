# Small files for the failure-injection and the repetition tests. See scripts/make-fixture.
robust_mpeg2.ts() { encode size=176x144 seconds=0.6 -c:v mpeg2video -g 6 -bf 2 -c:a mp2 -f mpegts; }
robust_mpeg2.mpg() { encode size=176x144 seconds=0.6 -c:v mpeg2video -g 6 -bf 2 -c:a ac3 -f vob; }
robust_avc.mp4() { encode size=176x144 seconds=0.6 -c:v libx264 -preset veryfast -g 6 -bf 2 -pix_fmt yuv420p -c:a aac -f mp4; }
