# Small files for the index files and their fuzzer. See scripts/make-fixture.

if_small.ts() { encode size=96x64 seconds=1 -c:v mpeg2video -g 6 -bf 2 -q:v 4 -c:a mp2 -f mpegts; }

# Progressive frames coded at 50 frames a second (frame_rate_code 6), each with repeat_first_field set, so
# that each is shown for two frame periods: 25 pictures a second.
sp_doubled_frames.mpg() {
    local coded=$PWD/coded.m2v
    ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=176x144:r=25:d=4 -c:v mpeg2video -g 12 -bf 2 -q:v 4 \
        -f mpeg2video "$coded"
    perl -0777 -pe 's/(\x00\x00\x01\xB3.{3})(.)/$1.chr((ord($2)&0xF0)|6)/gse;
                    s/(\x00\x00\x01\xB5[\x80-\x8f].{2})(.)/$1.chr(ord($2)|2)/gse' "$coded" |
        ffmpeg -nostdin -v error -fflags +genpts -r 50 -f mpegvideo -i - -c copy -f vob "$out"
}
