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
# Twenty seconds of 16-bit PCM beside small pictures: long enough that reading the audio at the open shows.
prores_pcm_long.mov() { encode size=160x90 seconds=20 -c:v prores_ks -profile:v 0 -c:a pcm_s16le -f mov; }
prores_pcm.mov() { encode size=320x240 seconds=1 -c:v prores_ks -profile:v 2 -c:a pcm_s24le -f mov; }
# A cut half a second in: the edit list of the PCM names a sample from the middle of a packet, and the
# packets before it are only decoded.
prores_pcm_cut.mov() {
    encode size=160x90 seconds=2 -c:v prores_ks -profile:v 0 -c:a pcm_s16le -f mov start.mov
    ffmpeg -nostdin -v error -y -ss 0.53 -i start.mov -c copy -f mov "$out"
}
# The first second is cut out by an edit list, which names a sample from the middle of a group.
avc_cut.mov() {
    encode seconds=3 -c:v libx264 -preset veryfast -g 25 -bf 2 -pix_fmt yuv420p -an -f mov start.mov
    ffmpeg -nostdin -v error -y -ss 1.1 -i start.mov -c copy -f mov "$out"
}

# Twenty seconds of PCM beside small long-GOP pictures, frame-wrapped with an index table that names every
# edit unit: long enough that reading the essence at the open shows.
mpeg2_pcm_long.mxf() { encode size=160x90 seconds=20 -c:v mpeg2video -g 12 -bf 2 -q:v 8 -c:a pcm_s16le -f mxf; }
# Constant edit units: ffmpeg's index table gives one size for every edit unit rather than entries.
dnxhr_pcm_long.mxf() { encode size=320x180 seconds=20 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -c:a pcm_s16le -f mxf; }
dv_long.mxf() { encode size=720x576 seconds=8 -an -c:v dvvideo -pix_fmt yuv420p -f mxf; }
mpeg2_pcm.mxf() { encode -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a pcm_s16le -f mxf; }
# 15 frames a second, which MPEG-2 has no frame_rate_code for: the encoder writes a reserved one (13), and
# the file's edit rate tells the rate.
mpeg2_15fps_pcm.mxf() { encode rate=15 -c:v mpeg2video -strict unofficial -g 12 -bf 2 -q:v 4 -c:a pcm_s16le -f mxf; }
dnxhd_pcm.mxf() {
    encode size=1280x720 seconds=1 rate=50 -c:v dnxhd -b:v 90M -pix_fmt yuv422p -c:a pcm_s24le -f mxf
}
# IMX 50 (SMPTE 386M) with eight channels of AES3 (SMPTE 331M) in one element.
d10.mxf() {
    encode size=720x608 seconds=1 -c:v mpeg2video -g 1 -flags +ildct+ilme -top 1 -intra_vlc 1 \
        -non_linear_quant 1 -qmax 12 -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 -rc_init_occupancy 2000000 \
        -dc 10 -ps 1 -pix_fmt yuv422p -c:a pcm_s16le -f mxf_d10
}

# before_footer FILE: FILE up to its footer partition, as a recording whose footer was never written leaves it:
# the header partition links to no other. Where a writer keeps the index table in the footer alone, as
# GStreamer does, and ffmpeg for the first 250 edit units of essence whose edit units differ in size, none is
# left.
before_footer() {
    local footer
    # The last footer partition pack (SMPTE 377M, 7.1): 06.0E.2B.34.02.05.01.01.0D.01.02.01.01.04.
    footer=$(LC_ALL=C grep -obUaP '\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01\x04' "$1" |
        tail -1 | cut -d: -f1)
    head -c "${footer:?no footer partition}" "$1" >"$out"
}
# Twenty seconds of JPEG 2000 pictures beside PCM, written by GStreamer: its index table lies in the footer and
# has no delta entries, which place the elements of an edit unit; and the same without its footer, so without
# an index table.
j2k_pcm_gst_long.mxf() {
    gst_av size=160x90 frames=500 'openjpegenc' 'audio/x-raw,format=S16LE' mxfmux
}
j2k_pcm_noindex_long.mxf() { before_footer "$(fixture j2k_pcm_gst_long.mxf)"; }
# The same cut inside the last picture's value.
j2k_pcm_noindex_cut.mxf() {
    local whole
    whole=$(fixture j2k_pcm_noindex_long.mxf)
    head -c $(($(stat -c %s "$whole") - 10000)) "$whole" >"$out"
}
# Long-GOP MPEG-2 beside PCM written over a pipe and cut before its footer, short of the 250 edit units after
# which ffmpeg writes an index table into a body partition: no index table at all.
mpeg2_pcm_noindex.mxf() {
    out=pipe:1 encode size=160x90 seconds=8 -c:v mpeg2video -g 12 -bf 2 -q:v 8 -c:a pcm_s16le -f mxf >piped.mxf
    before_footer piped.mxf
}
# DNxHR over a pipe, cut before its footer: the index table of constant edit units lies in the header
# partition, which links to no other.
dnxhr_pcm_noindex_long.mxf() {
    out=pipe:1 encode size=320x180 seconds=20 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -c:a pcm_s16le \
        -f mxf >piped.mxf
    before_footer piped.mxf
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
# vc1_frames advanced|main: writes a VC-1 stream (SMPTE 421M) of 50 frames to standard output, 176x144, in the
# order I I S I S: intra frames of flat blocks whose DC coefficients differ from frame to frame, and frames
# that repeat the frame before (skipped frames; of the main profile, P frames whose macroblocks are all
# skipped), so that in each group of five frames 2 and 3 differ, as do frames 0 and 1. The advanced profile
# is a byte stream with start codes (Annex E), a sequence header and an entry point before every other intra
# frame. The main profile is an RCV file (Annex L): its sequence layer (STRUCT_C, with range reduction
# signalled and never used), then every frame after its size, key-frame flag and time in milliseconds.
vc1_frames() {
    python3 - "$1" <<'PYTHON'
import struct, sys
ADVANCED = sys.argv[1] == "advanced"
WIDTH, HEIGHT, FRAME_MS = 176, 144, 40
MACROBLOCKS = (WIDTH // 16) * (HEIGHT // 16)

class Bits:
    def __init__(self):
        self.bits = ""
    def put(self, value, count):
        self.bits += format(value, "0%db" % count) if count else ""
    def bytes(self):
        self.bits += "0" * (-len(self.bits) % 8)
        return bytes(int(self.bits[i:i + 8], 2) for i in range(0, len(self.bits), 8))
    def unit(self, code):
        self.bits += "1"  # stuffing: a one and zeros to the byte boundary
        out, zeros = bytearray([0, 0, 1, code]), 0
        for byte in self.bytes():  # emulation prevention (Annex E)
            if zeros >= 2 and byte <= 3:
                out.append(3)
                zeros = 0
            out.append(byte)
            zeros = zeros + 1 if byte == 0 else 0
        return bytes(out)

def sequence_header():
    b = Bits()
    b.put(3, 2); b.put(1, 3); b.put(1, 2)  # advanced profile, level 1, 4:2:0
    b.put(0, 9)  # FRMRTQ_POSTPROC, BITRTQ_POSTPROC, POSTPROCFLAG
    b.put(WIDTH // 2 - 1, 12); b.put(HEIGHT // 2 - 1, 12)
    b.put(0, 4); b.put(1, 1); b.put(0, 3)  # progressive, no pull-down; reserved; PSF, DISPLAY_EXT, HRD
    return b.unit(0x0F)

def entry_point():
    b = Bits()
    b.put(0, 1); b.put(1, 1)  # BROKEN_LINK, CLOSED_ENTRY
    b.put(0, 14)  # no pan-scan, loop filter, overlap, dquant or variable transform; implicit quantizer
    return b.unit(0x0E)

def struct_c():  # Annex J: main profile, no coding tool but range reduction, implicit quantizer
    b = Bits()
    b.put(0b0100, 4); b.put(0, 8)  # PROFILE; FRMRTQ_POSTPROC, BITRTQ_POSTPROC
    b.put(0b0001, 4)  # LOOPFILTER, reserved 0, MULTIRES, reserved 1
    b.put(0, 5); b.put(0, 1)  # FASTUVMC, EXTENDED_MV, DQUANT, VSTRANSFORM; reserved 0
    b.put(0b001, 3); b.put(0, 3); b.put(0, 2)  # OVERLAP, SYNCMARKER, RANGERED; MAXBFRAMES; QUANTIZER
    b.put(0b01, 2)  # FINTERPFLAG, reserved 1
    return b.bytes()

def intra_frame(number, pqindex, up, marked):
    b = Bits()
    if ADVANCED:
        b.put(0b110, 3); b.put(0, 1); b.put(pqindex, 5)  # PTYPE I, RNDCTRL, PQINDEX above 8
        b.put(0, 1); b.put(0b010, 3); b.put(0, HEIGHT // 16)  # ACPRED: not inverted, row skip, no rows
    else:
        b.put(number % 4, 2); b.put(0, 1); b.put(0, 1)  # FRMCNT, RANGEREDFRM, PTYPE I
        b.put(0, 7); b.put(pqindex, 5)  # BF, PQINDEX above 8
    b.put(0, 1); b.put(0, 1); b.put(0, 1)  # TRANSACFRM, TRANSACFRM2, TRANSDCTAB
    for macroblock in range(MACROBLOCKS):
        b.put(1, 1)  # CBPCY 0: no AC coefficients
        if not ADVANCED:
            b.put(0, 1)  # ACPRED
        for block in range(6):
            if macroblock == 0 and block == 0:
                b.put(0b010 if up else 0b011, 3)  # DC differential 1, with its sign
            elif macroblock == marked and block == 0:
                b.put(0b00010, 5)
            else:
                b.put(1, 1) if block < 4 else b.put(0, 2)  # DC differential 0
    return b.unit(0x0D) if ADVANCED else b.bytes()

def skipped_frame(number):
    b = Bits()
    if ADVANCED:
        b.put(0b1111, 4)
        return b.unit(0x0D)
    b.put(number % 4, 2); b.put(0, 1); b.put(1, 1); b.put(9, 5)  # FRMCNT, RANGEREDFRM, PTYPE P, PQINDEX
    b.put(1, 1)  # MVMODE: the first of the table, one motion vector
    b.put(1, 1); b.put(0b010, 3); b.put(0, HEIGHT // 16)  # SKIPMB: inverted, row skip, no rows: all skipped
    b.put(0, 2); b.put(0, 2); b.put(0, 1); b.put(0, 1)  # MVTAB, CBPTAB, TRANSACFRM, TRANSDCTAB
    return b.bytes()

frames, intra = [], 0
for group in range(10):
    for kind in "IISIS":
        if kind == "S":
            frames.append((False, skipped_frame(len(frames))))
            continue
        headers = sequence_header() + entry_point() if ADVANCED and intra % 2 == 0 else b""
        frames.append((True, headers + intra_frame(len(frames), 9 + intra % 20, intra % 2 == 0,
                                                   intra * 37 % MACROBLOCKS)))
        intra += 1
if ADVANCED:
    sys.stdout.buffer.write(b"".join(frame for key, frame in frames))
    sys.exit()
out = bytearray(struct.pack("<I", len(frames) | 0xC5 << 24) + struct.pack("<I", 4) + struct_c())
out += struct.pack("<II", HEIGHT, WIDTH)  # STRUCT_A
out += struct.pack("<I", 12) + struct.pack("<III", 0, 0, 1000 // FRAME_MS)  # STRUCT_B: 25 frames a second
for number, (key, frame) in enumerate(frames):
    out += struct.pack("<II", len(frame) | key << 31, number * FRAME_MS) + frame
sys.stdout.buffer.write(out)
PYTHON
}
# VC-1 in ASF, of the advanced profile and of the main profile (WMV3). No encoder at hand makes VC-1, so the
# streams are assembled.
vc1_pcm.asf() {
    vc1_frames advanced >assembled.vc1
    ffmpeg -nostdin -v error -y -f vc1 -framerate 25 -i assembled.vc1 \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2" \
        -map 0:v -map 1:a -c:v copy -c:a pcm_s16le -f asf "$out"
}
wmv3_pcm.asf() {
    vc1_frames main >assembled.rcv
    ffmpeg -nostdin -v error -y -f vc1test -i assembled.rcv \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2" \
        -map 0:v -map 1:a -c:v copy -c:a pcm_s16le -f asf "$out"
}
# VC-1 in a transport stream (SMPTE RP 227), which the importer does not read, with MPEG audio beside it. The
# raw stream carries no times: each frame gets its own, at 25 frames a second of the 90 kHz clock.
vc1_mp2.ts() {
    vc1_frames advanced >assembled.vc1
    ffmpeg -nostdin -v error -y -f vc1 -framerate 25 -i assembled.vc1 \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2" \
        -map 0:v -map 1:a -c:v copy -bsf:v setts=ts=N*3600 -c:a mp2 -f mpegts "$out"
}
# Codecs that the importer does not read from these containers: VC-3 in MOV, DV in AVI.
vc3_pcm.mov() { encode size=256x144 seconds=1 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -c:a pcm_s16le -f mov; }
# A start time code (a time reference of ten hours) moves no frame or sample.
mpeg2_timecode.mxf() {
    encode size=176x144 -c:v mpeg2video -g 12 -bf 2 -q:v 8 -c:a pcm_s16le -timecode 10:00:00:00 -f mxf
}

# pack_b_vops IN OUT: rewrites an AVI file of MPEG-4 Part 2 with one B-VOP between references (ffmpeg's -bf 1)
# as DivX and Xvid store it, "packed": each B-VOP goes into the chunk of the reference before it, its own chunk
# holds a VOP that is not coded in its place, and the user data after the video object layer says so
# ("DivX503b1393p"). The other chunks, and the index, follow.
pack_b_vops() {
    python3 - "$1" "$2" <<'PYTHON'
import struct, sys

def children(data, off, end):
    while off + 8 <= end:
        size = struct.unpack('<I', data[off + 4:off + 8])[0]
        yield data[off:off + 4], off, size
        off += 8 + size + (size & 1)

class Bits:
    def __init__(self, data): self.data, self.pos = data, 0
    def read(self, n):
        v = 0
        for _ in range(n):
            v = v << 1 | (self.data[self.pos >> 3] >> (7 - (self.pos & 7))) & 1
            self.pos += 1
        return v

def time_increment_bits(layer):
    # ISO/IEC 14496-2 6.2.3, up to vop_time_increment_resolution
    b = Bits(layer)
    b.read(1); b.read(8)
    if b.read(1): b.read(7)
    if b.read(4) == 15: b.read(16)
    if b.read(1):
        b.read(3)
        if b.read(1): b.read(79)
    b.read(2); b.read(1)
    return max(1, (b.read(16) - 1).bit_length())

def coding_type(frame):
    at = frame.find(b'\x00\x00\x01\xb6')
    return frame[at + 4] >> 6 if at >= 0 else None

def not_coded_vop(bits):
    # A P-VOP with vop_coded 0, then the stuffing of next_start_code: a zero and ones to the byte.
    value, count = 0, 0
    for field, width in [(1, 2), (0, 1), (1, 1), (0, bits), (1, 1), (0, 1), (0, 1)]:
        value, count = value << width | field, count + width
    while count % 8:
        value, count = value << 1 | 1, count + 1
    return b'\x00\x00\x01\xb6' + value.to_bytes(count // 8, 'big')

data = open(sys.argv[1], 'rb').read()
top = list(children(data, 12, len(data)))
movi = next(off for name, off, size in top if name == b'LIST' and data[off + 8:off + 12] == b'movi')
movi_end = movi + 8 + struct.unpack('<I', data[movi + 4:movi + 8])[0]
chunks = [[name, data[off + 8:off + 8 + size]] for name, off, size in children(data, movi + 12, movi_end)]
video = [chunk for chunk in chunks if chunk[0] == b'00dc']
first = video[0][1]
layer = next(i for i in range(len(first) - 4) if first[i:i + 3] == b'\x00\x00\x01' and 0x20 <= first[i + 3] <= 0x2F)
bits = time_increment_bits(first[layer + 4:])
vop = first.find(b'\x00\x00\x01\xb6')
video[0][1] = first[:vop] + b'\x00\x00\x01\xb2DivX503b1393p' + first[vop:]
for before, b_vop in zip(video, video[1:]):
    if coding_type(b_vop[1]) == 2 and coding_type(before[1]) != 2:
        before[1], b_vop[1] = before[1] + b_vop[1], not_coded_vop(bits)
body, index = b'movi', b''
for name, chunk in chunks:
    key = name != b'00dc' or coding_type(chunk) == 0
    index += name + struct.pack('<III', 0x10 if key else 0, len(body), len(chunk))
    body += name + struct.pack('<I', len(chunk)) + chunk + b'\x00' * (len(chunk) & 1)
out = b''
for name, off, size in top:
    if off == movi:
        out += b'LIST' + struct.pack('<I', len(body)) + body
    elif name == b'idx1':
        out += b'idx1' + struct.pack('<I', len(index)) + index
    else:
        out += data[off:off + 8 + size + (size & 1)]
open(sys.argv[2], 'wb').write(b'RIFF' + struct.pack('<I', len(out) + 4) + b'AVI ' + out)
PYTHON
}
