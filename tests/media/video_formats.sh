# A few pictures of each video format as a bare stream, for the header parsers. See scripts/make-fixture.
headers_baseline.264() { encode size=200x116 seconds=0.2 rate=30000/1001 -an -c:v libx264 -profile:v baseline -pix_fmt yuv420p -f h264; }
headers_interlaced_hrd.264() {
    encode size=176x140 seconds=0.6 -an -vf setsar=12/11 -c:v libx264 -pix_fmt yuv420p -flags +ildct -b:v 640k -maxrate 640k \
        -bufsize 640k -x264-params bff=1:nal-hrd=cbr:keyint=6:open-gop=1:scenecut=0:slices=2:weightp=2:b-adapt=0 -f h264
}
headers_444.264() { encode size=98x66 seconds=0.1 rate=50 -an -c:v libx264 -pix_fmt yuv444p10le -x264-params cqm=jvt -f h264; }
headers_main.265() { encode size=202x118 seconds=0.4 -an -c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params log-level=none -f hevc; }
headers_422_hrd.265() {
    encode size=202x118 seconds=0.2 rate=60000/1001 -an -c:v libx265 -preset ultrafast -pix_fmt yuv422p10le -f hevc -x265-params \
        log-level=none:hrd=1:vbv-maxrate=640:vbv-bufsize=640:temporal-layers=1:scaling-list=default:slices=2
}
headers_fields.265() {
    encode size=128x64 seconds=0.1 rate=50 -an -c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params log-level=none:interlace=tff -f hevc
}
headers.m1v() { encode size=352x240 seconds=0.2 rate=30000/1001 -an -c:v mpeg1video -aspect 4:3 -f mpeg1video; }
headers_interlaced.m2v() {
    encode size=720x576 seconds=0.1 -an -c:v mpeg2video -aspect 16:9 -flags +ildct+ilme -top 1 -b:v 6M -maxrate 6M -bufsize 1835k \
        -seq_disp_ext 1 -f mpeg2video
}
headers_422.m2v() { encode size=320x180 seconds=0.2 rate=15 -an -c:v mpeg2video -pix_fmt yuv422p -f mpeg2video; }
headers_simple.m4v() { encode size=200x120 seconds=0.2 -an -c:v mpeg4 -f m4v; }
headers_interlaced.m4v() {
    encode size=176x144 seconds=0.2 rate=32 -an -vf setsar=5/4 -c:v mpeg4 -bf 2 -flags +ildct+qpel -top 1 -mpeg_quant 1 -f m4v
}
headers_qcif.263() { encode size=176x144 seconds=0.1 rate=30000/1001 -an -c:v h263 -f h263; }
headers_custom.263() { encode size=200x120 seconds=0.1 rate=24000/1001 -an -c:v h263p -f h263; }
headers_interlaced.dnxhd() { encode size=1920x1080 seconds=0.04 -an -c:v dnxhd -pix_fmt yuv422p -flags +ildct -top 1 -b:v 120M -f dnxhd; }
headers_scalable.dnxhd() { encode size=640x360 seconds=0.08 -an -c:v dnxhd -profile:v dnxhr_sq -pix_fmt yuv422p -f dnxhd; }
headers_colour.j2k() { encode size=130x70 seconds=0.08 -an -c:v jpeg2000 -format j2k -pix_fmt yuv420p -f rawvideo; }
headers_grey.j2k() { encode size=66x34 seconds=0.04 -an -c:v jpeg2000 -format j2k -pix_fmt gray -f rawvideo; }
headers_625.dv() { encode size=720x576 seconds=0.04 -an -pix_fmt yuv420p -aspect 16:9 -timecode 00:01:00:00 -f dv; }
headers_525_50mbit.dv() {
    encode size=720x480 seconds=0.03 rate=30000/1001 -an -pix_fmt yuv422p -aspect 4:3 -timecode '01:00:00;00' -f dv
}
headers_1080.dv() { encode size=1440x1080 seconds=0.04 -an -pix_fmt yuv422p -c:v dvvideo -f rawvideo; }
headers_interlaced_prores.mov() { encode size=200x120 seconds=0.04 -an -c:v prores_ks -flags +ildct; }
headers_interlaced.prores() { ffmpeg -nostdin -v error -i "$(fixture headers_interlaced_prores.mov)" -c copy -f rawvideo "$out"; }
