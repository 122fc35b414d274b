# Uncompressed audio in program and transport streams: DVD LPCM, Blu-ray (HDMV) LPCM and SMPTE 302M AES3, of
# every depth and of mono to 5.1 where FFmpeg writes them. See scripts/make-fixture.
lpcm16_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm16_mono.mpg() { encode hz=96000 channels=1 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm24_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s32 -f vob; }
lpcm16_surround.mpg() { encode channels=6 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
# The same samples with emphasis and mute set in every packet's audio header (its first audio byte, DVD-Video
# LPCM), which FFmpeg writes as 0 and its decoder does not read.
lpcm16_flagged.mpg() {
    python3 - "$(fixture lpcm16_stereo.mpg)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = data.find(b'\x00\x00\x01\xbd')
flagged = 0
while at >= 0:
    payload = at + 9 + data[at + 8]  # ISO/IEC 13818-1 2.4.3.6: PES_header_data_length
    if data[payload] & 0xF8 == 0xA0:
        data[payload + 4] |= 0xC0  # emphasis, mute
        flagged += 1
    at = data.find(b'\x00\x00\x01\xbd', at + 4)
assert flagged > 10
open(sys.argv[2], 'wb').write(data)
PY
}
hdmv16_stereo.m2ts() { encode -vn -c:a pcm_bluray -sample_fmt s16 -f mpegts; }
hdmv16_mono.m2ts() { encode channels=1 -vn -c:a pcm_bluray -sample_fmt s16 -f mpegts; }
hdmv16_three.m2ts() { encode channels=3 -vn -af aformat=channel_layouts=3.0 -c:a pcm_bluray -sample_fmt s16 -f mpegts; }
hdmv24_surround.m2ts() { encode channels=6 -vn -c:a pcm_bluray -sample_fmt s32 -f mpegts; }
s302m16_stereo.ts() { encode -vn -c:a s302m -strict -2 -sample_fmt s16 -f mpegts; }
s302m20_stereo.ts() { encode -vn -c:a s302m -strict -2 -sample_fmt s32 -bits_per_raw_sample 20 -f mpegts; }
s302m24_surround.ts() { encode channels=6 -vn -c:a s302m -strict -2 -sample_fmt s32 -f mpegts; }

# DVD and HDMV LPCM beside MPEG-2 video that starts 0.3 s after the audio.
mpeg2_lpcm_early_audio.mpg() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=352x288:r=25:d=2" \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2.3" \
        -vf "setpts=PTS+0.3/TB" -c:v mpeg2video -c:a pcm_dvd -sample_fmt s16 -f vob "$out"
}
mpeg2_hdmv_early_audio.m2ts() {
    ffmpeg -nostdin -v error -y -itsoffset 0.3 -f lavfi -i "testsrc2=s=352x288:r=25:d=2" \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=2.3" \
        -c:v mpeg2video -c:a pcm_bluray -sample_fmt s16 -f mpegts "$out"
}
# DVD LPCM that starts 0.3 s after the video.
mpeg2_lpcm_late_audio.mpg() {
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=352x288:r=25:d=2" \
        -f lavfi -i "aevalsrc=0.3*sin(2*PI*(200+90*t)*t)|0.3*sin(2*PI*(430+79*t)*t):s=48000:d=1.7" \
        -af "asetpts=PTS+0.3/TB" -c:v mpeg2video -c:a pcm_dvd -sample_fmt s16 -f vob "$out"
}
