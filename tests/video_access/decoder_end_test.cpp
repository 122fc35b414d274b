// The end of the pictures in the codecs whose decoders reorder them, and in VC-1, over a scripted decoder: a
// decoder that takes the last coded picture and gives nothing for it, or that cannot write the picture it
// gave into the host's frame. The real modules answer every coded picture with one, so only a script can
// take these roads.
#include <gtest/gtest.h>

#include <algorithm>

#include "instance/context/context.h"
#include "tests/support/scripted_demuxer.h"
#include "tests/video_access/internal_instance.h"
#include "tests/video_access/scripted_video_decoder.h"
#include "video/decode/decode_codecs.h"
#include "video/decode/video_decoder.h"

namespace trovix::test {
namespace {

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kOldPicture = 200;
constexpr uint32_t kOut = DECODER_OUTPUT_READY;

using DecodeNext = Status (*)(mpegInInfo&, int32_t, bool);

struct ReorderingCodec {
    const char* name;
    VideoCodec codec;
    DecodeNext decode_next;
    uint32_t picture_status;  ///< What announces a picture that is ready for output.
};

const ReorderingCodec kReorderingCodecs[] = {
    {"Avc", VideoCodec::avc, decode_next_picture_h264, kOut | VIDEO_STATUS_TIME_READY},
    {"Hevc", VideoCodec::hevc, decode_next_picture_hevc,
     kOut | VIDEO_STATUS_PICTURE_VALID | VIDEO_STATUS_COMPLETE},
    {"Prores", VideoCodec::prores, decode_next_picture_prores,
     kOut | VIDEO_STATUS_PICTURE_VALID | VIDEO_STATUS_COMPLETE},
    {"Mpeg4", VideoCodec::mpeg4, decode_next_picture_mpeg4, kOut | VIDEO_STATUS_PICTURE_VALID},
};

/// An instance whose video reader gives one chunk of coded bytes, and whose decoder is scripted.
class ScriptedDecoding {
public:
    ScriptedDecoding(VideoCodec codec, bool host_frame) {
        mpegInInfo& info = instance_.info();
        info.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM;
        info.context->demuxer = demuxer_;
        info.width = kWidth;
        info.height = kHeight;
        info.output_fourcc = FOURCC_I420;
        instance_.video().format.codec = codec;
        demuxer_->add(Bytes(64, 0x55), 0, 0);
        demuxer_->last().flags |= PACKET_END;
        EXPECT_EQ(info.context->readers.video.open_stream_reader(info, {}), kOk);
        EXPECT_TRUE(info.context->readers.video.seek_stream_reader(0));
        instance_.video().decoder.stream.reset(decoder_.stream());
        if (host_frame) {
            frame_ = frame_desc{.width = kWidth, .height = kHeight, .fourcc = FOURCC_I420};
            frame_.planes[0] = memory_.data();
            frame_.planes[1] = memory_.data() + kWidth * kHeight;
            frame_.planes[2] = frame_.planes[1] + kWidth * kHeight / 4;
            frame_.strides[0] = kWidth;
            frame_.strides[1] = frame_.strides[2] = kWidth / 2;
            info.external_frame_desc = &frame_;
        } else {
            EXPECT_EQ(alloc_picture_buffers(info), kOk) << testing::PrintToString(instance_.errors());
        }
    }
    ~ScriptedDecoding() {
        // The decoder belongs to the test.
        (void)instance_.video().decoder.stream.release();
        instance_.info().context->readers.video.close_stream_reader();
    }

    mpegInInfo& info() { return instance_.info(); }
    VideoDecoder& decoder_state() { return instance_.video().decoder; }
    ScriptedVideoDecoder& decoder() { return decoder_; }

    /// What the host's frame shows: the luma of its first row, when all of it is that one value.
    int host_luma() const {
        const auto row = std::span(memory_).first(kWidth);
        return std::ranges::all_of(row, [&](uint8_t v) { return v == row[0]; }) ? row[0] : -1;
    }
    /// The same of the library's picture, as the host reads it through the record.
    int published_luma() {
        const uint8_t* row = info().planes[0];
        if (!row) return -1;
        return std::all_of(row, row + kWidth, [&](uint8_t v) { return v == row[0]; }) ? row[0] : -1;
    }
    /// The host's frame, or the library's published picture, holds the picture before the call.
    void show_old_picture() {
        std::ranges::fill(memory_, kOldPicture);
        if (info().external_frame_desc) return;
        PictureBuffers& buffers = instance_.video().buffers;
        std::fill_n(buffers.sets[buffers.display_set][0], kWidth * kHeight, kOldPicture);
        output_picture(info(), &buffers.sets[buffers.display_set]);
        ASSERT_EQ(published_luma(), kOldPicture);
    }
    int shown_luma() { return info().external_frame_desc ? host_luma() : published_luma(); }

private:
    BareInstance instance_;
    std::shared_ptr<ScriptedDemuxer> demuxer_ = std::make_shared<ScriptedDemuxer>();
    ScriptedVideoDecoder decoder_;
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(kWidth * kHeight * 3 / 2, 0);
    frame_desc frame_{};
};

struct EndCase {
    ReorderingCodec codec;
    bool host_frame;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.codec.name << (c.host_frame ? " into the host's frame" : " into the library's buffers");
}

std::string end_case_name(const testing::TestParamInfo<EndCase>& param) {
    return std::string(param.param.codec.name) +
           (param.param.host_frame ? "IntoTheHostsFrame" : "IntoTheLibrarys");
}

class ReorderedEnd : public testing::TestWithParam<EndCase> {};

// The decoder gave the picture of one frame and none for the next: that frame is black and marked as a
// substitute, and the video has ended, never the picture before shown as the frame's.
TEST_P(ReorderedEnd, AFrameWithoutAPictureIsBlackAndMarked) {
    const EndCase& c = GetParam();
    ScriptedDecoding decoding(c.codec.codec, c.host_frame);
    mpegInInfo& info = decoding.info();
    decoding.decoder().add({.status = c.codec.picture_status, .luma = 90});

    ASSERT_EQ(c.codec.decode_next(info, kAnyPicture, true), kOk);
    EXPECT_EQ(info.picture_substituted, 0u);
    EXPECT_FALSE(decoding.decoder_state().video_ended);
    if (c.host_frame) {
        EXPECT_EQ(decoding.host_luma(), 90) << "the picture that came out";
    }

    decoding.show_old_picture();
    ASSERT_EQ(c.codec.decode_next(info, kAnyPicture, true), kOk);
    EXPECT_TRUE(decoding.decoder_state().video_ended);
    EXPECT_EQ(info.picture_substituted, 1u) << "the frame has no picture of its own";
    EXPECT_EQ(decoding.shown_luma(), kBlackLuma) << "black, not the picture before";
    EXPECT_GE(decoding.decoder().ends_of_input, 1) << "the decoder was flushed first";
    if (c.host_frame) {
        EXPECT_EQ(decoding.decoder().substitutes, 1) << "the decoder is told of the substitute";
    }

    // The end is forgotten at the next decode call: a picture that comes then is the frame's own.
    decoding.decoder().add({.status = c.codec.picture_status, .luma = 70});
    ASSERT_EQ(c.codec.decode_next(info, kAnyPicture, true), kOk);
    EXPECT_FALSE(decoding.decoder_state().video_ended);
}

std::vector<EndCase> end_cases() {
    std::vector<EndCase> cases;
    for (const ReorderingCodec& codec : kReorderingCodecs) {
        cases.push_back({codec, true});
        cases.push_back({codec, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReorderedEnd, testing::ValuesIn(end_cases()), end_case_name);

// VC-1 into the host's frame: a picture that the decoder cannot write there, and a frame for which no picture
// comes, are black and marked.
TEST(Vc1End, APictureThatCannotBeCopiedAndAFrameWithoutOneAreBlackAndMarked) {
    ScriptedDecoding decoding(VideoCodec::vc1, true);
    mpegInInfo& info = decoding.info();
    decoding.decoder().add({.status = DECODER_OUTPUT_READY, .copy_result = 1});
    decoding.show_old_picture();
    ASSERT_EQ(decode_next_picture_vc1(info, kAnyPicture, true), kOk);
    EXPECT_EQ(info.picture_substituted, 1u) << "the copy failed";
    EXPECT_EQ(decoding.host_luma(), kBlackLuma);
    EXPECT_FALSE(decoding.decoder_state().video_ended);

    info.picture_substituted = 0;
    decoding.show_old_picture();
    ASSERT_EQ(decode_next_picture_vc1(info, kAnyPicture, true), kOk);
    EXPECT_TRUE(decoding.decoder_state().video_ended);
    EXPECT_EQ(info.picture_substituted, 1u) << "no picture came";
    EXPECT_EQ(decoding.host_luma(), kBlackLuma);
}

int decode_calls = 0;
Status counted_decode_vc1(mpegInInfo& info, int32_t wanted, bool deliver) {
    // A loop that never ends is stopped here, as a failure of its own.
    if (++decode_calls > 16) return kFailed;
    return decode_next_picture_vc1(info, wanted, deliver);
}

// Two pictures are asked for; the only one left is decode-only, and then the data ends: the request ends at
// the end, once, without decoding on. (VC-1 hands decode-only pictures to the loop; the decoders that
// reorder pass over them themselves.)
TEST(DecodeFrames, EndsWhenTheLastPicturesAreDecodeOnly) {
    ScriptedDecoding decoding(VideoCodec::vc1, true);
    mpegInInfo& info = decoding.info();
    info.context->functions.decode_next_picture = counted_decode_vc1;
    decoding.decoder().add({.status = DECODER_OUTPUT_READY, .decode_only = true, .luma = 90});
    decode_calls = 0;
    EXPECT_EQ(decode_frames(info, {.count = 2}), kEnd);
    EXPECT_EQ(decode_calls, 2) << "the decode-only picture, then the end";
    EXPECT_TRUE(decoding.decoder_state().video_ended);
}

}  // namespace
}  // namespace trovix::test
