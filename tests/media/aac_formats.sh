# AAC from FFmpeg's encoder in ADTS and LOAS frames, at several rates and channel counts. See scripts/make-fixture.
aac_48000_stereo.aac() { encode seconds=1 hz=48000 channels=2 -map 1:a -c:a aac -f adts; }
# The same frames with the private bit, original_copy, home, copyright_identification_bit and
# copyright_identification_start set in every ADTS header (ISO/IEC 13818-7 6.2), which FFmpeg writes as 0 and
# no decoder reads.
aac_flagged_headers.aac() {
    python3 - "$(fixture aac_48000_stereo.aac)" "$out" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
at = 0
while at + 7 <= len(data):
    assert data[at] == 0xFF and data[at + 1] & 0xF0 == 0xF0, at
    data[at + 2] |= 0x02  # private_bit
    data[at + 3] |= 0x3C  # original_copy, home, copyright_identification_bit and _start
    at += (data[at + 3] & 3) << 11 | data[at + 4] << 3 | data[at + 5] >> 5
assert at == len(data)
open(sys.argv[2], 'wb').write(data)
PY
}
aac_44100_mono.aac() { encode seconds=1 hz=44100 channels=1 -map 1:a -c:a aac -f adts; }
aac_22050_3.0.aac() { encode seconds=1 hz=22050 channels=3 -map 1:a -c:a aac -f adts; }  # a program config element
aac_32000_5.1.aac() { encode seconds=1 hz=32000 channels=6 -map 1:a -c:a aac -f adts; }
aac_8000_7.1.aac() { encode seconds=1 hz=8000 channels=8 -map 1:a -c:a aac -f adts; }
aac_96000_stereo.aac() { encode seconds=1 hz=96000 channels=2 -map 1:a -c:a aac -f adts; }
aac_48000_stereo.latm() { encode seconds=1 hz=48000 channels=2 -map 1:a -c:a aac -f latm; }
aac_24000_mono.latm() { encode seconds=1 hz=24000 channels=1 -map 1:a -c:a aac -f latm; }
aac_22050_3.0.latm() { encode seconds=1 hz=22050 channels=3 -map 1:a -c:a aac -f latm; }
aac_44100_5.1.latm() { encode seconds=1 hz=44100 channels=6 -map 1:a -c:a aac -f latm; }
aac_16000_7.1.latm() { encode seconds=1 hz=16000 channels=8 -map 1:a -c:a aac -f latm; }

# Clicks over a sweep and noise, for short windows, noise substitution, intensity stereo and prediction.
aac_main_transients.aac() {
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=if(lt(mod(t\,0.25)\,0.003)\,0.9*sin(2*PI*3000*t)\,0.2*sin(2*PI*(200+90*t)*t))|0.3*random(1):s=44100:d=1" \
        -c:a aac -profile:a aac_main -aac_pred 1 -f adts "$out"
}
aac_ltp_transients.aac() {
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=if(lt(mod(t\,0.25)\,0.003)\,0.9*sin(2*PI*3000*t)\,0.2*sin(2*PI*(200+90*t)*t))|0.3*random(1):s=44100:d=1" \
        -c:a aac -profile:a aac_ltp -aac_ltp 1 -strict -2 -f adts "$out"
}
aac_lc_transients.aac() {
    ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=if(lt(mod(t\,0.25)\,0.003)\,0.9*sin(2*PI*3000*t)\,0.2*sin(2*PI*(200+90*t)*t))|0.3*random(1):s=44100:d=1" \
        -c:a aac -aac_pns 1 -aac_is 1 -aac_tns 1 -f adts "$out"
}

# The AAC core of an HE-AAC stream: the SBR tests add SBR data to its frames, as no encoder at hand writes it.
aac_24000_stereo_core.aac() { encode seconds=4 hz=24000 channels=2 -map 1:a -c:a aac -b:a 64k -f adts; }
