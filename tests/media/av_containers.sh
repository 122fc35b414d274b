# MP4/MOV, MXF, AVI, Matroska and ASF files for the tests of their demuxers. See scripts/make-fixture.

# B frames and AAC priming give both tracks an edit list. The index lies at the end, or with faststart before
# the samples.
avc_aac_faststart.mp4() {
    encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac -movflags +faststart
}
# Without edit lists, the samples are shown at their own times.
avc_aac_no_edits.mp4() {
    encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac -use_editlist 0
}
prores_pcm.mov() { encode size=320x240 seconds=1 -c:v prores_ks -profile:v 2 -c:a pcm_s24le -f mov; }
# The first second is cut out by an edit list, which names a sample from the middle of a group.
avc_cut.mov() {
    encode seconds=3 -c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p -an -f mov start.mov
    ffmpeg -nostdin -v error -y -ss 1.1 -i start.mov -c copy -f mov "$out"
}

mpeg2_pcm.mxf() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a pcm_s16le -f mxf; }
dnxhd_pcm.mxf() {
    encode size=1280x720 seconds=1 rate=50 -c:v dnxhd -b:v 90M -pix_fmt yuv422p -c:a pcm_s24le -f mxf
}
# IMX 50 (SMPTE 386M) with eight channels of AES3 (SMPTE 331M) in one element.
d10.mxf() {
    encode size=720x608 seconds=1 -c:v mpeg2video -g 1 -flags +ildct+ilme -top 1 -intra_vlc 1 \
        -non_linear_quant 1 -qmax 12 -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 -rc_init_occupancy 2000000 \
        -dc 10 -ps 1 -pix_fmt yuv422p -c:a pcm_s16le -f mxf_d10
}

mpeg4_pcm.avi() { encode -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a pcm_s16le -f avi; }
mjpeg_pcm.avi() { encode seconds=1 -c:v mjpeg -q:v 4 -pix_fmt yuvj420p -c:a pcm_u8 -f avi; }
dv_pcm.avi() { encode size=720x576 seconds=1 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f avi; }
avc_aac.mkv() { encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac -f matroska; }
hevc_ac3.mkv() {
    encode size=320x240 -c:v libx265 -preset ultrafast -x265-params log-level=none:bframes=3 -pix_fmt yuv420p \
        -c:a ac3 -f matroska
}

wmv2_wma2.wmv() { encode -c:v wmv2 -g 12 -q:v 4 -c:a wmav2 -b:a 128k -f asf; }

# The whole-frame codecs in MXF (OP1a), with their PCM beside them.
dv_pcm.mxf() { encode size=720x576 seconds=1 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f mxf; }
j2k_pcm24.mxf() { encode size=320x240 seconds=1 -c:v jpeg2000 -format j2k -pix_fmt yuv420p -c:a pcm_s24le -f mxf; }
avc_intra_pcm.mxf() {
    encode size=320x240 seconds=1 -c:v libx264 -preset veryfast -g 1 -pix_fmt yuv420p -c:a pcm_s16le -f mxf
}
# MPEG-4 Part 2 video in ASF, in the Microsoft variant and in the standard one, with PCM beside it.
msmpeg4_pcm.asf() { encode seconds=2 -c:v msmpeg4v3 -g 12 -q:v 4 -c:a pcm_s16le -f asf; }
mpeg4_pcm.asf() { encode seconds=2 -c:v mpeg4 -g 12 -bf 0 -q:v 4 -c:a pcm_s16le -f asf; }
msmpeg4v2_pcm.asf() { encode seconds=1 -c:v msmpeg4v2 -g 12 -q:v 4 -c:a pcm_s16le -f asf; }
wmv1_pcm.asf() { encode seconds=1 -c:v wmv1 -g 12 -q:v 4 -c:a pcm_s16le -f asf; }
