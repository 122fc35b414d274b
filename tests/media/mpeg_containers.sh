# MPEG program, transport and elementary streams for the demuxer's tests. See scripts/make-fixture.

# Four audio streams of a DVD: MPEG audio (0xC0), AC-3 (0xBD 0x80), DTS (0xBD 0x88) and LPCM (0xBD 0xA0).
program_streams.vob() {
    encode -map 0:v -map 1:a -map 1:a -map 1:a -map 1:a -c:v mpeg2video -g 12 -bf 2 -q:v 4 \
        -c:a:0 mp2 -c:a:1 ac3 -c:a:2 dca -strict -2 -c:a:3 pcm_s16be -f vob
}
system_mpeg1.mpg() { encode -c:v mpeg1video -g 12 -bf 2 -q:v 4 -c:a mp2 -f mpeg; }
# With navigation packs at every video object unit, as on a DVD.
dvd_title.vob() { encode size=720x576 seconds=3 -c:v mpeg2video -g 12 -bf 2 -b:v 4M -c:a ac3 -f dvd; }

transport_188.ts() {
    encode -map 0:v -map 1:a -map 1:a -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a:0 mp2 -c:a:1 ac3 -f mpegts
}
transport_192.m2ts() {
    encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac -mpegts_m2ts_mode 1 -f mpegts
}
# Open groups of pictures: pictures after a key picture that are shown before it.
transport_hevc_eac3.ts() {
    encode size=320x240 -c:v libx265 -preset ultrafast -x265-params log-level=none:keyint=12:open-gop=1 -pix_fmt yuv420p \
        -c:a eac3 -f mpegts
}
# AAC in LOAS/LATM, whose frames carry the configuration only now and then.
transport_latm.ts() { encode -c:v mpeg2video -q:v 4 -c:a aac -mpegts_flags latm -f mpegts; }
# Two programs of a video and an audio stream each.
transport_programs.ts() {
    encode -map 0:v -map 1:a -map 0:v -map 1:a -c:v:0 mpeg2video -q:v 4 -c:v:1 libx264 -preset veryfast -pix_fmt yuv420p \
        -c:a:0 mp2 -c:a:1 ac3 -program program_num=7:title=first:st=0:st=1 -program program_num=9:title=second:st=2:st=3 \
        -f mpegts
}
# Its time stamps pass 2^33 / 90 kHz (95443.7 s) after a second or two.
transport_wrap.ts() { encode seconds=4 -c:v mpeg2video -g 12 -q:v 4 -c:a mp2 -output_ts_offset 95442 -f mpegts; }
# Times that jump ten seconds ahead at the fiftieth frame, inside a group of pictures: the B pictures shown
# before the jump follow the P picture shown after it in the file.
transport_time_jump.ts() {
    encode seconds=4 -vf "setpts='if(gte(N,50),PTS+10/TB,PTS)'" -fps_mode passthrough -c:v mpeg2video -g 12 -bf 2 -q:v 4 \
        -c:a mp2 -f mpegts
}

elementary.m2v() { encode -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
elementary.264() { encode -an -c:v libx264 -preset veryfast -g 12 -pix_fmt yuv420p -f h264; }
elementary.mp2() { encode -vn -c:a mp2 -f mp2; }
elementary.ac3() { encode -vn -c:a ac3 -f ac3; }
elementary.aac() { encode -vn -c:a aac -f adts; }
