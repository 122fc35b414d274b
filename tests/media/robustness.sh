# Small files for the failure-injection and the repetition tests. See scripts/make-fixture.
robust_mpeg2.ts() { encode size=176x144 seconds=0.6 -c:v mpeg2video -g 6 -bf 2 -c:a mp2 -f mpegts; }
robust_mpeg2.mpg() { encode size=176x144 seconds=0.6 -c:v mpeg2video -g 6 -bf 2 -c:a ac3 -f vob; }
robust_avc.mp4() { encode size=176x144 seconds=0.6 -c:v libx264 -preset veryfast -g 6 -bf 2 -pix_fmt yuv420p -c:a aac -f mp4; }
# More pictures than a block of the video index holds (9000) and more audio frames than one of the audio index
# (12500): an index-mode open appends a second block of each.
robust_two_index_blocks.mpg() {
    encode size=64x64 rate=50 seconds=310 channels=1 -c:v mpeg2video -g 12 -bf 2 -q:v 8 -c:a mp2 -b:a 64k -f vob
}
