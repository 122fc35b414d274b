# Uncompressed audio in program and transport streams: DVD LPCM, Blu-ray (HDMV) LPCM and SMPTE 302M AES3, of
# every depth and of mono to 5.1 where FFmpeg writes them. See scripts/make-fixture.
lpcm16_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm16_mono.mpg() { encode hz=96000 channels=1 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
lpcm24_stereo.mpg() { encode -vn -c:a pcm_dvd -sample_fmt s32 -f vob; }
lpcm16_surround.mpg() { encode channels=6 -vn -c:a pcm_dvd -sample_fmt s16 -f vob; }
hdmv16_stereo.m2ts() { encode -vn -c:a pcm_bluray -sample_fmt s16 -f mpegts; }
hdmv16_mono.m2ts() { encode channels=1 -vn -c:a pcm_bluray -sample_fmt s16 -f mpegts; }
hdmv24_surround.m2ts() { encode channels=6 -vn -c:a pcm_bluray -sample_fmt s32 -f mpegts; }
s302m16_stereo.ts() { encode -vn -c:a s302m -strict -2 -sample_fmt s16 -f mpegts; }
s302m20_stereo.ts() { encode -vn -c:a s302m -strict -2 -sample_fmt s32 -bits_per_raw_sample 20 -f mpegts; }
s302m24_surround.ts() { encode channels=6 -vn -c:a s302m -strict -2 -sample_fmt s32 -f mpegts; }
