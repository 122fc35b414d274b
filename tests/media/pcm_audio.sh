# Uncompressed audio in program and transport streams: DVD LPCM, Blu-ray (HDMV) LPCM and SMPTE 302M AES3, of
# every depth and of mono to 5.1 where FFmpeg writes them. See scripts/make-fixture.
lpcm16_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm16_mono.mpg() { encode hz=96000 channels=1 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm24_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s32 -f vob; }
lpcm16_surround.mpg() { encode channels=6 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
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
