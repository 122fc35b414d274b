# Streams for the tests of the H.264 and HEVC decoder modules. Each is made in a transport stream, which
# carries every picture's time, and taken out of it as an Annex B stream. See scripts/make-fixture.

# Open GOPs: an IDR picture, then I pictures with a recovery point whose leading B pictures refer to the GOP
# before; B pyramids.
avc_open_gop.ts() { encode seconds=3 -g 24 -bf 3 -x264-params open-gop=1:b-pyramid=normal:scenecut=0 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_open_gop.264() { ffmpeg -nostdin -v error -i "$(fixture avc_open_gop.ts)" -map 0:v -c copy -f h264 "$out"; }
# A GOP of 250 pictures.
avc_long_gop.ts() { encode size=176x144 seconds=11 -g 250 -bf 3 -x264-params b-pyramid=strict:scenecut=0 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_long_gop.264() { ffmpeg -nostdin -v error -i "$(fixture avc_long_gop.ts)" -map 0:v -c copy -f h264 "$out"; }
# 1920x1080, coded as 1088 rows.
avc_1080p.ts() { encode size=1920x1080 seconds=1 -g 12 -bf 2 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_1080p.264() { ffmpeg -nostdin -v error -i "$(fixture avc_1080p.ts)" -map 0:v -c copy -f h264 "$out"; }
avc_bench_1080p.264() { encode size=1920x1080 seconds=6 -an -c:v libx264 -preset veryfast -g 50 -bf 3 -f h264; }
# A window that leaves out columns on the left and rows at the top.
avc_crop_left_top.ts() { encode seconds=1 -g 12 -bf 2 -x264-params crop-rect=16,8,0,0 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_crop_left_top.264() { ffmpeg -nostdin -v error -i "$(fixture avc_crop_left_top.ts)" -map 0:v -c copy -f h264 "$out"; }
# Interlaced, with field and frame macroblock pairs (MBAFF).
avc_mbaff.ts() { encode size=720x576 seconds=1 -g 12 -bf 2 -flags +ildct+ilme -x264-params interlaced=1:tff=1 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_mbaff.264() { ffmpeg -nostdin -v error -i "$(fixture avc_mbaff.ts)" -map 0:v -c copy -f h264 "$out"; }
# CRA pictures whose RASL pictures refer to the GOP before.
hevc_open_gop.ts() { encode seconds=3 -x265-params log-level=none:keyint=24:min-keyint=24:open-gop=1:bframes=3:b-pyramid=1:scenecut=0 -an -c:v libx265 -preset veryfast -pix_fmt yuv420p -f mpegts; }
hevc_open_gop.265() { ffmpeg -nostdin -v error -i "$(fixture hevc_open_gop.ts)" -map 0:v -c copy -f hevc "$out"; }
# IDR pictures with RADL pictures before them, which refer to nothing before the IDR picture.
hevc_radl.ts() { encode seconds=2 -x265-params log-level=none:keyint=16:min-keyint=16:open-gop=0:bframes=3:radl=2:scenecut=0 -an -c:v libx265 -preset veryfast -pix_fmt yuv420p -f mpegts; }
hevc_radl.265() { ffmpeg -nostdin -v error -i "$(fixture hevc_radl.ts)" -map 0:v -c copy -f hevc "$out"; }
# A conformance window on the right and at the bottom.
hevc_350x286.ts() { encode size=350x286 seconds=1 -x265-params log-level=none:keyint=12:bframes=2 -an -c:v libx265 -preset veryfast -pix_fmt yuv420p -f mpegts; }
hevc_350x286.265() { ffmpeg -nostdin -v error -i "$(fixture hevc_350x286.ts)" -map 0:v -c copy -f hevc "$out"; }
# 10 bits and 4:2:2, which the decoders convert to the FourCC asked for.
avc_422_10bit.ts() { encode size=320x240 seconds=1 -g 12 -bf 2 -an -c:v libx264 -preset veryfast -pix_fmt yuv422p10le -f mpegts; }
avc_422_10bit.264() { ffmpeg -nostdin -v error -i "$(fixture avc_422_10bit.ts)" -map 0:v -c copy -f h264 "$out"; }
hevc_main10.ts() { encode size=320x240 seconds=1 -an -c:v libx265 -preset veryfast -pix_fmt yuv420p10le -x265-params log-level=none:keyint=12:bframes=2 -f mpegts; }
hevc_main10.265() { ffmpeg -nostdin -v error -i "$(fixture hevc_main10.ts)" -map 0:v -c copy -f hevc "$out"; }
# Without B pictures x264 counts the picture order by frame_num (pic_order_cnt_type 2).
# Groups of two pictures: the decoder's frame threads take pictures many groups ahead of the one shown.
avc_short_groups.264() { encode seconds=0.8 -g 2 -bf 0 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f h264; }
avc_no_b.ts() { encode seconds=2 -g 20 -bf 0 -an -c:v libx264 -preset veryfast -pix_fmt yuv420p -f mpegts; }
avc_no_b.264() { ffmpeg -nostdin -v error -i "$(fixture avc_no_b.ts)" -map 0:v -c copy -f h264 "$out"; }
