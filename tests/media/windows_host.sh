# What the Windows host reads under wine: MPEG-2 video with 24-bit 5.1 HDMV LPCM in a transport stream.
mpeg2_hdmv24.m2ts() {
    encode seconds=2 channels=6 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a pcm_bluray -sample_fmt s32 -f mpegts
}
