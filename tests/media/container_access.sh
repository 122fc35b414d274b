# MP4/MOV, AVI and Matroska files for the frame and sample tests of the importer. See scripts/make-fixture.
# B frames and AAC priming give the MP4 tracks edit lists; the index lies at the end, or with faststart first.
cf_mpeg4_aac.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k; }
cf_mpeg4_aac_faststart.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k -movflags +faststart; }
cf_mpeg4_mp3.avi() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a libmp3lame -f avi; }
cf_mpeg4_ac3.mkv() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a ac3 -f matroska; }
