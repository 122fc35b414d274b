# MP4/MOV, AVI and Matroska files for the frame and sample tests of the importer. See scripts/make-fixture.
# B frames and AAC priming give the MP4 tracks edit lists; the index lies at the end, or with faststart first.
cf_mpeg4_aac.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k; }
cf_mpeg4_aac_faststart.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k -movflags +faststart; }
cf_mpeg4_mp3.avi() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a libmp3lame -f avi; }
cf_mpeg4_ac3.mkv() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a ac3 -f matroska; }
# Codecs that the importer does not read, beside one that it does.
cf_ffv1_ac3.mkv() { encode seconds=1 size=176x144 -c:v ffv1 -c:a ac3 -f matroska; }
cf_mpeg4_flac.mkv() { encode seconds=1 size=176x144 -c:v mpeg4 -q:v 4 -c:a flac -f matroska; }
# More video tracks than the importer's table holds.
cf_many_tracks.mkv() {
    encode seconds=1 size=64x48 $(for i in $(seq 20); do echo -map 0:v; done) -map 1:a -c:v mpeg4 -q:v 8 -c:a ac3 -f matroska
}
# Each coded audio format in the containers that carry it.
cf_mpeg4_mp3.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a libmp3lame; }
cf_mpeg4_ac3.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a ac3; }
cf_mpeg4_aac.mkv() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -f matroska; }
# An edit list that starts the video in the middle of a group, and a file without edit lists.
cf_mpeg4_cut.mov() {
    encode seconds=3 -c:v mpeg4 -g 25 -bf 2 -q:v 4 -an -f mov start.mov
    ffmpeg -nostdin -v error -y -ss 1.1 -i start.mov -c copy -f mov "$out"
}
cf_mpeg4_aac_no_edits.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -use_editlist 0; }
# The video starts half a second after the audio.
cf_late_video.mp4() { encode seconds=3 -vf setpts=PTS+0.5/TB -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k; }
cf_late_video.mkv() { encode seconds=3 -vf setpts=PTS+0.5/TB -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a ac3 -f matroska; }
cf_mpeg4_eac3.mkv() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a eac3 -f matroska; }
cf_mpeg4_eac3.mp4() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a eac3; }
cf_mpeg4_aac.avi() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a aac -f avi; }
cf_mpeg4_eac3.avi() { encode seconds=3 -c:v mpeg4 -g 12 -bf 2 -q:v 4 -c:a eac3 -f avi; }
# The other video codecs of MP4 and MOV files: H.263, MPEG-2 with B frames, HEVC, DV and JPEG 2000.
cf_h263_pcm.mov() { encode seconds=2 -c:v h263 -g 12 -q:v 4 -c:a pcm_s16be -f mov; }
cf_mpeg2_aac.mp4() { encode seconds=2 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a aac -b:a 96k; }
cf_hevc_aac.mp4() {
    encode seconds=2 -c:v libx265 -preset ultrafast -x265-params log-level=none:bframes=3 -pix_fmt yuv420p -c:a aac
}
cf_dv_pcm.mov() { encode size=720x576 seconds=1 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -f mov; }
cf_j2k_pcm.mov() { encode size=320x240 seconds=1 -c:v jpeg2000 -pix_fmt yuv420p -c:a pcm_s16le -f mov; }
cf_mpeg2_ac3.mkv() { encode seconds=2 -c:v mpeg2video -g 12 -bf 2 -q:v 4 -c:a ac3 -f matroska; }
# AMR in 3GPP files. No encoder at hand makes AMR, so the frames are assembled (RFC 4867 storage format):
# frames of the highest mode with random speech parameters, which any AMR decoder decodes.
amr_frames() {  # amr_frames MAGIC FRAME-TYPE PAYLOAD-BYTES
    python3 -c '
import random, sys
magic, frame_type, payload = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bits = random.Random(5)
frames = b"".join(bytes([frame_type << 3 | 4]) + bytes(bits.getrandbits(8) for _ in range(payload))
                  for _ in range(150))
sys.stdout.buffer.write(magic.encode() + b"\n" + frames)' "$@"
}
amr_nb.3gp() {
    amr_frames '#!AMR' 7 31 >speech.amr
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=176x144:r=25:d=3 -i speech.amr -c:v mpeg4 -q:v 8 \
        -c:a copy -f 3gp "$out"
}
amr_wb.3gp() {
    amr_frames '#!AMR-WB' 8 60 >speech.awb
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=176x144:r=25:d=3 -i speech.awb -c:v mpeg4 -q:v 8 \
        -c:a copy -f 3gp "$out"
}
cf_mjpeg_ac3.mkv() { encode seconds=2 -c:v mjpeg -q:v 4 -pix_fmt yuvj420p -c:a ac3 -f matroska; }
cf_h263p_pcm.mov() { encode size=320x240 seconds=1 -vf setsar=5/4 -c:v h263p -g 12 -q:v 4 -c:a pcm_s16be -f mov; }
# MPEG-2 video in MP4 whose sequence headers are all gone: each 00 00 01 B3 made a reserved start code.
cf_mpeg2_no_sequence.mp4() {
    python3 - "$(fixture cf_mpeg2_aac.mp4)" "$out" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data.replace(b"\x00\x00\x01\xb3", b"\x00\x00\x01\xb0"))
PY
}
