// What an instance keeps about its audio stream.
#pragma once

#include <trovix/module/audio_decoder.h>

#include <memory>

#include "audio/parsing/parsed_audio.h"
#include "audio/pcm/pcm_stream.h"
#include "audio/samples/aframe.h"
#include "audio/samples/sample_buffer.h"
#include "instance/context/context.h"

namespace trovix {

/// What the open found out. It holds no resources: a second reader and a fast re-open copy it.
struct AudioDescription {
    double ticks_per_sample = 0;
    double ticks_per_audio_frame = 0;
    double average_frame_bytes = 0;
    int64_t audio_start_byte = 0;  ///< Where a seek finds the first frame.
    int64_t audio_end_byte = 0;
    /// The samples of the stream that precede sample 0; negative when silence precedes the stream.
    int64_t audio_sample_offset = 0;
    /// What the tag frame of an MPEG audio file says the encoder added at either end.
    int32_t encoder_delay = 0;
    int32_t encoder_padding = 0;
    uint32_t stream_channels = 0;  ///< As coded, whatever the host asks the decoder for.
    uint32_t first_header_word = 0;
    /// MPEG audio: the version of the first header, which every frame of the stream has.
    uint32_t mpeg_version = 0;
    /// The rate that the frame headers state: that of the AAC core when the decoder doubles it with SBR.
    uint32_t coded_sample_rate = 0;
    bool is_latm = false;
    bool ac3_byte_swapped = false;
    uint8_t sbr_result = AAC_SBR_NONE;
    bool aac_decoder_confirmed = false;
    int32_t sbr_start_samples = -1;  ///< Samples until a restarted decoder has found SBR; -1 not measured.
    /// Where the range scan found the first frame; a frame there without a time of its own starts the audio.
    int64_t first_audio_frame_position = -1;
    /// The time of that frame, counted back from the first time stamp: the audio's start before it was
    /// aligned with the video. Negative when not found.
    double first_audio_frame_time = -1;

    int64_t leading_silent_samples() const { return audio_sample_offset < 0 ? -audio_sample_offset : 0; }
};

/// The frame that `get_next_audio_frame` found last.
struct AudioFrame {
    uint32_t size =
        0;  ///< Its bytes, all still unread; 0 once it has been skipped or taken, or after a seek.
    int32_t samples = 0;
    /// E-AC-3: the channels of the access unit's first program, with those of its dependent substreams.
    uint32_t unit_channels = 0;
    bool in_step = false;  ///< The reader came here from the previous frame, not from a seek.
    int64_t frame_position = 0;
    int64_t frame_packet_position = 0;
    double audio_frame_time = kNoTime;
    /// The chunk whose time stamp a frame took last: a chunk's time belongs to the first frame that starts in
    /// it.
    uint64_t timed_chunk = 0;
};

struct AudioDecoding {
    BufstreamPtr audio_decoder;
    audio_output_block output{};
    CodedFrame frame;
    ByteSpan unpushed;           ///< What the decoder has yet to take of the current frame.
    double next_time = kNoTime;  ///< Of the next sample that the decoder will give.
    /// Scan mode in a multiplex: the time at which the next frame follows on, for the silence of a gap.
    double frame_clock = kNoTime;
    /// `frame` was read to learn its time, and is yet to be decoded; `held_read` is what its read answered.
    bool frame_held = false;
    Status held_read = kOk;
    bool audio_decode_off = false;
};

struct AudioState {
    AudioState();
    ~AudioState();

    AudioDescription stream;
    AudioFrame frame;
    AudioDecoding decoding;
    SampleBuffer sample_buffer;
    AframeQueue aframes;
    ParsedAudio parsed;
    PcmStream pcm;
    /// The reader does not stand at `current_sample`: after leading silence, and after a seek that failed.
    bool silence_resync = false;
    /// Where the last seek ended, for the splitter.
    double seek_target_time = 0;
    int64_t seek_position = 0;
};

inline AudioState& audio_of(const mpegInInfo& info) { return *info.context->audio; }
inline stream_reader& audio_reader_of(const mpegInInfo& info) { return info.context->readers.audio; }

}  // namespace trovix
