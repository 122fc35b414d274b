# Streams for the tests of the video decoder modules: GOPs of 12 with two B pictures, so that every GOP after
# the first begins with B pictures that refer to the GOP before unless it is closed. See scripts/make-fixture.
decode_mpeg1.m1v() { encode seconds=1.6 -an -c:v mpeg1video -g 12 -bf 2 -q:v 4 -f mpeg1video; }
decode_open_gop.m2v() { encode seconds=1.6 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
decode_closed_gop.m2v() { encode seconds=1.6 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -flags +cgop -sc_threshold 1000000000 -f mpeg2video; }
decode_interlaced.m2v() {
    encode size=720x576 seconds=1.2 -an -c:v mpeg2video -g 12 -bf 2 -flags +ildct+ilme -top 1 -alternate_scan 1 \
        -b:v 5M -f mpeg2video
}
decode_350x286.m2v() { encode size=350x286 seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
# The same pictures said to be 351x287: one column and one row fewer than the macroblocks cover.
decode_351x287.m2v() {
    perl -0777 -pe 's/\x00\x00\x01\xB3\x15\xE1\x1E/\x00\x00\x01\xB3\x15\xF1\x1F/g' "$(fixture decode_350x286.m2v)" >"$out"
}
decode_bt709.m2v() {
    encode size=320x180 seconds=0.2 -an -c:v mpeg2video -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
        -seq_disp_ext 1 -f mpeg2video
}
decode_422.m2v() { encode size=320x180 seconds=0.4 -an -c:v mpeg2video -pix_fmt yuv422p -g 6 -bf 2 -f mpeg2video; }
decode_176x144.m2v() { encode size=176x144 seconds=0.6 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
# The pictures are 352x288 until a sequence header says 176x144.
decode_size_change.m2v() { cat "$(fixture decode_closed_gop.m2v)" "$(fixture decode_176x144.m2v)" >"$out"; }
