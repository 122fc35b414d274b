# MPEG-1 and MPEG-2 video in every multiplex the importer reads, for the frame and seek tests. See
# scripts/make-fixture. Every picture differs from the others, so that a picture off by one shows.
va_closed_gop.vob() { encode seconds=3 -c:v mpeg2video -g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -q:v 4 -c:a mp2 -f vob; }
va_open_gop.mpg() { encode seconds=3 -c:v mpeg2video -g 15 -bf 2 -q:v 4 -c:a mp2 -f vob; }
va_open_gop.ts() { encode seconds=3 -c:v mpeg2video -g 12 -bf 3 -q:v 4 -c:a mp2 -f mpegts; }
va_mpeg1.mpg() { encode seconds=3 rate=30000/1001 -c:v mpeg1video -g 18 -bf 2 -q:v 4 -c:a mp2 -f mpeg; }
va_progressive.m2v() { encode seconds=3 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video; }
va_interlaced.m2v() {
    encode size=720x576 seconds=1.6 -an -c:v mpeg2video -g 12 -bf 2 -flags +ildct+ilme -top 1 -q:v 4 -f mpeg2video
}
va_interlaced.ts() {
    encode size=720x576 seconds=1.6 -c:v mpeg2video -g 12 -bf 2 -flags +ildct+ilme -top 1 -q:v 4 -c:a mp2 -f mpegts
}
# GOP time codes that start at ten hours: a stream cut from a longer recording.
va_late_timecode.m2v() { encode seconds=2 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -timecode 10:00:00:00 -f mpeg2video; }
va_mpeg1.m1v() { encode seconds=2 -an -c:v mpeg1video -g 10 -bf 1 -q:v 4 -f mpeg1video; }
# Long program streams, to show that a scan-mode open reads a bounded part of a file whatever its length.
va_long.mpg() { encode size=176x144 seconds=120 -c:v mpeg2video -g 12 -bf 2 -q:v 6 -c:a mp2 -f vob; }
va_longer.mpg() { encode size=176x144 seconds=360 -c:v mpeg2video -g 12 -bf 2 -q:v 6 -c:a mp2 -f vob; }
# Ten seconds without pictures between two halves: scan mode cannot count the frames across the gap.
va_gap.mpg() {
    (out=first.mpg && encode seconds=4 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -an -f vob)
    (out=second.mpg && encode seconds=1 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -an -output_ts_offset 15 -f vob)
    cat first.mpg second.mpg >"$out"
}
# The picture size grows in mid-stream: the second half's pictures meet the buffers of the first.
va_size_change.m2v() {
    (out=small.m2v && encode seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video)
    (out=large.m2v && encode size=720x576 seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video)
    cat small.m2v large.m2v >"$out"
}

# Four groups of 25 pictures of 1080p AVC: a group holds more pictures than a small store of them would.
va_avc_1080p_groups.ts() {
    encode size=1920x1080 seconds=4 -g 25 -bf 3 -x264-params scenecut=0 -an -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p -f mpegts
}

# AVC cut short in the middle of a picture, and AVC with stretches of its bytes overwritten, in a transport
# stream and as an elementary stream.
va_avc_truncated.ts() { head -c 150000 "$(fixture avc_open_gop.ts)" >"$out"; }
va_avc_truncated.264() { head -c 120001 "$(fixture avc_open_gop.264)" >"$out"; }
va_avc_damaged.264() {
    cp "$(fixture avc_open_gop.264)" "$out"
    for at in 30000 61000 95000 140000; do
        head -c 700 /dev/urandom | dd of="$out" bs=1 seek=$at conv=notrunc status=none
    done
}
va_avc_damaged.ts() {
    cp "$(fixture avc_open_gop.ts)" "$out"
    for at in 40000 90000 150000; do
        head -c 1500 /dev/urandom | dd of="$out" bs=1 seek=$at conv=notrunc status=none
    done
}

# The B pyramids of avc_open_gop.264 with every access unit made one size by a filler data unit (ISO/IEC
# 14496-10 7.3.2.7) after it: a host that knows only the length and the frame count finds each frame by
# multiplication.
va_avc_pyramid_even.264() {
    python3 - "$(fixture avc_open_gop.264)" "$out" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
delimiter = b"\0\0\0\1\x09"
starts = []
at = data.find(delimiter)
while at >= 0:
    starts.append(at)
    at = data.find(delimiter, at + 1)
units = [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]
size = max(len(unit) for unit in units) + 16
padded = bytearray()
for unit in units:
    # A start code and the unit's header byte, 0xFF bytes, and the stop bit.
    padded += unit + b"\0\0\0\1\x0c" + b"\xff" * (size - len(unit) - 6) + b"\x80"
open(sys.argv[2], "wb").write(padded)
PY
}

# Frames that cannot be read: DV cut off half way through its fifth frame, and JPEG 2000 whose fifth
# codestream has lost the marker of its tile-part header (ISO/IEC 15444-1 A.4.2), which no decoder gets past.
va_dv_truncated.dv() { head -c 650000 "$(fixture decode_dv25_pal.dv)" >"$out"; }
# DV in MOV whose third frame has lost the source pack of its header block (IEC 61834-4), so that its frame
# cannot be described; FFmpeg reads the frame's kind from other bytes and decodes it.
va_dv_damaged.mov() {
    ffmpeg -nostdin -v error -y -i "$(fixture decode_dv25_pal.dv)" -c copy -f mov plain.mov
    python3 - plain.mov "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
# The first header block in the media data, and the third frame of 625 lines at 25 Mbit/s after it.
frame = data.find(b"\x1f\x07\x00", data.find(b"mdat")) + 2 * 144000
assert data[frame:frame + 3] == b"\x1f\x07\x00"
data[frame + 448] = 0x00
open(sys.argv[2], "wb").write(data)
PY
}
va_j2k_damaged.mov() {
    python3 - "$(fixture decode_j2k.mov)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = -1
for _ in range(5):
    at = data.find(b"\xff\x4f\xff\x51", at + 1)  # SOC, then SIZ
tile_part = data.find(b"\xff\x90", at)
data[tile_part + 1] = 0x00
open(sys.argv[2], "wb").write(data)
PY
}

# Motion JPEG with one frame that cannot be had: the fifth image has lost the marker of its frame
# header (ISO/IEC 10918-1 B.2.2), without which no decoder gets past its scan; or the fifth image is followed,
# inside its frame, by zeros that make the frame larger than the 8 MiB that a frame may take.
va_mjpeg_damaged.mov() {
    encode size=176x144 seconds=0.4 -an -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -f mov
    python3 - "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = -1
for _ in range(5):
    at = data.find(b"\xff\xd8\xff", at + 1)  # SOI
frame_header = data.find(b"\xff\xc0", at)  # SOF0
data[frame_header + 1] = 0x01
open(sys.argv[1], "wb").write(data)
PY
}
va_mjpeg_oversized.mov() {
    (out=image%02d.jpg && encode size=176x144 seconds=0.4 -an -c:v mjpeg -q:v 3 -pix_fmt yuvj420p -f image2)
    head -c 8400000 /dev/zero >>image05.jpg
    ffmpeg -nostdin -v error -y -framerate 25 -i image%02d.jpg -c copy -f mov "$out"
}

# MPEG-1 pictures after MPEG-2 ones: the first MPEG-1 picture has no picture coding extension, so a group
# read that expects one fails in the middle of the stream.
va_mpeg1_after_mpeg2.m2v() {
    (out=mpeg2.m2v && encode seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video)
    (out=mpeg1.m1v && encode seconds=1 -an -c:v mpeg1video -g 12 -bf 2 -q:v 4 -f mpeg1video)
    cat mpeg2.m2v mpeg1.m1v >"$out"
}

# AVC-Intra 50 at 720 lines and 50 frames a second: every frame of one size, 140288 bytes of picture after a
# 512-byte block of parameter sets. The encoder repeats the block before each frame; the second file keeps
# it before the first only, the layout that a fixed-size reader counts: each later frame keeps its access
# unit delimiter, and loses the 512 bytes of parameter sets and filler after it.
va_avc_intra50.264() {
    encode size=960x720 rate=50 seconds=0.24 -an -c:v libx264 -avcintra-class 50 -pix_fmt yuv420p10le -f h264
}
# Film carried with pulldown: pictures coded at 24000/1001 and marked, in display order, to repeat fields
# or frames (ISO/IEC 13818-2 6.3.10). Only header bits change, so each coded picture decodes as it was
# encoded. with_pulldown FRAME_RATE_CODE PROGRESSIVE_SEQUENCE TFF,RFF...: the cadence's flags, repeated.
with_pulldown() {
    encode rate=24000/1001 seconds=3 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video "$out.tmp"
    python3 - "$out.tmp" "$out" "$@" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
rate_code, progressive = int(sys.argv[3]), int(sys.argv[4])
cadence = [tuple(int(flag) for flag in step.split(',')) for step in sys.argv[5:]]
def start_codes():
    at = data.find(b'\0\0\1')
    while at >= 0:
        yield at
        at = data.find(b'\0\0\1', at + 3)
group_base = shown = 0
for at in start_codes():
    code = data[at + 3]
    if code == 0xB3:
        data[at + 7] = (data[at + 7] & 0xF0) | rate_code
    elif code == 0xB8:
        group_base = shown
    elif code == 0x00:
        temporal_reference = data[at + 4] << 2 | data[at + 5] >> 6
        position = group_base + temporal_reference
        shown += 1
    elif code == 0xB5 and data[at + 4] >> 4 == 1:
        data[at + 5] = (data[at + 5] & ~0x08) | progressive << 3
    elif code == 0xB5 and data[at + 4] >> 4 == 8:
        top_field_first, repeat_first_field = cadence[position % len(cadence)]
        data[at + 7] = (data[at + 7] & ~0x83) | top_field_first << 7 | repeat_first_field << 1 | 1
        data[at + 8] |= 0x80  # progressive_frame
open(sys.argv[2], 'wb').write(data)
PY
    rm -f "$out.tmp"
}
# 3:2 pulldown as a DVD carries film, in a 30000/1001 sequence that is not progressive.
va_pulldown.m2v() { with_pulldown 4 0 1,1 0,0 0,1 1,0; }
# The same film in a progressive 60000/1001 sequence: frames shown three and two times in turn.
va_pulldown_60p.m2v() { with_pulldown 7 1 1,1 0,1; }
# Frames each shown twice in progressive 50 and 60000/1001 sequences.
va_doubled_50p.m2v() { with_pulldown 6 1 0,1; }
va_doubled_60p.m2v() { with_pulldown 7 1 0,1; }
# The same film multiplexed: each picture's time stamp follows the fields shown before it.
va_pulldown.mpg() { ffmpeg -nostdin -v error -fflags +genpts -i "$(fixture va_pulldown.m2v)" -c copy -f vob "$out"; }
va_pulldown.ts() { ffmpeg -nostdin -v error -fflags +genpts -i "$(fixture va_pulldown.m2v)" -c copy -f mpegts "$out"; }
va_pulldown_60p.mpg() {
    ffmpeg -nostdin -v error -fflags +genpts -i "$(fixture va_pulldown_60p.m2v)" -c copy -f vob "$out"
}
# An elementary stream cut at its second group, which is open: its first two B pictures refer to a picture
# that is gone, and are shown before the I picture.
va_leading_b.m2v() {
    python3 - "$(fixture va_progressive.m2v)" "$out" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'wb').write(data[data.find(b'\0\0\1\xb3', 4):])
PY
}
va_leading_b.ts() { ffmpeg -nostdin -v error -fflags +genpts -i "$(fixture va_leading_b.m2v)" -c copy -f mpegts "$out"; }
# The frame rate changes in mid-stream, which the importer cannot follow.
va_rate_change.m2v() {
    (out=first.m2v && encode seconds=1 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video)
    (out=second.m2v && encode seconds=1 rate=30 -an -c:v mpeg2video -g 12 -bf 2 -q:v 4 -f mpeg2video)
    cat first.m2v second.m2v >"$out"
}
va_avc_intra50_one_header.264() {
    local source frames
    source=$(fixture va_avc_intra50.264)
    frames=$(($(stat -c %s "$source") / 140800))
    head -c 140800 "$source" >"$out"
    for ((frame = 1; frame < frames; frame++)); do
        dd if="$source" iflag=skip_bytes,count_bytes skip=$((frame * 140800)) count=6 status=none >>"$out"
        dd if="$source" iflag=skip_bytes,count_bytes skip=$((frame * 140800 + 518)) count=140282 status=none \
            >>"$out"
    done
}

# AVC whose pic_timing messages carry clock timestamps (ITU-T H.264 D.1.3), from 10 s on: the encoder writes
# pic_struct alone, and each message is written again with a full timestamp of its picture. Without B
# pictures the pictures are shown in the order they are coded.
va_avc_clock_timestamps.264() {
    encode seconds=2 -an -c:v libx264 -preset veryfast -g 10 -bf 0 -x264-params pic-struct=1 -pix_fmt yuv420p \
        -f h264 plain.264
    python3 - plain.264 "$out" <<'PY'
import re, sys

data = open(sys.argv[1], "rb").read()
rate, first_second = 25, 10


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, count, value):
        self.value, self.count = self.value << count | value, self.count + count
        return self

    def bytes(self):
        self.put(1, 1)
        self.put(-self.count % 8, 0)
        return self.value.to_bytes(self.count // 8, "big")


def rbsp(unit):
    return re.sub(b"\x00\x00\x03", b"\x00\x00", unit)


def escaped(payload):
    out, zeros = bytearray(), 0
    for byte in payload:
        if zeros >= 2 and byte <= 3:
            out.append(3)
            zeros = 0
        out.append(byte)
        zeros = zeros + 1 if byte == 0 else 0
    return bytes(out)


def pic_timing(picture):
    seconds, frames = divmod(picture, rate)
    seconds += first_second
    # pic_struct 0, one clock timestamp: ct_type 0, nuit_field_based_flag, counting_type 0, full_timestamp_flag,
    # discontinuity_flag, cnt_dropped_flag, n_frames, seconds, minutes, hours, time_offset (24 bits).
    bits = Bits().put(4, 0).put(1, 1).put(2, 0).put(1, 0).put(5, 0).put(1, 1).put(1, 0).put(1, 0)
    bits.put(8, frames).put(6, seconds % 60).put(6, seconds // 60 % 60).put(5, seconds // 3600).put(24, 0)
    return bits.bytes()


def number(value):
    return b"\xff" * (value // 255) + bytes([value % 255])


def messages(body):
    at, found = 0, []
    while at < len(body) and body[at:] != b"\x80":
        kind = size = 0
        while body[at] == 0xFF:
            kind, at = kind + 255, at + 1
        kind, at = kind + body[at], at + 1
        while body[at] == 0xFF:
            size, at = size + 255, at + 1
        size, at = size + body[at], at + 1
        found.append((kind, body[at:at + size]))
        at += size
    return found


starts = [m.start() for m in re.finditer(b"\x00\x00\x01", data)]
out, picture = bytearray(), 0
for index, start in enumerate(starts):
    end = starts[index + 1] if index + 1 < len(starts) else len(data)
    while end > start and index + 1 < len(starts) and data[end - 1] == 0:
        end -= 1
    zero = b"\x00" if start > 0 and data[start - 1] == 0 else b""
    unit = data[start + 3:end]
    if unit[0] & 0x1F == 6:
        body = b""
        for kind, payload in messages(rbsp(unit[1:])):
            if kind == 1:
                payload = pic_timing(picture)
                picture += 1
            body += number(kind) + number(len(payload)) + payload
        unit = unit[:1] + escaped(body + b"\x80")
    out += zero + b"\x00\x00\x01" + unit
open(sys.argv[2], "wb").write(out)
PY
}
# Three MiB of bytes without a start code before the first sequence header.
va_late_sequence.m2v() {
    encode seconds=1 size=176x144 -an -c:v mpeg2video -q:v 8 -f mpeg2video video.m2v
    { head -c 3145728 /dev/zero | tr '\0' '\377'; cat video.m2v; } >"$out"
}
# The film's last picture is stamped a frame and a half late: a seek to the last frame takes the picture
# shown after the frame's time.
va_pulldown_late_end.mpg() {
    python3 - "$(fixture va_pulldown.mpg)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
def stamps():
    at = data.find(b'\0\0\1\xe0')
    while at >= 0:
        if data[at + 7] & 0x80:
            b = data[at + 9:at + 14]
            yield at, (b[0] >> 1 & 7) << 30 | b[1] << 22 | (b[2] >> 1) << 15 | b[3] << 7 | b[4] >> 1
        at = data.find(b'\0\0\1\xe0', at + 4)
at, pts = max(stamps(), key=lambda stamp: stamp[1])
pts += 4505
prefix = data[at + 9] & 0xF0
data[at + 9:at + 14] = bytes([prefix | (pts >> 29 & 0xE) | 1, pts >> 22 & 0xFF, (pts >> 14 & 0xFE) | 1,
                               pts >> 7 & 0xFF, (pts << 1 & 0xFE) | 1])
open(sys.argv[2], 'wb').write(data)
PY
}
# Video whose program map names a stream type that tells nothing of its coding (an MVC view without its base
# view, ISO/IEC 13818-1 table 2-34): the importer finds the codec by the stream's first headers.
# relabel_video FIXTURE TYPE: the fixture with every stream of TYPE renamed, and the sections' CRCs made again.
relabel_video() {
    python3 - "$(fixture "$1")" "$out" "$2" <<'PY'
import sys
def crc32(data):  # ISO/IEC 13818-1 annex A
    crc = 0xFFFFFFFF
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc
ts = bytearray(open(sys.argv[1], 'rb').read())
old, mvc_view = int(sys.argv[3], 16), 0x20
maps = set()
for at in range(0, len(ts), 188):
    pid = (ts[at + 1] & 0x1F) << 8 | ts[at + 2]
    if not ts[at + 1] & 0x40:
        continue
    start = at + 4 + (1 + ts[at + 4] if ts[at + 3] & 0x20 else 0)
    section = start + 1 + ts[start]
    length = (ts[section + 1] & 0xF) << 8 | ts[section + 2]
    end = section + 3 + length - 4
    if pid == 0:
        for entry in range(section + 8, end, 4):
            if ts[entry] << 8 | ts[entry + 1]:
                maps.add((ts[entry + 2] & 0x1F) << 8 | ts[entry + 3])
    elif pid in maps and ts[section] == 2:
        entry = section + 12 + ((ts[section + 10] & 0xF) << 8 | ts[section + 11])
        while entry < end:
            if ts[entry] == old:
                ts[entry] = mvc_view
            entry += 5 + ((ts[entry + 3] & 0xF) << 8 | ts[entry + 4])
        ts[end:end + 4] = crc32(ts[section:end]).to_bytes(4, 'big')
open(sys.argv[2], 'wb').write(ts)
PY
}
unnamed_avc.ts() { relabel_video avc_aac.ts 1b; }
unnamed_hevc.ts() { relabel_video hevc_open_gop.ts 24; }
unnamed_mpeg2.ts() { relabel_video mpeg2_mp2.ts 02; }
unnamed_mpeg4.ts() { relabel_video cf_mpeg4.ts 10; }
cf_mpeg4.ts() { encode -an -c:v mpeg4 -g 12 -bf 2 -q:v 4 -f mpegts; }
# Ten seconds without pictures between two halves, for the codecs that the decoder reorders: scan mode counts
# frames across the gap that no picture has.
va_gap_avc.ts() {
    (out=first.ts && encode seconds=2 -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -an -f mpegts)
    (out=second.ts && encode seconds=1 -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -an -output_ts_offset 12 -f mpegts)
    cat first.ts second.ts >"$out"
}
va_gap_hevc.ts() {
    (out=first.ts && encode seconds=2 -c:v libx265 -preset veryfast -x265-params log-level=none:keyint=12 -pix_fmt yuv420p -an -f mpegts)
    (out=second.ts && encode seconds=1 -c:v libx265 -preset veryfast -x265-params log-level=none:keyint=12 -pix_fmt yuv420p -an -output_ts_offset 12 -f mpegts)
    cat first.ts second.ts >"$out"
}
va_gap_mpeg4.ts() {
    (out=first.ts && encode seconds=2 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -an -f mpegts)
    (out=second.ts && encode seconds=1 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -an -output_ts_offset 12 -f mpegts)
    cat first.ts second.ts >"$out"
}
# Colour descriptions in the sequence headers: BT.2020 with PQ in AVC and HEVC, SMPTE 170M in ProRes.
va_colour_avc.ts() {
    encode seconds=1 -c:v libx264 -preset veryfast -pix_fmt yuv420p -color_primaries bt2020 -color_trc smpte2084 \
        -colorspace bt2020nc -an -f mpegts
}
va_colour_hevc.ts() {
    encode seconds=1 -c:v libx265 -preset veryfast -x265-params log-level=none -pix_fmt yuv420p \
        -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -an -f mpegts
}
va_colour_prores.mov() {
    encode size=320x240 seconds=1 -vf setparams=color_primaries=smpte170m:color_trc=smpte170m:colorspace=smpte170m \
        -c:v prores_ks -profile:v 2 -movflags +write_colr -an -f mov
}
# MPEG-2 video whose sequence headers are all gone (their start code made a reserved one): the stream is
# there, but its video cannot be set up.
va_no_sequence_header.ts() {
    cp "$(fixture mpeg2_mp2.ts)" "$out"
    perl -0777 -pi -e 's/\x00\x00\x01\xB3/\x00\x00\x01\xB0/g' "$out"
}
# AVC whose parameter sets carry their own scaling lists, more than 255 bytes of them together.
va_avc_scaling_lists.ts() {
    local list name
    for name in INTRA4X4_LUMA INTRA4X4_CHROMAU INTRA4X4_CHROMAV INTER4X4_LUMA INTER4X4_CHROMAU INTER4X4_CHROMAV; do
        list=$(for i in $(seq 16); do echo $(((i * 53) % 250 + 4)); done | paste -sd,)
        printf '%s =\n%s\n' "$name" "$list"
    done >lists.cfg
    for name in INTRA8X8_LUMA INTER8X8_LUMA; do
        list=$(for i in $(seq 64); do echo $(((i * 97) % 250 + 4)); done | paste -sd,)
        printf '%s =\n%s\n' "$name" "$list"
    done >>lists.cfg
    encode -c:v libx264 -preset veryfast -g 12 -bf 3 -pix_fmt yuv420p -x264-params cqmfile=lists.cfg -an -f mpegts
}

# Streams whose headers state no frame rate: the rate is found from what their pictures carry. MPEG-4 Part 2
# with B-VOPs at 15 frames a second (VOP time increments of 1 in a resolution of 15), and HEVC without VUI
# timing whose video_format names the colour system.
va_rate15.m4v() { encode size=176x144 seconds=1 rate=15 -an -c:v mpeg4 -g 12 -bf 2 -q:v 4 -f m4v; }
va_untimed_pal.265() {
    encode size=320x240 seconds=0.4 -an -c:v libx265 -preset ultrafast -pix_fmt yuv420p \
        -x265-params log-level=none:vui-timing-info=0:videoformat=pal -f hevc
}
va_untimed_ntsc.265() {
    encode size=720x576 seconds=0.4 -an -c:v libx265 -preset ultrafast -pix_fmt yuv420p \
        -x265-params log-level=none:vui-timing-info=0:videoformat=ntsc -f hevc
}

# AVC with 3:2 pulldown in its pic_struct, cut at the key picture of its second open group: the two B
# pictures stored after that I picture are shown before it, the first of them bottom field first and
# repeated. The parameter sets of the start go after the access unit delimiter of the cut.
va_avc_pulldown_cut.264() {
    ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x240:r=24000/1001:d=4 -pix_fmt yuv420p -f yuv4mpegpipe in.y4m
    x264 --quiet --no-progress --pulldown 32 --open-gop --bframes 2 --keyint 24 --min-keyint 24 --no-scenecut --aud -o whole.264 in.y4m
    python3 - whole.264 "$out" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
units = [m.start() for m in re.finditer(b'\x00\x00\x01', data)]
kind = lambda at: data[at + 3] & 31
after = lambda at: next(u for u in units if u > at)
start = lambda at: at - 1 if data[at - 1] == 0 else at
sps = next(u for u in units if kind(u) == 7)
parameter_sets = data[start(sps):start(after(next(u for u in units if kind(u) == 8)))]
# The second delimiter whose primary_pic_type is 0 (I slices only).
key = [u for u in units if kind(u) == 9 and data[u + 4] >> 5 == 0][1]
open(sys.argv[2], 'wb').write(data[start(key):start(after(key))] + parameter_sets + data[start(after(key)):])
PY
}
# MPEG-4 Part 2 whose every visual object sequence header is followed by 300 bytes of user data, which
# ISO/IEC 14496-2 (6.2.2) allows there, so that the headers before the first VOP run to some 340 bytes.
va_mpeg4_long_headers.ts() {
    (out=plain.m4v && encode -an -c:v mpeg4 -g 12 -bf 2 -q:v 4 -f m4v)
    python3 - plain.m4v long.m4v <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
text = (b"User data of the visual object sequence, so long that the headers before the first picture run "
        b"past two hundred and fifty-five bytes. " * 3)[:300]
user_data = b"\x00\x00\x01\xb2" + text
out, at = bytearray(), 0
while (sequence := data.find(b"\x00\x00\x01\xb0", at)) >= 0:
    out += data[at:sequence + 5] + user_data  # the start code and profile_and_level_indication
    at = sequence + 5
open(sys.argv[2], "wb").write(out + data[at:])
PY
    ffmpeg -nostdin -v error -y -framerate 25 -i long.m4v -c copy -f mpegts "$out"
}
# JPEG 2000 whose every main header carries a comment of 300 bytes after its SIZ marker segment, so that the
# main header runs to some 400 bytes (ISO/IEC 15444-1 A.9.2).
va_j2k_long_header.mov() {
    (out=frame%03d.j2k && encode size=176x144 seconds=0.4 -an -c:v jpeg2000 -format j2k -pix_fmt yuv420p -f image2)
    python3 - frame*.j2k <<'PY'
import sys
text = b"A main header comment that runs past the first two hundred and fifty-five bytes. " * 4
text = text[:300]
for name in sys.argv[1:]:
    data = bytearray(open(name, "rb").read())
    assert data[0:4] == b"\xff\x4f\xff\x51"
    siz_end = 4 + (data[4] << 8 | data[5])
    comment = b"\xff\x64" + (4 + len(text)).to_bytes(2, "big") + b"\x00\x01" + text
    data[siz_end:siz_end] = comment
    open(name, "wb").write(data)
PY
    ffmpeg -nostdin -v error -y -framerate 25 -i frame%03d.j2k -c copy -f mov "$out"
}
