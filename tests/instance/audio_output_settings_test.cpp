// How a decoder's changed output settings reach the record's audio format.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <array>
#include <cstring>
#include <string>

#include "importer/exports/private_context.h"
#include "instance/context/context.h"

namespace trovix {
namespace {

// Feeds hand-built request blocks to follow_audio_output_change and checks the audio format fields
// it leaves in the info record. The fixture builds a record with a known starting format, and its
// error callback writes to the two globals here, so each test can tell a reported rejection from a
// silent no-op.
int g_errors = 0;
std::string g_last_error;

// Keeps the raw format string and ignores the variadic arguments, so expected messages are
// compared unexpanded.
int count_error(void*, const char* format, ...) {
    ++g_errors;
    g_last_error = format;
    return 0;
}

struct DolbyCase {
    const char* name;
    bool is_ddp;
    bool has_new_entry;
    uint32_t size;
    std::array<uint8_t, 10> head;  ///< The first bytes of the settings block.
    uint32_t result;
    const char* message;
    // Expected values after the call; a rejected block must leave the starting 2 channels and 16
    // bits.
    uint32_t channels, bits;
    bool is_float;
};

class AudioOutputSettings : public testing::Test {
protected:
    void SetUp() override { make_instance(); }
    void TearDown() override { mpegInFree(info_); }

    // Can be called repeatedly, because it frees the previous instance first. The error state is
    // cleared after creation, so only errors from the call under test are counted.
    void make_instance() {
        mpegInFree(info_);
        callback_record callbacks{};
        callbacks.err_printf = count_error;
        info_ = mpegInCreate(&callbacks, nullptr);
        ASSERT_NE(info_, nullptr);
        g_errors = 0;
        g_last_error.clear();
        // A 5.1 AC-3 stream decoded to stereo 16-bit so far.
        info_->audio_type = AUDIO_AC3;
        info_->ac3_bsid = 8;
        // Mode 7 is five full-range channels; with the LFE channel below, the stream has 6, which
        // differs from the 2 currently output.
        info_->ac3_acmod = 7;
        info_->ac3_lfeon = 1;
        info_->channels = 2;
        info_->stereo = 1;
        info_->bits_per_sample = 16;
    }

    mpegInInfo* info_ = nullptr;
};

TEST_F(AudioOutputSettings, DolbySettingsByBlockSizeAndLoadedDecoder) {
    // The block size picks the layout. In the 445-byte rows the fifth byte gives the channel
    // count, 4 in the first row, but a second byte of 1 overrides it: the next row asks for 2 and
    // gets the stream's 6.
    const DolbyCase cases[] = {
        {"dd mode float, four channels", false, false, 445, {2, 0, 0, 0, 4}, 0, nullptr, 4, 32, true},
        {"dd keeps the stream's 5.1", false, false, 445, {4, 1, 0, 0, 2}, 0, nullptr, 6, 24, false},
        {"dd block while ddp is loaded",
         true,
         false,
         445,
         {0, 0, 0, 0, 2},
         1,
         "Invalid DD decoder settings, DD+ decoder is loaded",
         2,
         16,
         false},
        {"old ddp block", true, false, 1024, {5, 0, 0, 0, 8}, 0, nullptr, 8, 32, false},
        {"old ddp block to the new entry",
         true,
         true,
         1024,
         {5, 0, 0, 0, 8},
         1,
         "Invalid DDP decoder settings size",
         2,
         16,
         false},
        {"new ddp block", true, true, 673, {3, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, nullptr, 1, 64, true},
        {"new ddp block keeps channels",
         true,
         true,
         673,
         {9, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0,
         nullptr,
         6,
         16,
         false},
        {"unknown size", false, false, 100, {}, 1, "Invalid DDP decoder settings size", 2, 16, false},
    };
    for (const DolbyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from the same format, so changes made by one row cannot hide a failure
        // in the next.
        make_instance();
        info_->context->components.dolby.is_ddp = c.is_ddp;
        info_->context->components.dolby.has_new_entry = c.has_new_entry;
        // As large as the biggest size in the table, so every c.size stays inside the buffer;
        // bytes after the first ten are zero.
        std::array<uint8_t, 1024> block{};
        std::memcpy(block.data(), c.head.data(), c.head.size());
        EXPECT_EQ(follow_audio_output_change(*info_, DECODER_SET_SETTINGS, block.data(), c.size), c.result);
        EXPECT_EQ(g_errors, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(g_last_error, c.message);
        }
        EXPECT_EQ(info_->channels, c.channels);
        EXPECT_EQ(info_->bits_per_sample, c.bits);
        EXPECT_EQ(info_->float_samples, c.is_float ? 1u : 0u);
        // The flag means more than one channel, so it is 1 for 6 channels too.
        EXPECT_EQ(info_->stereo, c.channels > 1 ? 1u : 0u);
        if (c.result == 0) {
            // Four channels of 32 bits, for example, give 32 / 8 * 4 = 16 bytes.
            EXPECT_EQ(info_->bytes_per_sample_frame, c.bits / 8 * c.channels);
        }
    }
}

TEST_F(AudioOutputSettings, AacOutputRequest) {
    info_->audio_type = AUDIO_AAC_MPEG4;
    std::array<uint8_t, 128> request{};
    // Two of these share the value 6 but go to different offsets: the channel count at 64, the
    // sample format at 68.
    const uint32_t six = 6, float_format = 6, unknown = 3;
    std::memcpy(&request[64], &six, 4);
    std::memcpy(&request[68], &float_format, 4);
    EXPECT_EQ(follow_audio_output_change(*info_, DECODER_INIT_FRAME_PARSER, request.data(), 128), 0u);
    EXPECT_EQ(info_->channels, 6u);
    EXPECT_EQ(info_->bits_per_sample, 32u);
    EXPECT_EQ(info_->float_samples, 1u);
    EXPECT_EQ(info_->bytes_per_sample_frame, 24u);

    std::memcpy(&request[64], &unknown, 4);  // not a count the decoder offers: kept
    EXPECT_EQ(follow_audio_output_change(*info_, DECODER_INIT_FRAME_PARSER, request.data(), 128), 0u);
    EXPECT_EQ(info_->channels, 6u);
    // Another size, or another request, changes nothing.
    std::memcpy(&request[64], &six, 4);
    // The request still asks for 6, so going back to 2 makes a wrongly applied request visible.
    info_->channels = 2;
    EXPECT_EQ(follow_audio_output_change(*info_, DECODER_INIT_FRAME_PARSER, request.data(), 64), 0u);
    EXPECT_EQ(follow_audio_output_change(*info_, DECODER_SET_SETTINGS, request.data(), 128), 0u);
    EXPECT_EQ(info_->channels, 2u);
    EXPECT_EQ(g_errors, 0);
}

}  // namespace
}  // namespace trovix
