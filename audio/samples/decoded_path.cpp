// Compressed audio through the audio decoder module: coded frames in, one frame of samples at a time out.
#include <trovix/module/audio_decoder.h>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/audio_frames.h"
#include "audio/samples/decoded_path.h"
#include "core/stream/bufstream_handle.h"

namespace trovix {
namespace {

/// Frames that the decoder may take without giving samples before it is taken for one that is stuck.
constexpr int kMostSilentFrames = 8;

Status frame_from_reader(mpegInInfo& info, ByteSpan& frame, int64_t& pts) {
    CodedFrame& coded = audio_of(info).decoding.frame;
    const Status fetched = get_next_audio_frame_mp2(info, coded);
    frame = coded.bytes();
    pts = coded.pts;
    return fetched;
}

Status decode_audio_frame(mpegInInfo& info) { return decode_coded_frame(info, frame_from_reader); }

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
