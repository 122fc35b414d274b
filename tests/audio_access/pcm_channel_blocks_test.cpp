// AES3 frames (SMPTE 382M) whose channels a demuxer hands over as blocks of their own, channel 0 first: the
// samples come out interleaved, sample i of channel c at sample frame i, channel c, in the byte order of the
// container; read in order, sought into the middle of a frame, and refused where a frame's blocks are not of
// its channels in turn.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "audio/audio_state.h"
#include "audio/pcm/pcm_access.h"
#include "instance/context/context.h"
#include "tests/support/media.h"
#include "tests/support/scripted_demuxer.h"

namespace trovix {
namespace {

using test::Bytes;

constexpr uint32_t kRate = 48000;

/// The texts of the failures that the importer tells.
struct ErrorHost {
    ErrorHost() {
        callbacks.app = this;
        callbacks.err_printf = keep_error;
    }
    static int keep_error(void* app, const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<ErrorHost*>(app)->errors.emplace_back(text);
        return 0;
    }
    callback_record callbacks{};
    std::vector<std::string> errors;
};

/// The value of sample `sample` of channel `channel` in frame `frame`, one that no other sample has.
uint32_t value_of(uint32_t frame, uint32_t channel, uint32_t sample) {
    return 0x10000 * (frame + 1) + 0x100 * (channel + 1) + sample;
}

void put_little_endian(Bytes& bytes, uint32_t value, uint32_t sample_bytes) {
    for (uint32_t i = 0; i < sample_bytes; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct BlockCase {
    const char* name;
    uint32_t channels;
    uint32_t bits;
    std::vector<uint32_t> frame_samples;  ///< Samples of each channel in each frame.
};

class Aes3ChannelBlocks : public testing::TestWithParam<BlockCase> {
protected:
    Aes3ChannelBlocks() {
        info_.context = &context_;
        context_.demuxer = demuxer_;
        context_.audio = &audio_;
    }

    uint32_t sample_bytes() const { return GetParam().bits / 8; }

    /// One packet a block, each frame at a position and time of its own, and what the layout of the blocks
    /// gives for the whole stream.
    void add_frames(const std::vector<uint32_t>& channel_order) {
        const BlockCase& c = GetParam();
        int64_t position = 0;
        uint32_t first_sample = 0;
        for (uint32_t frame = 0; frame < c.frame_samples.size(); ++frame) {
            const uint32_t samples = c.frame_samples[frame];
            for (const uint32_t channel : channel_order) {
                Bytes block;
                for (uint32_t i = 0; i < samples; ++i)
                    put_little_endian(block, value_of(frame, channel, i), sample_bytes());
                const auto size = static_cast<int64_t>(block.size());
                demuxer_->add(
                    std::move(block), position,
                    channel == channel_order.front() ? int64_t{first_sample} * 27'000'000 / kRate : kNoTime);
                demuxer_->last().flags |= PACKET_CHANNEL_BLOCK;
                demuxer_->last().extra = channel;
                position += size;
            }
            for (uint32_t i = 0; i < samples; ++i) {
                for (uint32_t channel = 0; channel < c.channels; ++channel)
                    put_little_endian(expected_, value_of(frame, channel, i), sample_bytes());
            }
            first_sample += samples;
        }
        total_samples_ = first_sample;
        context_.source.first_data_byte = 0;
        context_.source.last_data_byte = position;
        context_.source.file_data_length = position;
    }

    Status open() {
        info_.audio_type = AUDIO_AES3_382M;
        info_.channels = GetParam().channels;
        info_.bits_per_sample = GetParam().bits;
        info_.sample_rate = kRate;
        audio_.stream.ticks_per_sample = 27'000'000.0 / kRate;
        audio_.stream.ticks_per_audio_frame = audio_.stream.ticks_per_sample;
        if (context_.readers.audio.open_stream_reader(info_, {}) != kOk) return kFailed;
        if (set_audio_functions_pcm(info_) != kOk) return kFailed;
        if (scan_audio_range_aes3(info_) != kOk) return kFailed;
        // As the open does, from the first sample.
        return seek_aes3_sample(info_, nullptr, 0, 0) == 0 ? kOk : kFailed;
    }

    Bytes read(int32_t count) {
        Bytes out(size_t(count) * info_.bytes_per_sample_frame);
        const int32_t got = context_.functions.get_next_audio_samples(info_, out.data(), count);
        if (got != count) return {};
        return out;
    }

    Bytes expected(uint32_t first, uint32_t count) const {
        const size_t frame = size_t{GetParam().channels} * sample_bytes();
        return Bytes(expected_.begin() + int64_t(first * frame),
                     expected_.begin() + int64_t((first + count) * frame));
    }

    ErrorHost host_;
    mpegInInfo info_{};
    mpegInContext context_{.host = Host(&host_.callbacks)};
    AudioState audio_;
    std::shared_ptr<test::ScriptedDemuxer> demuxer_ = std::make_shared<test::ScriptedDemuxer>();
    Bytes expected_;
    uint32_t total_samples_ = 0;
};

TEST_P(Aes3ChannelBlocks, ComeOutInterleavedInOrderAndSought) {
    std::vector<uint32_t> in_turn(GetParam().channels);
    for (uint32_t channel = 0; channel < in_turn.size(); ++channel) in_turn[channel] = channel;
    add_frames(in_turn);
    ASSERT_EQ(open(), kOk) << testing::PrintToString(host_.errors);
    EXPECT_EQ(info_.total_samples, total_samples_);
    EXPECT_EQ(info_.bytes_per_sample_frame, GetParam().channels * sample_bytes());

    // In order, in requests that end inside frames and span them.
    Bytes in_order;
    for (uint32_t at = 0; at < total_samples_; at += 3) {
        const auto count = static_cast<int32_t>(std::min<uint32_t>(3, total_samples_ - at));
        const Bytes got = read(count);
        ASSERT_FALSE(got.empty()) << "at " << at;
        in_order.insert(in_order.end(), got.begin(), got.end());
    }
    EXPECT_EQ(in_order, expected_);

    // Sought to each sample, into the middle of a frame too.
    for (uint32_t sample = 0; sample + 2 <= total_samples_; sample += 1) {
        Bytes got(2 * size_t{info_.bytes_per_sample_frame});
        ASSERT_EQ(seek_aes3_sample(info_, got.data(), sample, 2), 2) << "sample " << sample;
        EXPECT_EQ(got, expected(sample, 2)) << "sample " << sample;
    }
    EXPECT_TRUE(host_.errors.empty()) << testing::PrintToString(host_.errors);
}

TEST_P(Aes3ChannelBlocks, AFrameWithoutTheBlockOfAChannelIsAnError) {
    // Channel 0's block again where channel 1's belongs.
    std::vector<uint32_t> repeated(GetParam().channels);
    for (uint32_t channel = 0; channel < repeated.size(); ++channel) repeated[channel] = channel;
    repeated[1] = 0;
    add_frames(repeated);
    ASSERT_EQ(open(), kOk) << testing::PrintToString(host_.errors);
    Bytes out(size_t{info_.bytes_per_sample_frame});
    EXPECT_EQ(context_.functions.get_next_audio_samples(info_, out.data(), 1), -1);
    ASSERT_FALSE(host_.errors.empty());
    EXPECT_EQ(host_.errors.back(), "The AES3 frame lacks the block of channel 1");
}

INSTANTIATE_TEST_SUITE_P(Layouts, Aes3ChannelBlocks,
                         testing::Values(BlockCase{"Stereo16", 2, 16, {5, 4, 5}},
                                         BlockCase{"Four24", 4, 24, {3, 3, 2, 3}},
                                         BlockCase{"Eight16", 8, 16, {4, 1, 4}}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix
