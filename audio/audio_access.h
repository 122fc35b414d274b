// What the rest of the importer asks of audio access.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/module/mp2_demux.h>

#include "platform/host/status.h"

namespace trovix {

/// The answer of the sample functions when they fail.
constexpr int32_t kSamplesFailed = -1;

// Set-up, in this order

/// Forgets the description of the last file's audio, before a file is described anew: every field that a
/// first-header reader, the range scan or a sample call writes goes back to what a new instance holds. The
/// host's settings stay.
void clear_audio_description(mpegInInfo& info);
/// Describes the selected stream from its first header and installs its frame operations.
Status init_audio_stream(mpegInInfo& info);
/// Installs the frame operations for a description that was copied. The audio reader is open.
void set_audio_frame_functions(mpegInInfo& info);
/// Gives the header fields that follow the frames handed out the first header's values again, as a file
/// opened again without being read anew starts from its first frame.
void restore_first_header_fields(mpegInInfo& info);

/// Finds start, end and length by the scan or the index build that suits the stream and the mode.
Status find_audio_samples(mpegInInfo& info);
/// Finds them from the first `count` entries of an audio index that was loaded or has grown.
Status measure_indexed_audio(mpegInInfo& info, uint32_t count);
/// Scan mode with every picture kept: how long the audio plays before the video's first picture, or 0. The
/// video is lengthened at its front by that, and then `follow_video_start` aligns the audio with it.
int64_t audio_lead_over_video(const mpegInInfo& info);
/// Sample 0 is heard with the video's new first frame: audio that still starts before it loses the samples
/// before it (unless the host keeps them), audio that now starts after it is preceded by silence; the total
/// follows.
void follow_video_start(mpegInInfo& info);

/// Creates the decoder, where one is needed, and the sample buffer, and installs the sample operations.
Status init_audio_decoder(mpegInInfo& info);
/// Install the sample operations of the decoded path, of the path that takes whole frames from the audio
/// frame fifo (SR mode and pass-through), and of DTS passed through.
Status set_audio_functions_decoder(mpegInInfo& info);
Status set_audio_functions_sr(mpegInInfo& info);
Status install_dts_pt_reader(mpegInInfo& info);
/// Undoes init_audio_decoder; harmless when that was not done.
void release_audio_decoder(mpegInInfo& info);

// Access; these are the exported functions without their test of the instance

int32_t next_samples(mpegInInfo& info, uint8_t* destination, int32_t count);
int32_t SeekSamples(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);
/// Positions on the first frame at or after a byte, and leaves `seek_target_time` and `seek_position`. kEnd,
/// with a message, when there is none.
Status seek_audio_byte(mpegInInfo& info, int64_t byte);

// Kinds of audio

/// MPEG audio, AC-3, AAC and DTS, whose frames begin with a sync word.
constexpr bool is_parsed_audio_type(uint32_t type) {
    return type >= AUDIO_MPEG_LAYER1 && type <= AUDIO_DTS && type != AUDIO_LPCM;
}
constexpr bool is_mpeg_audio(uint32_t type) { return type >= AUDIO_MPEG_LAYER1 && type <= AUDIO_MPEG_LAYER3; }
constexpr bool is_aac(uint32_t type) { return type == AUDIO_AAC_MPEG2 || type == AUDIO_AAC_MPEG4; }
/// The last bitstream id of AC-3; E-AC-3 streams have 11 to 16 (ETSI TS 102 366 annex E).
constexpr uint32_t kLastAc3Bsid = 10;
/// The bytes before every frame that belong to none: the block of an elementary AC-3 stream whose demuxer
/// found one before each syncframe, else 0.
constexpr uint32_t frame_prefix_bytes(const mpegInInfo& info) {
    return info.audio_type == AUDIO_AC3 && info.ac3_frame_prefix ? AC3_FRAME_PREFIX_BYTES : 0;
}
/// The coded audio whose samples the demuxer of an MP4/MOV, AVI or Matroska file counts, and which is sought
/// by the demuxer's sample numbers: the formats with sync words, and AMR in MP4/MOV.
constexpr bool is_counted_by_demuxer(uint32_t type, bool mp4, bool dmf) {
    if (type == AUDIO_AMR) return mp4;
    return (mp4 || dmf) && is_parsed_audio_type(type);
}
/// What the library converts itself: the PCM variants, A-law, mu-law and ADPCM.
constexpr bool is_uncompressed_audio(uint32_t type) {
    return type != AUDIO_NONE && !is_parsed_audio_type(type) && type != AUDIO_AMR && type != AUDIO_WMA;
}

}  // namespace trovix
