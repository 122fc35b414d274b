# A transport stream whose second H.264 stream is declared as a further view (stream type 0x20 of
# ISO/IEC 13818-1): the copy of the base view stands for it. Every program map section is rewritten and its
# CRC made again.
mvc_two_views.ts() {
    ffmpeg -nostdin -v error -i "$(fixture avc_aac.ts)" -map 0:v -map 0:v -c copy -f mpegts "$out.tmp"
    python3 - "$out.tmp" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
def crc32(section):
    crc = 0xFFFFFFFF
    for byte in section:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc
for at in range(0, len(data), 188):
    packet = data[at:at + 188]
    if packet[0] != 0x47 or not packet[1] & 0x40:
        continue
    start = 4 + (1 + packet[4] if packet[3] & 0x20 else 0)
    start += 1 + packet[start]
    if packet[start] != 0x02:
        continue
    length = (packet[start + 1] & 0x0F) << 8 | packet[start + 2]
    end = start + 3 + length - 4
    es = start + 12 + ((packet[start + 10] & 0x0F) << 8 | packet[start + 11])
    seen = 0
    while es < end:
        if packet[es] == 0x1B:
            seen += 1
            if seen == 2:
                packet[es] = 0x20
        es += 5 + ((packet[es + 3] & 0x0F) << 8 | packet[es + 4])
    packet[end:end + 4] = crc32(packet[start:end]).to_bytes(4, 'big')
    data[at:at + 188] = packet
open(sys.argv[2], 'wb').write(data)
PY
    rm -f "$out.tmp"
}

# A video stream whose times jump by ten seconds after its fiftieth frame, as after a cut in a recording.
gap_mpeg4.mkv() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=160x120:r=25:d=4" \
        -vf "setpts='if(gte(N,50),PTS+10/TB,PTS)'" -fps_mode passthrough -c:v mpeg4 -g 10 -bf 0 -q:v 6 \
        -f matroska "$out"
}
gap_mpeg2.ts() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=160x120:r=25:d=4" \
        -vf "setpts='if(gte(N,50),PTS+10/TB,PTS)'" -fps_mode passthrough -c:v mpeg2video -g 10 -bf 0 -q:v 6 \
        -f mpegts "$out"
}

# An MPEG-2 video elementary stream, without any system layer.
mpeg2_video.m2v() { encode seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
