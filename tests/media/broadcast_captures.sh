# Camera and broadcast files: H.264 at the rates that cameras and broadcasters use, whose access units are
# larger than a decoder takes at a time, and transport streams cut out of longer ones. See
# scripts/make-fixture. Noise keeps the encoder at the rate it is given.

# 1080i at 24 Mbit/s with AC-3, in 192-byte packets, as a camera writes it.
avc_1080i_24m.m2ts() {
    encode size=1920x1080 seconds=1.5 -vf noise=alls=12:allf=t -c:v libx264 -preset veryfast -g 12 -bf 2 \
        -flags +ildct+ilme -x264-params interlaced=1:tff=1 -b:v 24M -maxrate 24M -bufsize 12M -pix_fmt yuv420p \
        -c:a ac3 -b:a 256k -f mpegts -mpegts_m2ts_mode 1
}
# Every picture an I picture, at 50 Mbit/s.
avc_intra_1080p_50m.ts() {
    encode size=1920x1080 seconds=1 -vf noise=alls=12:allf=t -an -c:v libx264 -preset veryfast -g 1 -b:v 50M \
        -maxrate 50M -bufsize 25M -pix_fmt yuv420p -f mpegts
}
