/*
 * Loads a decoder module with dlopen, feeds it coded audio through its bufstream entry points and
 * compares the samples with a reference. Packets and stream parameters come from libavformat;
 * wma_format_of turns the parameters into the record that configures a WMA decoder. A decoder is
 * configured first, then given data by decode, and drain comes last because it signals the end of
 * input. The module must outlive its decoders, whose code lives in the loaded library. Loading and
 * demuxing failures throw, while decode reports problems as test expectations.
 */
#include "tests/modules_audio/audio_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

namespace trovix::test {

AudioDecoder::~AudioDecoder() {
    // A moved-from decoder holds null and has nothing to release.
    if (!stream_) return;
    stream_->release(stream_, 0);
    stream_->destroy(stream_);
}

// The module answers with the address of its own record, so the data passed is a pointer and its
// size that of a pointer. The record is copied out, which keeps the result independent of later
// decoding.
std::optional<audio_frame_info> AudioDecoder::frame_info() const {
    const void* pointer = nullptr;
    if (command(DECODER_FRAME_INFO, 0, &pointer, sizeof pointer) != 0 || !pointer) return std::nullopt;
    return *static_cast<const audio_frame_info*>(pointer);
}

bool AudioDecoder::set_up(const Bytes& configuration, std::optional<audio_stream_layout> layout,
                          const Bytes& record) const {
    if (command(DECODER_SET_OPTIONS) != 0 || command(AUDIO_DECODER_BEGIN_CONFIGURATION) != 0) return false;
    // An empty configuration is skipped, because a copy of zero bytes is how end_input signals the
    // end. A partly accepted one counts as failure.
    if (!configuration.empty() && copy(configuration.data(), configuration.size()) != configuration.size())
        return false;
    if (layout && send(AUDIO_DECODER_SET_STREAM, *layout) != 0) return false;
    return command(DECODER_INIT_FRAME_PARSER, 0,
                   record.empty() ? nullptr : const_cast<uint8_t*>(record.data()),
                   static_cast<uint32_t>(record.size())) == 0;
}

Bytes AudioDecoder::decode(const uint8_t* bytes, size_t count, size_t output_bytes) const {
    Bytes out, buffer(output_bytes);
    size_t at = 0;
    for (int refusals = 0; refusals < 5;) {
        // size goes in as the capacity and is read back below as the number of bytes written. The
        // block is renewed each round to restore the full capacity, and it must live until the
        // status has been asked.
        audio_output_block block{.buffer = buffer.data(), .size = static_cast<uint32_t>(buffer.size())};
        EXPECT_EQ(send(DECODER_SET_OUTPUT, block), 0u);
        // Once all input is taken the loop only polls; a copy of zero bytes here would end the
        // input.
        const uint32_t taken = at < count ? copy(bytes + at, count - at) : 0;
        at += taken;
        const uint32_t status = command(DECODER_STATUS);
        EXPECT_EQ(status & AUDIO_DECODER_FAILED, 0u);
        if (status & DECODER_OUTPUT_READY) {
            EXPECT_GT(block.size, 0u);
            out.insert(out.end(), buffer.begin(), buffer.begin() + block.size);
            refusals = 0;
            // One push can yield several outputs, so the loop polls again even when no input is
            // left. It ends normally only on a round without output.
            continue;
        }
        EXPECT_EQ(block.size, 0u) << "nothing written without output ready";
        if (at == count) break;
        // Counts rounds that neither take input nor give output while bytes remain. Output resets
        // the count; five such rounds end the loop, and the check below then fails instead of the
        // test hanging.
        if (taken == 0) ++refusals;
    }
    EXPECT_EQ(at, count) << "the decoder takes every byte offered";
    return out;
}

Bytes AudioDecoder::drain() const {
    end_input();
    // With no bytes to offer, decode just collects output until the status shows none ready.
    return decode(nullptr, 0);
}

AudioModule::AudioModule(const std::string& base, const char* create, const char* getter) {
    const std::string path = std::string(TROVIX_BIN_DIR) + "/qv_" + base + ".so";
    // RTLD_NOW makes unresolved functions fail here and not in the middle of decoding; RTLD_LOCAL
    // keeps one module's symbols from resolving another's.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    create_ = reinterpret_cast<create_decoder_fn>(dlsym(handle_, create));
    getter_ = reinterpret_cast<api_ext_getter_fn>(dlsym(handle_, getter));
    if (!create_ || !getter_) throw std::runtime_error(path + " lacks " + create + " or " + getter);
}

AudioModule::~AudioModule() { dlclose(handle_); }

AudioDecoder AudioModule::create() const {
    bufstream* stream = create_(nullptr, 0, nullptr);
    if (!stream) throw std::runtime_error("the module made no decoder");
    return AudioDecoder(stream);
}

std::string AudioModule::version() const {
    // The getter hands out functions by identifier; the one for queries then writes the version
    // into text. Either step failing gives an empty string.
    const auto query = reinterpret_cast<api_query_fn>(getter_(API_EXT_QUERY));
    if (!query) return {};
    char text[API_ANSWER_BYTES] = {};
    if (query(API_QUERY_VERSION, text) != 0) return {};
    return text;
}

DemuxedAudio demux_audio(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("libavformat cannot open " + path);
    DemuxedAudio audio;
    // A failed probe gives -1 as a missing audio stream does. Both skip the reading, still close
    // the file and end in the exception about missing packets.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                          : -1;
    if (index >= 0) {
        const AVCodecParameters& parameters = *format->streams[index]->codecpar;
        audio.codec_tag = parameters.codec_tag;
        audio.channels = static_cast<uint32_t>(parameters.ch_layout.nb_channels);
        audio.sample_rate = static_cast<uint32_t>(parameters.sample_rate);
        audio.block_align = static_cast<uint32_t>(parameters.block_align);
        audio.bits_per_coded_sample = static_cast<uint32_t>(parameters.bits_per_coded_sample);
        audio.bit_rate = parameters.bit_rate;
        audio.extradata.assign(parameters.extradata, parameters.extradata + parameters.extradata_size);
        AVPacket* packet = av_packet_alloc();
        while (packet && av_read_frame(format, packet) >= 0) {
            // The bytes are copied because the unref below gives up the packet's data. Packets of
            // other streams are dropped.
            if (packet->stream_index == index)
                audio.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    if (audio.packets.empty()) throw std::runtime_error("no audio packets in " + path);
    return audio;
}

audio_wma_format wma_format_of(const DemuxedAudio& stream) {
    audio_wma_format record{};
    asf_audio_format& format = record.format;
    format.format_tag = static_cast<uint16_t>(stream.codec_tag);
    format.channels = static_cast<uint16_t>(stream.channels);
    format.sample_rate = stream.sample_rate;
    // From bits to bytes: 128000 bits per second become 16000.
    format.bytes_per_second = static_cast<uint32_t>(stream.bit_rate / 8);
    format.block_align = static_cast<uint16_t>(stream.block_align);
    format.bits_per_sample = static_cast<uint16_t>(stream.bits_per_coded_sample);
    // Limited to the room in codec_data; the same clamped size bounds the copy below, so the
    // record never claims more bytes than it holds.
    format.codec_data_size =
        static_cast<uint16_t>(std::min(stream.extradata.size(), sizeof format.codec_data));
    std::memcpy(format.codec_data, stream.extradata.data(), format.codec_data_size);
    return record;
}

testing::AssertionResult matches_with_silence(const std::vector<Bytes>& frames, const Bytes& reference,
                                              size_t* silent_frames) {
    size_t at = 0, silent = 0;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        const Bytes& samples = frames[frame];
        // The size test comes first, so that equal never reads past the reference. Silence that
        // the reference also contains counts as a match, not as an extra frame. With a reference A
        // B of 4608 bytes each, the frames A, zeros, B end at byte 9216 with one silent frame.
        if (samples.size() <= reference.size() - at &&
            std::equal(samples.begin(), samples.end(), reference.begin() + static_cast<ptrdiff_t>(at))) {
            at += samples.size();
        } else if (std::all_of(samples.begin(), samples.end(), [](uint8_t byte) { return byte == 0; })) {
            ++silent;
        } else {
            return testing::AssertionFailure()
                   << "frame " << frame << " is neither ffmpeg's samples at byte " << at << " nor silence";
        }
    }
    if (silent_frames) *silent_frames = silent;
    // Frames that ran out before the reference did are a failure too.
    if (at != reference.size())
        return testing::AssertionFailure() << "ffmpeg gives " << reference.size() - at << " bytes more";
    return testing::AssertionSuccess();
}

int largest_difference(const Bytes& a, const Bytes& b) {
    int largest = 0;
    // Compares up to the end of the shorter stream and ignores an odd last byte.
    for (size_t at = 0; at + 1 < std::min(a.size(), b.size()); at += 2) {
        // Little-endian, low byte first. The cast restores the sign: FF FF is 65535 as an int but
        // -1 as a sample, so against 01 00 the difference is 2.
        const auto left = static_cast<int16_t>(a[at] | a[at + 1] << 8);
        const auto right = static_cast<int16_t>(b[at] | b[at + 1] << 8);
        largest = std::max(largest, std::abs(left - right));
    }
    return largest;
}

}  // namespace trovix::test
