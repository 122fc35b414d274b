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
# VC-1 of the advanced profile in ASF. No encoder at hand makes VC-1, so the stream is assembled (SMPTE 421M):
# a sequence header and an entry point before every fifth frame, and frames that are either intra frames of
# flat blocks whose DC coefficients differ from frame to frame, or skipped frames, which repeat the frame
# before.
vc1_pcm.asf() {
    python3 - >assembled.vc1 <<'PYTHON'
import sys
WIDTH, HEIGHT = 176, 144
MACROBLOCKS = (WIDTH // 16) * (HEIGHT // 16)

class Bits:
    def __init__(self):
        self.bits = ""
    def put(self, value, count):
        self.bits += format(value, "0%db" % count) if count else ""
    def unit(self, code):
        self.bits += "1"  # stuffing: a one and zeros to the byte boundary
        self.bits += "0" * (-len(self.bits) % 8)
        body = bytes(int(self.bits[i:i + 8], 2) for i in range(0, len(self.bits), 8))
        out, zeros = bytearray([0, 0, 1, code]), 0
        for byte in body:  # emulation prevention (Annex E)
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

def intra_frame(pqindex, up, marked):
    b = Bits()
    b.put(0b110, 3); b.put(0, 1); b.put(pqindex, 5)  # PTYPE I, RNDCTRL, PQINDEX above 8
    b.put(0, 1); b.put(0b010, 3); b.put(0, HEIGHT // 16)  # ACPRED: not inverted, row skip, no rows
    b.put(0, 1); b.put(0, 1); b.put(0, 1)  # TRANSACFRM, TRANSACFRM2, TRANSDCTAB
    for macroblock in range(MACROBLOCKS):
        b.put(1, 1)  # CBPCY 0: no AC coefficients
        for block in range(6):
            if macroblock == 0 and block == 0:
                b.put(0b010 if up else 0b011, 3)  # DC differential 1, with its sign
            elif macroblock == marked and block == 0:
                b.put(0b00010, 5)
            else:
                b.put(1, 1) if block < 4 else b.put(0, 2)  # DC differential 0
    return b.unit(0x0D)

def skipped_frame():
    b = Bits()
    b.put(0b1111, 4)
    return b.unit(0x0D)

stream, intra = bytearray(), 0
for group in range(10):
    for kind in "ISISS":
        if kind == "S":
            stream += skipped_frame()
            continue
        if intra % 2 == 0:
            stream += sequence_header() + entry_point()
        stream += intra_frame(9 + intra, intra % 2 == 0, intra * 37 % MACROBLOCKS)
        intra += 1
sys.stdout.buffer.write(stream)
PYTHON
    ffmpeg -nostdin -v error -y -f vc1 -framerate 25 -i assembled.vc1 \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2" \
        -map 0:v -map 1:a -c:v copy -c:a pcm_s16le -f asf "$out"
}
# Codecs that the importer does not read from these containers: VC-3 in MOV, DV in AVI.
vc3_pcm.mov() { encode size=256x144 seconds=1 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -c:a pcm_s16le -f mov; }
# A start time code (a time reference of ten hours) moves no frame or sample.
mpeg2_timecode.mxf() {
    encode size=176x144 -c:v mpeg2video -g 12 -bf 2 -q:v 8 -c:a pcm_s16le -timecode 10:00:00:00 -f mxf
}
