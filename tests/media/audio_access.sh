# Audio in program and transport streams, for sample access: every coded format with the importer's main
# road, mono to 5.1. See scripts/make-fixture.
mp2_mono.ts() { encode seconds=3 hz=44100 channels=1 -vn -c:a mp2 -b:a 96k -f mpegts; }
mp3_stereo.ts() {
    [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libmp3lame* ]] ||
        { echo "no MP3 fixture: this ffmpeg has no libmp3lame encoder" >&2; return 1; }
    encode seconds=3 -vn -c:a libmp3lame -b:a 128k -f mpegts
}
mp3_vbr.mpg() {
    [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libmp3lame* ]] ||
        { echo "no MP3 fixture: this ffmpeg has no libmp3lame encoder" >&2; return 1; }
    encode seconds=3 hz=44100 -vn -c:a libmp3lame -q:a 2 -f vob
}
ac3_surround.ts() { encode seconds=3 channels=6 -vn -c:a ac3 -b:a 448k -f mpegts; }
ac3_stereo.mpg() { encode seconds=3 -vn -c:a ac3 -b:a 192k -f vob; }
aac_surround.ts() { encode seconds=3 channels=6 -vn -c:a aac -b:a 384k -f mpegts; }
aac_mono.ts() { encode seconds=3 hz=32000 channels=1 -vn -c:a aac -b:a 64k -f mpegts; }
eac3_surround.ts() { encode seconds=3 channels=6 -vn -c:a eac3 -b:a 384k -f mpegts; }
mpeg2_eac3.ts() { encode seconds=3 -c:v mpeg2video -c:a eac3 -b:a 192k -f mpegts; }
eac3_stereo.eac3() { encode seconds=3 -vn -c:a eac3 -b:a 192k -f eac3; }
mp3_vbr.mp3() {
    [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libmp3lame* ]] ||
        { echo "no MP3 fixture: this ffmpeg has no libmp3lame encoder" >&2; return 1; }
    encode seconds=3 hz=44100 -vn -c:a libmp3lame -q:a 2 -write_xing 0 -id3v2_version 0 -f mp3
}
# AAC in LOAS/LATM frames, and DTS, which is only passed through.
aac_latm_mono.ts() { encode seconds=3 hz=24000 channels=1 -vn -c:a aac -b:a 48k -f mpegts -mpegts_flags latm; }
aac_latm_stereo.ts() { encode seconds=3 hz=44100 channels=2 -vn -c:a aac -b:a 128k -f mpegts -mpegts_flags latm; }
aac_latm_surround.ts() { encode seconds=3 channels=6 -vn -c:a aac -b:a 384k -f mpegts -mpegts_flags latm; }
dts_surround.ts() { encode seconds=3 channels=6 -vn -c:a dca -strict -2 -b:a 1509k -f mpegts; }
# DTS in the containers whose demuxer hands out its frames as samples: with pictures in MP4 and MOV, alone in
# AVI and Matroska.
dts_mpeg4.mp4() { encode seconds=3 channels=6 -c:v mpeg4 -q:v 5 -c:a dca -strict -2 -b:a 1509k; }
dts_stereo.mov() { encode seconds=3 -vn -c:a dca -strict -2 -b:a 768k; }
dts_surround.avi() { encode seconds=3 channels=6 -vn -c:a dca -strict -2 -b:a 1509k; }
dts_mpeg2.mkv() { encode seconds=3 channels=6 -c:v mpeg2video -q:v 4 -c:a dca -strict -2 -b:a 1509k; }

# Audio that starts half a second after the video, and audio with a gap in its time stamps of half a second
# (two parts cut from one recording, the second moved on), and of two seconds.
mp2_late_audio.ts() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=352x288:r=25:d=3" -itsoffset 0.5 \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t):s=48000:d=2.5" -c:v mpeg2video -c:a mp2 -f mpegts "$out"
}
# Audio that starts half a second before the video.
mp2_early_audio.ts() {
    ffmpeg -nostdin -v error -y -itsoffset 0.5 -f lavfi -i "testsrc2=s=352x288:r=25:d=2" \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t):s=48000:d=2.5" -c:v mpeg2video -c:a mp2 -f mpegts "$out"
}
mp2_gap_audio() {
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t):s=48000:d=1" \
        -c:a mp2 -f mpegts first.ts
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=0.3*sin(2*PI*(300+90*t)*t):s=48000:d=1" \
        -c:a mp2 -output_ts_offset "$1" -f mpegts second.ts
    cat first.ts second.ts >"$out"
}
mp2_gap_half_second.ts() { mp2_gap_audio 1.5; }
mp2_gap_two_seconds.ts() { mp2_gap_audio 3; }

# Mono Layer III in a program stream and mono AC-3 in a transport stream.
mp3_mono.mpg() {
    [[ $(ffmpeg -hide_banner -encoders 2>/dev/null) == *libmp3lame* ]] ||
        { echo "no MP3 fixture: this ffmpeg has no libmp3lame encoder" >&2; return 1; }
    encode seconds=3 hz=32000 channels=1 -vn -c:a libmp3lame -b:a 64k -f vob
}
ac3_mono.ts() { encode seconds=3 channels=1 -vn -c:a ac3 -b:a 96k -f mpegts; }

# The first frame of a transport stream's audio with a header field changed, so that the container still
# reads it as it was. patched_first_header SOURCE BYTE MASK VALUE: BYTE of the frame header gets VALUE in the
# bits of MASK.
patched_first_header() {
    python3 - "$(fixture "$1")" "$out" "$2" "$3" "$4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
byte, mask, value = (int(arg, 0) for arg in sys.argv[3:6])
for packet in range(0, len(data) - 187, 188):
    payload = packet + 4
    if data[packet + 3] & 0x20:
        payload += 1 + data[packet + 4]
    if data[packet + 1] & 0x40 and data[payload:payload + 4] == b'\0\0\1\xc0':
        frame = payload + 9 + data[payload + 8]
        data[frame + byte] = (data[frame + byte] & ~mask & 0xFF) | value
        break
else:
    sys.exit('no audio packet')
open(sys.argv[2], 'wb').write(data)
PY
}
# ADTS profiles 2 (SSR) and 3 (LTP), and a free-form Layer II bit rate.
aac_ssr_first.ts() { patched_first_header aac_mono.ts 2 0xC0 0x80; }
aac_ltp_first.ts() { patched_first_header aac_mono.ts 2 0xC0 0xC0; }
mp2_free_form_first.ts() { patched_first_header mp2_mono.ts 2 0xF0 0x00; }
# ADTS that begins with an ID3v2 tag, as podcasts and the audio segments of HTTP live streams do: FFmpeg's own
# tag, and a tag of version 2.4 with an attached picture and a footer (ID3v2.4.0 3.1, 3.4).
aac_id3.aac() { encode seconds=2 -map 1:a -c:a aac -f adts -write_id3v2 1 -metadata title="Episode one"; }
aac_id3_cover.aac() {
    local final=$out
    out=stream.aac encode seconds=2 hz=44100 channels=1 -map 1:a -c:a aac -b:a 64k -f adts
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=640x640:d=1 -frames:v 1 cover.jpg
    syncsafe() { printf "\\$(printf %03o $(($1 >> 21 & 127)))\\$(printf %03o $(($1 >> 14 & 127)))\\$(printf %03o $(($1 >> 7 & 127)))\\$(printf %03o $(($1 & 127)))"; }
    { printf 'TIT2'; syncsafe 13; printf '\0\0\3Episode one\0'
      printf 'APIC'; syncsafe $(($(stat -c %s cover.jpg) + 14)); printf '\0\0\0image/jpeg\0\3\0'; cat cover.jpg; } >frames
    local size=$(stat -c %s frames)
    { printf 'ID3\4\0\20'; syncsafe "$size"; cat frames; printf '3DI\4\0\20'; syncsafe "$size"; cat stream.aac; } >"$final"
}
mp3_id3.mp3() { lame_at_hand && encode seconds=2 hz=44100 -vn -c:a libmp3lame -b:a 128k -write_xing 0 -metadata title="Episode one" -f mp3; }

# AC-3 whose bit stream information ends with three bytes of additional bsi (ATSC A/52 5.4.2.31), which
# FFmpeg does not write: each 2/0 syncframe that FFmpeg encoded at 192 kbit/s gets addbsie, addbsil 2 and the
# bytes A1 B2 C3 where its addbsie was 0, and the next frame size up (224 kbit/s), so that the rest of the
# frame follows whole, then zero bits, and crc2 over the whole frame.
ac3_additional_bsi.ac3() {
    encode seconds=1 -vn -c:a ac3 -b:a 192k -f ac3 source.ac3 && python3 - source.ac3 "$out" <<'PY'
import sys
FRAME_BYTES, LARGER_BYTES, LARGER_CODE = 768, 896, 22  # 48 kHz, frmsizecod 20 and 22 (A/52 table 5.18)
def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc
def addbsie_at(bits):
    """The bit position of addbsie in a frame's bits, by the bsi() syntax of A/52 5.3.2."""
    at = 16 + 16 + 2 + 6
    bsid = int(bits[at:at + 5], 2); at += 5 + 3
    acmod = int(bits[at:at + 3], 2); at += 3
    assert bsid == 8 and acmod == 2, (bsid, acmod)
    at += 2  # dsurmod
    at += 1 + 5  # lfeon, dialnorm
    for width in (8, 8, 7):  # compre, langcode, audprodie
        flagged = bits[at] == '1'; at += 1 + (width if flagged else 0)
    at += 2  # copyrightb, origbs
    for _ in range(2):  # timecod1e, timecod2e
        flagged = bits[at] == '1'; at += 1 + (14 if flagged else 0)
    assert bits[at] == '0'
    return at
source = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as out:
    for start in range(0, len(source), FRAME_BYTES):
        frame = source[start:start + FRAME_BYTES]
        assert frame[:2] == b'\x0b\x77' and frame[4] & 0x3F == 20
        bits = ''.join(format(byte, '08b') for byte in frame[:-2])  # without crc2
        at = addbsie_at(bits)
        bits = bits[:at] + '1' + format(2, '06b') + ''.join(format(b, '08b') for b in (0xA1, 0xB2, 0xC3)) + bits[at + 1:]
        bits = bits[:32] + format(frame[4] >> 6, '02b') + format(LARGER_CODE, '06b') + bits[40:]
        bits += '0' * (8 * (LARGER_BYTES - 2) - len(bits))
        larger = bytearray(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)) + b'\0\0'
        larger[-2:] = crc16(larger[2:-2]).to_bytes(2, 'big')
        out.write(larger)
PY
}

# E-AC-3 with a dependent substream (ATSC A/52 annex E), which no encoder at hand makes. Each syncframe of a
# 5.1 stream that FFmpeg encoded, an independent substream or an AC-3 frame, is followed by a dependent
# substream of two channels written here, whose chanmap places them at Lrs/Rrs for 7.1 or at Lsd/Rsd, or
# that has no chanmap. The dependent syncframes carry no mantissas (csnroffst and fsnroffst 0 give every bin
# a bap of 0), so their channels are silent. with_dependent_substream SOURCE CHANMAP
with_dependent_substream() {
    python3 - "$1" "$out" "$2" <<'PY'
import sys
AC3_WORDS = (64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280)
def frames(data):
    at = 0
    while at + 4 <= len(data):
        assert data[at:at + 2] == b'\x0b\x77', at
        if data[at + 5] >> 3 <= 10:
            # AC-3 at 48 kHz: the words of the frame by frmsizecod (ATSC A/52 table 5.18).
            assert data[at + 4] >> 6 == 0
            size = 2 * AC3_WORDS[(data[at + 4] & 0x3F) >> 1]
        else:
            size = 2 * (((data[at + 2] & 7) << 8 | data[at + 3]) + 1)
        yield bytes(data[at:at + size])
        at += size
def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc
def field(value, bits):
    return format(value, f'0{bits}b')
WORDS = 64
def dependent_syncframe(fscod, chanmap):
    b = field(0x0B77, 16)
    # bsi(): dependent substream 0, six blocks, 2/0, bsid 16, no metadata
    b += field(1, 2) + field(0, 3) + field(WORDS - 1, 11) + field(fscod, 2) + field(3, 2)
    b += field(2, 3) + field(0, 1) + field(16, 5) + field(31, 5) + field(0, 1)
    b += field(1, 1) + field(chanmap, 16) if chanmap else field(0, 1)  # chanmape, chanmap
    b += field(0, 1) + field(0, 1) + field(0, 1)  # mixmdate, infomdate, addbsie
    # audfrm(): block exponent strategies, everything else off; no coupling
    b += field(1, 1) + field(0, 1) + field(0, 2) + field(0, 8)
    b += field(0, 1) + field(0, 5)  # cplinu[0], cplstre[1..5]
    for blk in range(6):
        b += field(3 if blk == 0 else 0, 2) * 2  # D45, then reuse
    b += field(0, 6) + field(0, 4)  # frmcsnroffst, frmfsnroffst: no mantissas
    b += field(0, 1)  # blkstrtinfoe
    for blk in range(6):
        b += field(0, 1)  # dynrnge
        b += field(0, 1)  # spxinu in block 0, spxstre after it
        if blk == 0:
            b += field(0, 4)  # rematflg of the four bands
            for ch in range(2):
                b += field(0, 6)  # chbwcod: 73 bins, six groups
            for ch in range(2):
                # The DC exponent, then rising to 24 and staying there.
                b += field(15, 4) + field(124, 7) + field(117, 7) + field(62, 7) * 4 + field(0, 2)
        else:
            b += field(0, 1)  # rematstr
    total = 16 * WORDS
    assert len(b) <= total - 18
    b += '0' * (total - 16 - len(b))
    out = bytearray(int(b[i:i + 8], 2) for i in range(0, len(b), 8)) + b'\0\0'
    out[-2:] = crc16(out[2:-2]).to_bytes(2, 'big')
    return bytes(out)
source = open(sys.argv[1], 'rb').read()
chanmap = int(sys.argv[3], 0)
with open(sys.argv[2], 'wb') as out:
    for frame in frames(source):
        out.write(frame)
        out.write(dependent_syncframe(frame[4] >> 6, chanmap))
PY
}
eac3_7_1_source() { local out=source.eac3; encode seconds=3 channels=6 -vn -c:a eac3 -b:a 384k -f eac3; }
eac3_7_1.eac3() { eac3_7_1_source && with_dependent_substream source.eac3 0x0200; }
eac3_wide_surround.eac3() { eac3_7_1_source && with_dependent_substream source.eac3 0x0040; }
ac3_7_1.ac3() {
    local out=source.ac3
    encode seconds=3 channels=6 -vn -c:a ac3 -b:a 448k -f ac3 && out=ac3_7_1.ac3 with_dependent_substream source.ac3 0x0200
}
# 5.1 AC-3, and the same syncframes each after a 16-byte block, as some capture tools write elementary AC-3.
# Each block is 5A 5A 5A 5A, the frame's number and the frame's time in 27 MHz ticks (32 and 64 bits, big
# endian): not zero, so that passing the zeros some writers put between frames cannot pass it; different
# before each frame, so that a block taken into a frame or a unit shows; and without the sync word of AC-3 in
# either byte order, so that only the frames' places tell where they begin.
ac3_surround.ac3() { encode seconds=3 channels=6 -vn -c:a ac3 -b:a 448k -f ac3; }
ac3_surround_prefixed.ac3() {
    python3 - "$(fixture ac3_surround.ac3)" "$out" <<'PY'
import sys
FRAME_BYTES, TICKS_PER_FRAME = 1792, 1536 * 27_000_000 // 48_000  # 448 kbit/s at 48 kHz (A/52 table 5.18)
source = open(sys.argv[1], 'rb').read()
assert len(source) % FRAME_BYTES == 0
with open(sys.argv[2], 'wb') as out:
    for number in range(len(source) // FRAME_BYTES):
        frame = source[number * FRAME_BYTES:(number + 1) * FRAME_BYTES]
        assert frame[:2] == b'\x0b\x77'
        block = b'\x5a' * 4 + number.to_bytes(4, 'big') + (number * TICKS_PER_FRAME).to_bytes(8, 'big')
        assert b'\x0b\x77' not in block + frame[:1] and b'\x77\x0b' not in block
        out.write(block + frame)
PY
}
eac3_unmapped_dependent.eac3() { eac3_7_1_source && with_dependent_substream source.eac3 0; }
eac3_7_1.ts() {
    eac3_7_1_source && out=joined.eac3 with_dependent_substream source.eac3 0x0200 &&
        ffmpeg -nostdin -v error -y -i joined.eac3 -c copy -f mpegts "$out"
}

# AC-3 with every 16-bit word swapped, as some DVD and broadcast tools write it: the elementary stream's bytes
# swapped in pairs across the transport stream packets that carry them.
ac3_byte_swapped.ts() {
    python3 - "$(fixture ac3_surround.ts)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
pmt_pids, audio_pid, places = set(), None, []
payload_of = {}
for packet in range(0, len(data) - 187, 188):
    pid = (data[packet + 1] & 0x1F) << 8 | data[packet + 2]
    start = packet + 4 + (1 + data[packet + 4] if data[packet + 3] & 0x20 else 0)
    unit_start = data[packet + 1] & 0x40
    if pid == 0 and unit_start:
        at = start + 1 + data[start]
        pmt_pids.add((data[at + 10] & 0x1F) << 8 | data[at + 11])
    elif pid in pmt_pids and unit_start and audio_pid is None:
        at = start + 1 + data[start]
        info_length = (data[at + 10] & 0x0F) << 8 | data[at + 11]
        es = at + 12 + info_length
        audio_pid = (data[es + 1] & 0x1F) << 8 | data[es + 2]
    elif pid == audio_pid:
        if unit_start:
            start += 9 + data[start + 8]
        places.extend(range(start, packet + 188))
assert places and len(places) % 2 == 0
for first, second in zip(places[0::2], places[1::2]):
    data[first], data[second] = data[second], data[first]
open(sys.argv[2], 'wb').write(data)
PY
}
# DTS that starts half a second before the video.
mpeg2_dts_early_audio.ts() {
    ffmpeg -nostdin -v error -y -itsoffset 0.5 -f lavfi -i "testsrc2=s=352x288:r=25:d=2" \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2.5" \
        -c:v mpeg2video -c:a dca -strict -2 -b:a 768k -f mpegts "$out"
}
# Audio that leads the video and whose first PES packet has no time stamp: its PTS flags are cleared and the
# PTS bytes become stuffing, so the first frames take their time from the frames after them.
mp2_early_audio_untimed_start.ts() {
    python3 - "$(fixture mp2_early_audio.ts)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
for packet in range(0, len(data) - 187, 188):
    payload = packet + 4
    if data[packet + 3] & 0x20:
        payload += 1 + data[packet + 4]
    if data[packet + 1] & 0x40 and data[payload:payload + 4] == b'\0\0\1\xc0':
        assert data[payload + 7] & 0xC0 == 0x80 and data[payload + 8] == 5, 'a PTS alone'
        data[payload + 7] &= 0x3F
        data[payload + 9:payload + 14] = b'\xff' * 5
        break
else:
    sys.exit('no audio packet')
open(sys.argv[2], 'wb').write(data)
PY
}
