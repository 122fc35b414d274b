# Streams for the audio decoder modules, beside the bare streams of audio_formats.sh and aac_formats.sh. See
# scripts/make-fixture.
wma2_44k_stereo.asf() { encode seconds=2 hz=44100 -vn -c:a wmav2 -b:a 128k -f asf; }
wma2_22k_mono.asf() { encode seconds=2 hz=22050 channels=1 -vn -c:a wmav2 -b:a 32k -f asf; }
wma1_32k_stereo.asf() { encode seconds=2 hz=32000 -vn -c:a wmav1 -b:a 64k -f asf; }
# Longer than the one-second streams, so that a restart in the middle leaves many frames behind it.
mp3_48k_stereo.mp3() { lame_at_hand && encode seconds=3 hz=48000 -vn -c:a libmp3lame -b:a 160k -write_xing 0 -id3v2_version 0 -f mp3; }
mp2_32k_stereo.mp2() { encode seconds=3 hz=32000 -vn -c:a mp2 -b:a 128k -f mp2; }
