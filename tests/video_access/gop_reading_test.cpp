// Reading groups of pictures from a host's external frames, without a file: where the host's temporal
// offsets put each frame, and how a group is completed from the pictures that it has.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/bit_writer.h"
#include "tests/video_access/internal_instance.h"
#include "video/gop/gop_reader.h"

namespace trovix::test {
namespace {

/// Frames of one byte each: only their records matter here.
struct OffsetFrames {
    std::vector<externalFrameInfo> records;
    uint8_t byte = 0;

    OffsetFrames(std::initializer_list<std::pair<uint8_t, int8_t>> frames) {
        for (const auto& [flags, offset] : frames) {
            externalFrameInfo record{};
            record.flags = flags;
            record.temporal_offset = offset;
            records.push_back(record);
        }
    }

    void install(mpegInInfo& info) {
        info.external_frames = 1;
        info.user_handle = this;
        info.extFrameRead = [](void* handle, int64_t, int32_t* size) -> const uint8_t* {
            *size = 1;
            return &static_cast<OffsetFrames*>(handle)->byte;
        };
        info.extFrameGetFrameInfo = [](void* handle, int64_t frame, externalFrameInfo* record) {
            *record = static_cast<OffsetFrames*>(handle)->records.at(size_t(frame));
            return 0;
        };
        info.context->source.external_frame_count = int64_t(records.size());
    }
};

/// Frames I P P ... of `count`, one of which the host places `offset` after (or before) its decode position;
/// then the next group's I frame.
OffsetFrames run_with_offset(int count, int frame, int8_t offset) {
    OffsetFrames frames{{EXT_FRAME_I, 0}};
    for (int i = 1; i < count; ++i) frames.records.push_back(externalFrameInfo{.flags = EXT_FRAME_P});
    frames.records[size_t(frame)].temporal_offset = offset;
    frames.records.push_back(externalFrameInfo{.flags = EXT_FRAME_I});
    return frames;
}

struct OffsetCase {
    const char* name;
    OffsetFrames frames;
    const char* refusal;  ///< Empty when the frames are placed.
};

class ExternalOffsets : public testing::TestWithParam<OffsetCase> {};

// The AVC reader places the frames by the host's offsets before it parses them: anywhere in the record, but
// not outside it, and each in a place of its own.
TEST_P(ExternalOffsets, PlaceFramesOnlyInsideTheRecord) {
    BareInstance bare;
    mpegInInfo& info = bare.info();
    info.context->options.derived_reader = true;  // No read-ahead thread.
    bare.video().format.codec = VideoCodec::avc;
    OffsetFrames frames = GetParam().frames;
    frames.install(info);
    ASSERT_EQ(video_reader_of(info).open_stream_reader(info, StreamAddress{}), kOk);
    ASSERT_EQ(create_gop_reader(info), kOk);
    const std::string refusal = GetParam().refusal;
    EXPECT_EQ(read_gop(info, 0, 0, false, 0, false), refusal.empty() ? kOk : kFailed);
    const std::vector<std::string>& errors = bare.errors();
    if (refusal.empty()) {
        EXPECT_TRUE(std::none_of(errors.begin(), errors.end(), [](const std::string& error) {
            return error.find("display position") != std::string::npos;
        })) << testing::PrintToString(errors);
    } else {
        EXPECT_NE(std::find(errors.begin(), errors.end(), refusal), errors.end())
            << testing::PrintToString(errors);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Avc, ExternalOffsets,
    testing::Values(
        // Decode order I P B B, shown I B B P.
        OffsetCase{
            "InOrder",
            {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 2}, {EXT_FRAME_B, -1}, {EXT_FRAME_B, -1}, {EXT_FRAME_I, 0}},
            ""},
        OffsetCase{"WithAGap", {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 3}, {EXT_FRAME_B, -1}, {EXT_FRAME_I, 0}}, ""},
        OffsetCase{"PastTheRecord", run_with_offset(1000, 990, 100),
                   "Frame 990 has a display position (1090) outside its group"},
        OffsetCase{"BeforeTheRecord",
                   {{EXT_FRAME_I, -1}, {EXT_FRAME_P, 1}, {EXT_FRAME_I, 0}},
                   "Frame 0 has a display position (-1) outside its group"},
        OffsetCase{"FarBefore",
                   {{EXT_FRAME_I, 0}, {EXT_FRAME_B, -128}, {EXT_FRAME_I, 0}},
                   "Frame 1 has a display position (-127) outside its group"},
        OffsetCase{"TwiceOnePlace",
                   {{EXT_FRAME_I, 0}, {EXT_FRAME_P, 1}, {EXT_FRAME_B, 0}, {EXT_FRAME_I, 0}},
                   "Frame 2 has the display position (2) of another frame"}),
    [](const auto& param) { return std::string(param.param.name); });

/// An MPEG-1 picture header (ISO/IEC 11172-2, 2.4.2.5) and a slice start code.
std::vector<uint8_t> picture(uint32_t temporal_reference, uint8_t type) {
    BitWriter header;
    header.append({0, 0, 1, 0}).bits(10, temporal_reference).bits(3, type).bits(16, 0xFFFF);
    if (type != PICTURE_I) header.bits(4, 0x9);
    if (type == PICTURE_B) header.bits(4, 0x9);
    header.align().append({0, 0, 1, 1, 0x10, 0x20});
    return header.bytes();
}

struct Mpeg2Frame {
    std::vector<uint8_t> bytes;
    uint8_t flags;  ///< What the host says of the frame's type.
};

/// A host's coded MPEG-1 frames.
struct PictureFrames {
    std::vector<Mpeg2Frame> frames;

    void install(mpegInInfo& info) {
        info.external_frames = 1;
        info.user_handle = this;
        info.extFrameRead = [](void* handle, int64_t frame, int32_t* size) -> const uint8_t* {
            const Mpeg2Frame& stored = static_cast<PictureFrames*>(handle)->frames.at(size_t(frame));
            *size = int32_t(stored.bytes.size());
            return stored.bytes.data();
        };
        info.extFrameGetFrameInfo = [](void* handle, int64_t frame, externalFrameInfo* record) {
            *record = externalFrameInfo{};
            record->flags = static_cast<PictureFrames*>(handle)->frames.at(size_t(frame)).flags;
            return 0;
        };
        info.context->source.external_frame_count = int64_t(frames.size());
    }
};

class Mpeg2Groups : public testing::Test {
protected:
    static constexpr int64_t kFrame = 1'080'000;  // 25 frames a second.

    Status read(PictureFrames& frames, bool previous_anchor_ok = false) {
        mpegInInfo& info = bare_.info();
        info.context->options.derived_reader = true;
        bare_.video().format.codec = VideoCodec::mpeg;
        bare_.video().timeline.frame_duration = kFrame;
        bare_.video().timeline.field_duration = kFrame / 2;
        info.frame_rate = info.delivered_frame_rate = 25;
        info.anchor_distance = 3;
        frames.install(info);
        EXPECT_EQ(video_reader_of(info).open_stream_reader(info, StreamAddress{}), kOk);
        EXPECT_EQ(create_gop_reader(info), kOk);
        return read_gop(info, 0, 10 * kFrame, previous_anchor_ok, 7, false);
    }
    const gop_record& record() { return bare_.video().gop->gop_slots[0]; }
    bool has_error(const std::string& text) const {
        return std::any_of(bare_.errors().begin(), bare_.errors().end(),
                           [&](const std::string& error) { return error.find(text) != std::string::npos; });
    }

    BareInstance bare_;
};

// Shown I B B P, with the second B missing: its place becomes a B that cannot be decoded; the times run on
// from the start; the next group's I frame ends this one.
TEST_F(Mpeg2Groups, AMissingDisplayPositionBecomesAPlaceholder) {
    PictureFrames frames{{{picture(0, PICTURE_I), EXT_FRAME_I},
                          {picture(3, PICTURE_P), EXT_FRAME_P},
                          {picture(1, PICTURE_B), EXT_FRAME_B},
                          {picture(0, PICTURE_I), EXT_FRAME_I}}};
    ASSERT_EQ(read(frames, true), kOk) << testing::PrintToString(bare_.errors());
    const gop_record& group = record();
    ASSERT_EQ(group.entry_count, 4);
    EXPECT_EQ(group.gop_number, 7);
    const uint8_t types[] = {PICTURE_I, PICTURE_B, PICTURE_B, PICTURE_P};
    for (int i = 0; i < 4; ++i) {
        const gop_frame_entry& entry = group.entries[size_t(i)];
        EXPECT_EQ(entry.picture_type, types[i]) << i;
        EXPECT_EQ(entry.undecodable, i == 2 ? 1 : 0) << i;
        EXPECT_EQ(entry.time, (10 + i) * kFrame) << i;
    }
    EXPECT_EQ(group.entries[3].reference_entry, 0);
    EXPECT_EQ(group.entries[1].reference_entry, 3);
    EXPECT_EQ(group.has_undecodable, 1);
    EXPECT_EQ(group.anchor_decodable, 1u);
    EXPECT_EQ(group.start_time, 10 * kFrame);
    EXPECT_EQ(group.end_time, 14 * kFrame);
}

// A frame whose header says B where the host said P, and one without a picture header.
TEST_F(Mpeg2Groups, ReportFramesThatAreNotWhatTheHostSays) {
    PictureFrames mismatch{{{picture(0, PICTURE_I), EXT_FRAME_I}, {picture(1, PICTURE_B), EXT_FRAME_P}}};
    EXPECT_EQ(read(mismatch), kFailed);
    EXPECT_TRUE(has_error("Pic type mismatch (3, 2) for frame 1")) << testing::PrintToString(bare_.errors());
}

TEST_F(Mpeg2Groups, ReportAFrameWithoutAPictureHeader) {
    PictureFrames headless{{{picture(0, PICTURE_I), EXT_FRAME_I}, {{0, 0, 1, 0xB2, 1, 2, 3}, EXT_FRAME_P}}};
    EXPECT_EQ(read(headless), kFailed);
    EXPECT_TRUE(has_error("Unable to find picture start code for frame 1"))
        << testing::PrintToString(bare_.errors());
}

// A group may hold 1024 frames, and no more.
TEST_F(Mpeg2Groups, HoldAtMost1024Frames) {
    PictureFrames frames;
    frames.frames.push_back({picture(0, PICTURE_I), EXT_FRAME_I});
    for (int i = 1; i < 1025; ++i)
        frames.frames.push_back({picture(uint32_t(i % 1024), PICTURE_P), EXT_FRAME_P});
    EXPECT_EQ(read(frames), kFailed);
    EXPECT_TRUE(has_error("Cannot handle a GOP size (1025) larger than 1024 frames"));
}

}  // namespace
}  // namespace trovix::test
