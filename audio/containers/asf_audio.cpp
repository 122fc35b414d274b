// WMA audio of ASF files: described by the stream's wave format, measured by the stream's duration, decoded
// object by object, and positioned by time.
#include <trovix/module/audio_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/samples/sample_buffer.h"
#include "instance/context/stream_tables.h"
#include "parsers/wma/frame_length.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

constexpr uint32_t kOutputBits = 16;
/// The coded bytes of the stream's start that the record keeps in its header bytes.
constexpr size_t kWmaHeaderBytes = 32;
/// Frames that the decoder may take without giving samples before it is taken for one that is stuck.
constexpr int kMostSilentObjects = 16;

/// The samples of a frame: those of WMA 1 and 2 by version and rate, the largest for the other versions.
uint32_t wma_frame_samples(const asf_audio_format& wave, uint32_t stream_type) {
    if (stream_type != STREAM_WMA) return 4096;
    return SPL_WMA::frame_samples(wave.sample_rate, wave.format_tag);
}

/// Gives the decoder the rest of the current object, or the next one, until it has samples.
Status decode_wma_object(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    AudioDecoding& decoding = audio.decoding;
    bufstream* decoder = decoding.audio_decoder.get();
    if (!decoder) return kFailed;
    const size_t frame_bytes = size_t{info.bytes_per_sample_frame} * info.samples_per_frame;
    const std::span<uint8_t> room = audio.sample_buffer.prepare(info.context->host, 2 * frame_bytes);
    if (room.empty()) return kFailed;
    stream_reader& reader = audio_reader_of(info);
    for (int attempt = 0; attempt < kMostSilentObjects; ++attempt) {
        decoding.output =
            audio_output_block{.buffer = room.data(), .size = static_cast<uint32_t>(room.size())};
        exchange_record(*decoder, DECODER_SET_OUTPUT, decoding.output);
        bool ended = false;
        if (decoding.unpushed.empty()) {
            const ByteSpan object = reader.refill_stream_buffer();
            if (object.empty()) {
                if (reader.error) return kFailed;
                ended = true;
                push_end_of_input(*decoder);
            } else {
                CodedFrame& coded = decoding.frame;
                if (!coded.buffer.grow(info.context->host, object.size())) return kFailed;
                std::memcpy(coded.buffer.data(), object.data(), object.size());
                coded.size = static_cast<uint32_t>(object.size());
                coded.pts = reader.packet().time;
                reader.advance_video_pointer(object.size());
                decoding.unpushed = coded.bytes();
            }
        }
        decoding.unpushed = decoding.unpushed.subspan(push_until_refused(*decoder, decoding.unpushed));
        const uint32_t status = send_code(*decoder, DECODER_STATUS);
        const uint32_t written = (status & DECODER_OUTPUT_READY) ? decoding.output.size : 0;
        if (written > 0) {
            audio.sample_buffer.publish(written - written % info.bytes_per_sample_frame, kNoTime);
            return kOk;
        }
        if (ended) return kEnd;
    }
    return info.context->host.fail("Audio frame not accepted by decoder");
}

/// The samples that the decoder gives for a stream of the given duration, that of the coded frames.
int64_t decoded_length(double seconds, const mpegInInfo& info, uint32_t stream_type) {
    const double samples = seconds * info.sample_rate;
    if (stream_type != STREAM_WMA || info.samples_per_frame <= 0) return static_cast<int64_t>(samples);
    return SPL_WMA::decoded_samples(samples, info.samples_per_frame);
}

bool is_wma_version1(mpegInInfo& info) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::wma);
    if (!entry || entry->config_bytes().size() < sizeof(asf_audio_format)) return false;
    asf_audio_format wave{};
    std::memcpy(&wave, entry->config_bytes().data(), sizeof wave);
    return entry->stream_type == STREAM_WMA && wave.format_tag == SPL_WMA::kVersion1Tag;
}

int32_t next_wma_samples(mpegInInfo& info, uint8_t* destination, int32_t count) {
    return deliver_samples(info, decode_wma_object, destination, count);
}

/// From where the reader stands: drops `offset` samples and delivers `count`.
int32_t first_wma_samples(mpegInInfo& info, uint8_t* destination, int32_t offset, int32_t count) {
    AudioState& audio = audio_of(info);
    if (bufstream* decoder = audio.decoding.audio_decoder.get()) send_code(*decoder, DECODER_RESTART);
    audio.decoding.unpushed = {};
    audio.sample_buffer.clear();
    info.first_sample_pts = kNoTime;
    if (!discard_samples(info, decode_wma_object, offset)) return kSamplesFailed;
    if (count < 1 || !destination) return 0;
    return next_wma_samples(info, destination, count);
}

}  // namespace

Status init_audio_asf_wma(mpegInInfo& info) {
    const stream_table_entry* entry = selected_entry(info, StreamKind::wma);
    if (!entry || entry->config_bytes().size() < sizeof(asf_audio_format)) return kFailed;
    asf_audio_format wave{};
    std::memcpy(&wave, entry->config_bytes().data(), sizeof wave);
    if (wave.channels == 0 || wave.sample_rate == 0) return host_of(info).fail("Unsupported audio");
    info.audio_type = AUDIO_WMA;
    info.sample_rate = wave.sample_rate;
    info.channels = wave.channels;
    info.stereo = wave.channels > 1 ? 1 : 0;
    info.bits_per_sample = kOutputBits;
    info.float_samples = 0;
    info.bytes_per_sample_frame = wave.channels * (kOutputBits / 8);
    info.samples_per_frame = wma_frame_samples(wave, entry->stream_type);
    info.max_audio_frame_bytes = wave.block_align;
    info.audio_bit_rate = wave.bytes_per_second * 8 / 1000;
    info.audio_layer = AUDIO_WMA;
    // The record shows the stream's first coded bytes, as it does the first header of the formats that have
    // one.
    stream_reader& reader = audio_reader_of(info);
    if (reader.seek_stream_reader(0)) {
        const ByteSpan first = reader.peek(kWmaHeaderBytes);
        info.audio_header_size = static_cast<uint32_t>(first.size());
        std::copy_n(first.begin(), first.size(), info.audio_header_bytes);
    }
    AudioDescription& stream = audio_of(info).stream;
    stream.stream_channels = wave.channels;
    stream.ticks_per_sample = static_cast<double>(kTicksPerSecond) / wave.sample_rate;
    stream.ticks_per_audio_frame = stream.ticks_per_sample * info.samples_per_frame;
    return kOk;
}

Status set_audio_functions_asf_wma(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_samples = next_wma_samples;
    functions.decode_first_audio_frame = first_wma_samples;
    return kOk;
}

Status init_audio_range_asf(mpegInInfo& info) {
    stream_reader& reader = audio_reader_of(info);
    if (!reader.seek_stream_reader(0)) return kFailed;
    const stream_table_entry* entry = selected_entry(info, StreamKind::wma);
    const double seconds = entry ? entry->duration : 0;
    const AudioDescription& stream = audio_of(info).stream;
    const auto total = decoded_length(seconds, info, entry ? entry->stream_type : 0);
    set_total_samples(info, total);
    // Where an object is found again is the time of its first sample, counted in samples by the demuxer; its
    // own time stamp is rounded to the millisecond.
    info.audio_start_time = std::max<int64_t>(reader.packet_position(), 0);
    info.audio_end_time =
        info.audio_start_time + static_cast<int64_t>(static_cast<double>(total) * stream.ticks_per_sample);
    audio_of(info).decoding.unpushed = {};
    return kOk;
}

int32_t seek_audio_sample_asf(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    stream_reader& reader = audio_reader_of(info);
    const AudioDescription& stream = audio_of(info).stream;
    reader.error = false;
    if (is_wma_version1(info)) {
        // WMA version 1 fills bands with noise from a generator that runs on from the stream's first frame,
        // and no frame tells its state: only a decode from the start gives what reading in order gives.
        if (!reader.seek_stream_reader(info.audio_start_time)) return kSamplesFailed;
        info.current_sample = sample;
        const int32_t offset = static_cast<int32_t>(std::min<int64_t>(sample, INT32_MAX));
        return info.context->functions.decode_first_audio_frame(info, destination, offset, count);
    }
    const auto target =
        info.audio_start_time + static_cast<int64_t>(static_cast<double>(sample) * stream.ticks_per_sample);
    // The object that holds the sample; the decoder starts afresh with the one before it, whose samples are
    // dropped, so that the frames of the sample's object come out as reading in order gives them.
    if (!reader.seek_stream_reader(target)) return kSamplesFailed;
    int64_t found = reader.packet_position();
    if (found > target) return kSamplesFailed;
    if (found > info.audio_start_time) {
        const int64_t object = found;
        if (!reader.seek_stream_reader(std::max<int64_t>(object - 1, 0))) return kSamplesFailed;
        found = reader.packet_position();
        if (found > object) return kSamplesFailed;
    }
    info.current_sample = sample;
    const auto offset =
        static_cast<int32_t>(std::floor(double(target - found) / stream.ticks_per_sample + 0.5));
    return info.context->functions.decode_first_audio_frame(info, destination, offset, count);
}

}  // namespace trovix
