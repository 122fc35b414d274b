# Bare audio streams, for the audio header parsers and the framing of audio bytes. See scripts/make-fixture.
ac3_48k_stereo.ac3() { encode seconds=1 -vn -c:a ac3 -b:a 192k -f ac3; }
ac3_44k_surround.ac3() { encode seconds=1 hz=44100 channels=6 -vn -c:a ac3 -b:a 448k -f ac3; }
# An AC-3 service for the visually impaired (bsmod 2, ATSC A/52 Table 5.7).
ac3_visually_impaired.ac3() { encode seconds=1 -vn -c:a ac3 -b:a 192k -audio_service_type vi -f ac3; }
ac3_32k_mono.ac3() { encode seconds=1 hz=32000 channels=1 -vn -c:a ac3 -b:a 96k -f ac3; }
eac3_48k_surround.eac3() { encode seconds=1 channels=6 -vn -c:a eac3 -b:a 384k -f eac3; }
eac3_44k_stereo.eac3() { encode seconds=1 hz=44100 -vn -c:a eac3 -b:a 128k -f eac3; }
eac3_32k_mono.eac3() { encode seconds=1 hz=32000 channels=1 -vn -c:a eac3 -b:a 64k -f eac3; }
mp2_48k_stereo.mp2() { encode seconds=1 -vn -c:a mp2 -b:a 192k -f mp2; }
mp2_44k_mono.mp2() { encode seconds=1 hz=44100 channels=1 -vn -c:a mp2 -b:a 96k -f mp2; }
# MPEG audio whose channel mode changes inside the stream, as a broadcast's does between a stereo programme and
# a mono one: a second of stereo, then one of mono; the other way round; and the first in a transport stream.
mode_change() {
    out=first.mp2 encode seconds=1 channels="$1" -vn -c:a mp2 -b:a 192k -f mp2 &&
        out=second.mp2 encode seconds=1 channels="$2" -vn -c:a mp2 -b:a 192k -f mp2 &&
        cat first.mp2 second.mp2 >"$out"
}
mp2_stereo_then_mono.mp2() { mode_change 2 1; }
mp2_mono_then_stereo.mp2() { mode_change 1 2; }
mp2_stereo_then_mono.ts() { ffmpeg -nostdin -v error -y -i "$(fixture mp2_stereo_then_mono.mp2)" -c copy -f mpegts "$out"; }
# The same frames with the private bit, the copyright bit and emphasis 50/15 us set in every header (ISO/IEC
# 11172-3 2.4.2.3), which FFmpeg writes as 0 and its decoder does not read; the frames carry no CRC.
mp2_flagged_headers.mp2() {
    python3 - "$(fixture mp2_44k_mono.mp2)" "$out" <<'PY'
import sys
KBITS = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384]  # MPEG-1 Layer II
data = bytearray(open(sys.argv[1], 'rb').read())
at = 0
while at + 4 <= len(data):
    assert data[at] == 0xFF and data[at + 1] == 0xFD and data[at + 2] >> 2 & 3 == 0, at  # no CRC, 44.1 kHz
    data[at + 2] |= 0x01  # private_bit
    data[at + 3] |= 0x09  # copyright, emphasis 01
    at += 144 * KBITS[data[at + 2] >> 4] * 1000 // 44100 + (data[at + 2] >> 1 & 1)
assert at == len(data)
open(sys.argv[2], 'wb').write(data)
PY
}
# A stream that begins with the first of its frames whose header has the bits that FFmpeg never sets in the
# first frame: as a recording that starts inside a stream has them. from_frame SOURCE MASK: the first frame
# whose header bytes 2 and 3 have a bit of the 16-bit MASK set, and the rest of the stream (MPEG-1 Layers II
# and III at 44.1 kHz).
from_frame() {
    python3 - "$1" "$2" "$out" <<'PY'
import sys
KBITS = {2: [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
         1: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]}  # layer bits: II, III
data = open(sys.argv[1], 'rb').read()
mask = int(sys.argv[2], 0)
at = data.index(b'\xff')
while at + 4 <= len(data):
    assert data[at] == 0xFF and data[at + 1] & 0xF8 == 0xF8 and data[at + 2] >> 2 & 3 == 0, at
    if (data[at + 2] << 8 | data[at + 3]) & mask:
        break
    at += 144 * KBITS[data[at + 1] >> 1 & 3][data[at + 2] >> 4] * 1000 // 44100 + (data[at + 2] >> 1 & 1)
assert at + 4 <= len(data)
open(sys.argv[3], 'wb').write(data[at:])
PY
}
mp2_padded_first.mp2() { from_frame "$(fixture mp2_44k_mono.mp2)" 0x0200; }
mp2_24k_stereo.mp2() { encode seconds=1 hz=24000 -vn -c:a mp2 -b:a 64k -f mp2; }
mp2_16k_mono.mp2() { encode seconds=1 hz=16000 channels=1 -vn -c:a mp2 -b:a 32k -f mp2; }
# Layer III needs an encoder that FFmpeg has only when built with LAME; without it these recipes fail and say why.
lame_at_hand() {
    [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libmp3lame* ]] ||
        { echo "no MP3 fixture: this ffmpeg has no libmp3lame encoder" >&2; return 1; }
}
# Joint stereo of two channels nearly alike, whose frames code middle and side from the first on
# (mode_extension 2, ISO/IEC 11172-3 2.4.2.3).
mp3_middle_side.mp3() {
    lame_at_hand && ffmpeg -nostdin -v error -y -f lavfi \
        -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.29*sin(2*PI*(200+90*t)*t):s=44100:d=1" \
        -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3 "$out"
}
mp3_44k_stereo.mp3() { lame_at_hand && encode seconds=1 hz=44100 -vn -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3; }
mp3_22k_mono.mp3() { lame_at_hand && encode seconds=1 hz=22050 channels=1 -vn -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 -f mp3; }
# Variable bit rate: the bitrate index and the padding bit change from frame to frame.
mp3_vbr_44k_stereo.mp3() { lame_at_hand && encode seconds=2 hz=44100 -vn -c:a libmp3lame -q:a 2 -write_xing 0 -id3v2_version 0 -f mp3; }
mp3_8k_mono.mp3() { lame_at_hand && encode seconds=1 hz=8000 channels=1 -vn -c:a libmp3lame -b:a 16k -write_xing 0 -id3v2_version 0 -f mp3; }
dts_48k_surround.dts() { encode seconds=1 channels=6 -vn -c:a dca -strict -2 -b:a 1509k -f dts; }
dts_44k_stereo.dts() { encode seconds=1 hz=44100 -vn -c:a dca -strict -2 -b:a 768k -f dts; }
# Ten minutes of frames of one size, each unlike the others (a sweep), and frames of two sizes (two rates one
# after the other).
dts_sweep() { ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t):s=8000:d=$1" -c:a dca -strict -2 -b:a "$2" -f dts "$3"; }
dts_10min.dts() { dts_sweep 600 32k "$out"; }
dts_two_rates.dts() { dts_sweep 3 32k first.dts && dts_sweep 3 64k second.dts && cat first.dts second.dts >"$out"; }
# A minute of each rate: many times the bytes that a reader takes at once.
dts_two_rates_long.dts() { dts_sweep 60 32k first.dts && dts_sweep 60 64k second.dts && cat first.dts second.dts >"$out"; }
# Frames of one size at the start, in the middle and at the end, and of another between: only reading every
# frame tells the stream's length.
dts_three_parts.dts() {
    dts_sweep 10 32k first.dts && dts_sweep 1 64k second.dts && dts_sweep 1 32k third.dts &&
        cat first.dts second.dts third.dts >"$out"
}
