// Compressed audio through the audio decoder module: coded frames in, one frame of samples at a time out.
#include <trovix/module/audio_decoder.h>

#include <cmath>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/audio_frames.h"
#include "audio/samples/decoded_path.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

/// Frames that the decoder may take without giving samples before it is taken for one that is stuck.
constexpr int kMostSilentFrames = 8;

/// Further apart than this, the times of two frames read in order are taken for a break in the audio.
constexpr double kLargestTimeStep = double(kTicksPerSecond);

/// Scan mode numbers the samples of a multiplex by their times, from the first time stamp to the last: a
/// gap in the times is heard as silence, read in order and after a seek alike. The containers whose audio
/// the demuxer counts, and DVD material, whose cells start their times afresh, keep their frames as they
/// come.
bool follows_frame_times(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    const container_kind_flags& kind = context.source.kind;
    return !context.options.index_mode && !context.options.sr_mode && has_packets(info) && !kind.is_mp4 &&
           !kind.is_dmf && !kind.is_asf && !kind.is_mxf && !kind.is_ifo && !kind.is_vob;
}

Status frame_from_reader(mpegInInfo& info, ByteSpan& frame, int64_t& pts) {
    AudioDecoding& decoding = audio_of(info).decoding;
    CodedFrame& coded = decoding.frame;
    const Status fetched = decoding.frame_held ? decoding.held_read : get_next_audio_frame_mp2(info, coded);
    decoding.frame_held = false;
    frame = coded.bytes();
    pts = coded.pts;
    if (fetched == kOk && follows_frame_times(info)) {
        const double frame_ticks = audio_of(info).stream.ticks_per_audio_frame;
        if (pts >= 0) {
            decoding.frame_clock = double(pts) + frame_ticks;
        } else if (decoding.frame_clock >= 0) {
            decoding.frame_clock += frame_ticks;
        }
    }
    return fetched;
}

/// The next frame's samples, after the silence of a gap in the times before it.
Status decode_audio_frame(mpegInInfo& info) {
    AudioDecoding& decoding = audio_of(info).decoding;
    if (follows_frame_times(info)) {
        if (!decoding.frame_held) {
            decoding.held_read = get_next_audio_frame_mp2(info, decoding.frame);
            if (decoding.held_read == kFailed) return kFailed;
            decoding.frame_held = true;
        }
        if (decoding.held_read == kOk) {
            switch (publish_gap_silence(info, decoding.frame_clock, decoding.frame.pts)) {
                case TimeGap::silence: return kOk;
                case TimeGap::too_long:
                case TimeGap::no_memory: return kFailed;
                case TimeGap::none: break;
            }
        }
    }
    return decode_coded_frame(info, frame_from_reader);
}

}  // namespace

Status decode_coded_frame(mpegInInfo& info, CodedFrameSource source) {
    AudioState& audio = audio_of(info);
    AudioDecoding& decoding = audio.decoding;
    bufstream* decoder = decoding.audio_decoder.get();
    if (!decoder) return kFailed;
    const size_t frame_bytes = size_t{info.bytes_per_sample_frame} * std::max(info.samples_per_frame, 1);
    // Room for a frame of twice the usual length, which an AAC frame with SBR may have.
    const std::span<uint8_t> room = audio.sample_buffer.prepare(info.context->host, 2 * frame_bytes);
    if (room.empty()) return kFailed;
    for (int attempt = 0; attempt < kMostSilentFrames; ++attempt) {
        decoding.output =
            audio_output_block{.buffer = room.data(), .size = static_cast<uint32_t>(room.size())};
        exchange_record(*decoder, DECODER_SET_OUTPUT, decoding.output);
        ByteSpan frame;
        int64_t pts = kNoTime;
        const Status fetched = source(info, frame, pts);
        if (fetched == kFailed) return kFailed;
        if (fetched == kEnd) {
            push_end_of_input(*decoder);
        } else {
            push_until_refused(*decoder, frame);
        }
        const uint32_t status = send_code(*decoder, DECODER_STATUS);
        if (status & AUDIO_DECODER_FAILED) {
            audio_reader_of(info).error = true;
            return info.context->host.fail("The audio decoder failed");
        }
        const uint32_t written = (status & DECODER_OUTPUT_READY) ? decoding.output.size : 0;
        if (written > 0) {
            const double time = fetched == kOk && pts >= 0 ? static_cast<double>(pts) : kNoTime;
            audio.sample_buffer.publish(written - written % info.bytes_per_sample_frame, time);
            return kOk;
        }
        if (fetched == kEnd) return kEnd;
    }
    return info.context->host.fail("Audio frame not accepted by decoder");
}

TimeGap publish_gap_silence(mpegInInfo& info, double& clock, int64_t pts) {
    const mpegInContext& context = *info.context;
    AudioState& audio = audio_of(info);
    if (context.options.index_mode || clock < 0 || pts < 0 || audio.stream.ticks_per_sample <= 0)
        return TimeGap::none;
    const double gap = double(pts) - clock;
    if (std::abs(gap) > kLargestTimeStep) {
        context.host.fail("Discontinuous audio timecode, must use index mode");
        return TimeGap::too_long;
    }
    if (gap < audio.stream.ticks_per_audio_frame) return TimeGap::none;
    const int64_t samples = rounded(gap / audio.stream.ticks_per_sample);
    const size_t bytes = size_t(samples) * info.bytes_per_sample_frame;
    const std::span<uint8_t> room = audio.sample_buffer.prepare(context.host, bytes);
    if (room.size() < bytes) return TimeGap::no_memory;
    std::memset(room.data(), 0, bytes);
    audio.sample_buffer.publish(bytes, clock);
    clock = double(pts);
    info.gap_silence_flag = 1;
    return TimeGap::silence;
}

void restart_audio_decoder(mpegInInfo& info) {
    bufstream* decoder = audio_of(info).decoding.audio_decoder.get();
    if (!decoder) return;
    // AAC keeps the output settings that its frame parser was started with.
    if (!is_aac(info.audio_type)) send_code(*decoder, DECODER_RESET);
    send_code(*decoder, DECODER_RESTART);
}

namespace {

int32_t decode_next_audio_samples_dec(mpegInInfo& info, uint8_t* destination, int32_t count) {
    if (audio_of(info).decoding.audio_decode_off) return 0;
    return deliver_samples(info, decode_audio_frame, destination, count);
}

int32_t decode_first_audio_frame_dec(mpegInInfo& info, uint8_t* destination, int32_t offset, int32_t count) {
    AudioState& audio = audio_of(info);
    if (audio.decoding.audio_decode_off) return 0;
    restart_audio_decoder(info);
    audio.sample_buffer.clear();
    audio.decoding.frame_clock = kNoTime;
    audio.decoding.frame_held = false;
    info.first_sample_pts = kNoTime;
    // Frame by frame, so that every frame is decoded as reading in order decodes it.
    if (!discard_samples(info, decode_audio_frame, offset)) return kSamplesFailed;
    if (count < 1 || !destination) return 0;
    return decode_next_audio_samples_dec(info, destination, count);
}

}  // namespace

Status set_audio_functions_decoder(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_samples = decode_next_audio_samples_dec;
    functions.decode_first_audio_frame = decode_first_audio_frame_dec;
    return kOk;
}

}  // namespace trovix
