# The uncompressed and ADPCM audio of ASF, MXF, MOV and AVI files, which the library converts itself. MXF wants
# a video stream first. See scripts/make-fixture.
pcm16_stereo.asf() { encode seconds=1 -vn -c:a pcm_s16le -f asf; }
pcm8_mono.asf() { encode seconds=1 channels=1 hz=22050 -vn -c:a pcm_u8 -f asf; }
alaw_stereo.asf() { encode seconds=1 hz=8000 -vn -c:a pcm_alaw -f asf; }
mulaw_mono.asf() { encode seconds=1 hz=8000 channels=1 -vn -c:a pcm_mulaw -f asf; }
ms_adpcm_stereo.asf() { encode seconds=1 hz=44100 -vn -c:a adpcm_ms -f asf; }
ms_adpcm_mono.asf() { encode seconds=1 hz=22050 channels=1 -vn -c:a adpcm_ms -f asf; }
ima_adpcm_stereo.asf() { encode seconds=1 hz=44100 -vn -c:a adpcm_ima_wav -f asf; }
ima_adpcm_mono.asf() { encode seconds=1 hz=16000 channels=1 -vn -c:a adpcm_ima_wav -f asf; }
pcm24_stereo.mxf() { encode size=176x144 seconds=1 -c:v mpeg2video -q:v 8 -c:a pcm_s24le -f mxf; }
# Motion JPEG, which the ASF branch of the importer does not read, beside PCM that it does.
mjpeg_pcm.asf() { encode size=176x144 seconds=1 -c:v mjpeg -c:a pcm_s16le -f asf; }
# Four mono tracks of AES3 audio, which the importer reads as the four channels of one stream.
aes3_mono_tracks.mxf() {
    encode size=176x144 seconds=1 channels=4 -filter_complex '[1:a]channelsplit=channel_layout=4.0[a][b][c][d]' \
        -map 0:v -map '[a]' -map '[b]' -map '[c]' -map '[d]' -c:v mpeg2video -q:v 8 -c:a pcm_s16le -f mxf
}
# MOV names its PCM by sample description: twos (big-endian), sowt (little-endian), in24 with its endianness in
# an enda atom, and the A-law, mu-law and ADPCM of WAVE formats.
twos16_stereo.mov() { encode seconds=1 hz=44100 -vn -c:a pcm_s16be -f mov; }
twos8_mono.mov() { encode seconds=1 hz=22050 channels=1 -vn -c:a pcm_s8 -f mov; }
sowt16_stereo.mov() { encode seconds=1 hz=44100 -vn -c:a pcm_s16le -f mov; }
in24_stereo.mov() { encode seconds=1 -vn -c:a pcm_s24le -f mov; }
in24_big_mono.mov() { encode seconds=1 channels=1 -vn -c:a pcm_s24be -f mov; }
alaw_stereo.mov() { encode seconds=1 hz=8000 -vn -c:a pcm_alaw -f mov; }
mulaw_mono.mov() { encode seconds=1 hz=8000 channels=1 -vn -c:a pcm_mulaw -f mov; }
ms_adpcm_stereo.mov() { encode seconds=1 hz=44100 -vn -c:a adpcm_ms -f mov; }
ima_adpcm_mono.mov() { encode seconds=1 hz=22050 channels=1 -vn -c:a adpcm_ima_wav -f mov; }
# The same formats in AVI.
pcm24_stereo.avi() { encode size=176x144 seconds=1 -c:v mpeg4 -q:v 8 -c:a pcm_s24le -f avi; }
alaw_mono.avi() { encode size=176x144 seconds=1 hz=8000 channels=1 -c:v mpeg4 -q:v 8 -c:a pcm_alaw -f avi; }
mulaw_stereo.avi() { encode size=176x144 seconds=1 hz=8000 -c:v mpeg4 -q:v 8 -c:a pcm_mulaw -f avi; }
ms_adpcm_stereo.avi() { encode size=176x144 seconds=1 hz=44100 -c:v mpeg4 -q:v 8 -c:a adpcm_ms -f avi; }
ima_adpcm_stereo.avi() { encode size=176x144 seconds=1 hz=44100 -c:v mpeg4 -q:v 8 -c:a adpcm_ima_wav -f avi; }
# The last block of its audio shorter than the others, as a recording that stops inside a block leaves it: the
# last audio chunk, in its header and in the index, says 600 bytes of its 1024.
ms_adpcm_short_end.avi() {
    python3 - "$(fixture ms_adpcm_stereo.avi)" "$out" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
index = data.rindex(b"idx1")
chunk = data.rindex(b"01wb", 0, index)
struct.pack_into("<I", data, chunk + 4, 600)
entries = range(index + 8, index + 8 + struct.unpack_from("<I", data, index + 4)[0], 16)
last = [entry for entry in entries if data[entry:entry + 4] == b"01wb"][-1]
struct.pack_into("<I", data, last + 12, 600)
open(sys.argv[2], "wb").write(data)
PY
}
# The WAVE format of MS and IMA ADPCM with a block alignment of 0, as a writer may leave it: each chunk is one
# block, as the file that it is made from has it, and FFmpeg decodes each chunk as a block.
no_block_align() {
    python3 - "$1" "$out" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
# The audio stream's format: the strf chunk after the stream header of type auds; nBlockAlign at +12.
strf = data.index(b"strf", data.index(b"auds"))
assert struct.unpack_from("<H", data, strf + 8 + 12)[0] > 0
struct.pack_into("<H", data, strf + 8 + 12, 0)
open(sys.argv[2], "wb").write(data)
PY
}
ms_adpcm_no_block_align.avi() { no_block_align "$(fixture ms_adpcm_stereo.avi)"; }
ima_adpcm_no_block_align.avi() { no_block_align "$(fixture ima_adpcm_stereo.avi)"; }
