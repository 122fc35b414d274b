# MPEG files of the importer's tests that the demuxer's recipes do not cover. See scripts/make-fixture.
# DVD material with AC-3 (0xBD 0x80) and LPCM (0xBD 0xA0) audio.
mpeg2_ac3_lpcm.vob() {
    encode size=720x576 seconds=1 -map 0:v -map 1:a -map 1:a -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a:0 ac3 -c:a:1 pcm_dvd \
        -f dvd
}
# A program stream whose only audio is AC-3.
mpeg2_ac3.mpg() { encode -c:v mpeg2video -g 12 -q:v 4 -c:a ac3 -f vob; }
mpeg2_mp2.m2ts() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2 -f mpegts -mpegts_m2ts_mode 1; }
mpeg1.m1v() { encode -an -c:v mpeg1video -g 12 -q:v 4 -f mpeg1video; }
# More MPEG audio streams (34) than the importer's table holds (32).
many_audio.ts() {
    local maps=() stream
    for stream in $(seq 34); do maps+=(-map 1:a); done
    encode seconds=0.2 -map 0:v "${maps[@]}" -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 64k -f mpegts
}
# A program stream whose only stream is DTS audio.
dts_only.mpg() { encode -vn -c:a dca -strict -2 -f vob; }
