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

# Four seconds with sound, to be cut.
capture_mpeg2.ts() { encode seconds=4 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a mp2 -f mpegts; }
capture_avc.ts() { encode seconds=4 -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -c:a aac -f mpegts; }
# Cut by time at a point inside a group, without coding again: the sound starts before the first picture,
# and the first group's leading pictures refer to pictures that were cut away.
cut_mpeg2.ts() { ffmpeg -nostdin -v error -ss 1.3 -i "$(fixture capture_mpeg2.ts)" -c copy -f mpegts "$out"; }
cut_avc.ts() { ffmpeg -nostdin -v error -ss 1.3 -i "$(fixture capture_avc.ts)" -c copy -f mpegts "$out"; }

# drop_pes SOURCE PID=N,N,... : the transport stream without the PES packets of a PID that have those
# numbers (0 the first), as a capture that lost packets leaves it.
drop_pes() {
    python3 - "$@" "$out" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
drops = {}
for arg in sys.argv[2:-1]:
    pid, numbers = arg.split("=")
    drops[int(pid, 0)] = {int(n) for n in numbers.split(",")}
counts, dropping, kept = {}, {}, bytearray()
for at in range(0, len(data) - 187, 188):
    packet = data[at:at + 188]
    pid = (packet[1] & 0x1F) << 8 | packet[2]
    if pid in drops:
        if packet[1] & 0x40:  # payload_unit_start_indicator: a PES packet begins
            counts[pid] = counts.get(pid, -1) + 1
            dropping[pid] = counts[pid] in drops[pid]
        if dropping[pid]:
            continue
    kept += packet
open(sys.argv[-1], "wb").write(kept)
PY
}
# The first groups lose B pictures, which nothing refers to, and the sound loses frames: the times of both
# jump. MPEG-2 loses two runs of two pictures, H.264 with B pyramids three pictures of their own. FFmpeg's
# multiplexer puts each picture in a PES packet of its own, the video on PID 0x100 and the sound on 0x101.
dropped_mpeg2.ts() { drop_pes "$(fixture capture_mpeg2.ts)" 0x100=2,3,5,6 0x101=3,4; }
dropped_avc.ts() { drop_pes "$(fixture capture_avc.ts)" 0x100=3,7,8 0x101=4,5,6; }
