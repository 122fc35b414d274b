# Streams for the tests of the MPEG-4 Visual, H.263, ProRes, JPEG 2000, Motion JPEG and DV decoder modules.
# A stream that has no elementary form of its own is copied out of a file that ffmpeg reads back for the
# reference pictures. See scripts/make-fixture.
decode_asp.m4v() { encode seconds=1.6 -an -c:v mpeg4 -g 12 -bf 2 -q:v 4 -f m4v; }
decode_h263.h263() { encode seconds=1.2 -an -c:v h263 -g 12 -q:v 4 -f h263; }
# H.263+ with a custom picture size in the extended picture type.
decode_h263p.h263() { encode size=320x240 seconds=0.8 -an -c:v h263p -g 12 -q:v 4 -f h263; }
decode_prores_422.mov() { encode size=320x240 seconds=0.4 -an -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le; }
decode_prores_4444.mov() { encode size=320x240 seconds=0.4 -an -c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le; }
decode_prores_422.prores() { ffmpeg -nostdin -v error -i "$(fixture decode_prores_422.mov)" -c copy -f rawvideo "$out"; }
decode_prores_4444.prores() { ffmpeg -nostdin -v error -i "$(fixture decode_prores_4444.mov)" -c copy -f rawvideo "$out"; }
decode_j2k.mov() { encode size=176x144 seconds=0.4 -an -c:v jpeg2000 -pix_fmt yuv420p; }
decode_j2k.j2k() { ffmpeg -nostdin -v error -i "$(fixture decode_j2k.mov)" -c copy -f rawvideo "$out"; }
decode_mjpeg.mjpeg() { encode size=320x240 seconds=0.4 -an -c:v mjpeg -q:v 3 -f mjpeg; }
decode_dv25_pal.dv() { encode size=720x576 seconds=0.2 -an -c:v dvvideo -pix_fmt yuv420p -f dv; }
decode_dv25_ntsc.dv() { encode size=720x480 rate=30000/1001 seconds=0.2 -an -c:v dvvideo -pix_fmt yuv411p -f dv; }
decode_dv50.dv() { encode size=720x576 seconds=0.2 -an -c:v dvvideo -pix_fmt yuv422p -f dv; }
decode_dv100_1080i.dv() { encode size=1440x1080 seconds=0.2 -an -c:v dvvideo -pix_fmt yuv422p -flags +ildct -f dv; }
decode_dv100_720p.dv() { encode size=960x720 rate=50 seconds=0.2 -an -c:v dvvideo -pix_fmt yuv422p -f dv; }
# VC-3 coded as frames, and field by field.
decode_vc3_720p.dnxhd() { encode size=1280x720 rate=50 seconds=0.2 -an -c:v dnxhd -b:v 90M -pix_fmt yuv422p -f dnxhd; }
decode_vc3_1080i.dnxhd() { encode size=1920x1080 seconds=0.24 -an -c:v dnxhd -b:v 120M -pix_fmt yuv422p -flags +ildct -top 1 -f dnxhd; }
