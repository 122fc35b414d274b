// MPEG-1, MPEG-2 and MPEG-4 video.
#include "parsers/mpeg2v/stream_detector.h"
#include "parsers/mpeg2v/time_stamp_order.h"
#include "parsers/mpeg4v/stream_descriptor.h"
#include "tests/parsers/video_syntax.h"
#include "video/detection/detect_video_stream.h"

namespace trovix::test {
namespace {

using namespace SPL_VES;
using namespace SPL_MPEG4;
constexpr auto kStrict = SPL::Strictness::kStrict;

BitWriter start(uint8_t code) { return BitWriter().bits(32, 0x100 | code); }

Bytes sequence_header(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(32, 0x1B3).bits(12, 352).bits(12, 240);
    s.U(4, "aspect", 12);
    s.U(4, "rate", 4);
    // With all bits set, this means a variable rate in MPEG-1, while MPEG-2 takes it as the number
    // 0x3FFFF; the expected bit rates in Descriptions depend on that difference.
    s.bits(18, kVariableBitRate);
    s.U(1, "marker", 1);
    s.bits(11, 40);
    if (s.U(1, "load_intra", 0)) {
        for (int i = 1; i <= 64; ++i) s.bits(8, i);
    }
    return s.flag(false).bytes();
}

Bytes sequence_extension(uint8_t indication = 0x48, uint16_t rate_extension = 0) {
    // The seven bits are a clear progressive flag, chroma format 1 and size extensions of 1 and 0,
    // so the width grows by 1 << 12 to 4448. The last sixteen bits end in a frame rate denominator
    // extension of 1, which halves the rate.
    return start(0xB5)
        .bits(4, 1)
        .bits(8, indication)
        .bits(7, 0b0010100)
        .bits(12, rate_extension)
        .flag(true)
        .bits(16, 1)
        .bytes();
}

// The 1 ending the thirteen bits is the marker before the seconds, and the 2 sets closed_gop.
// Sixty seconds fit the six bits but are out of range, which lenient detection accepts and strict
// detection refuses.
Bytes group(uint8_t seconds = 0) { return start(0xB8).bits(13, 1).bits(6, seconds).bits(8, 2).bytes(); }
Bytes picture(uint8_t type) {
    return start(0).bits(10, 0).bits(3, type).bits(16, 0xFFFF).bits(8, 0x77).bytes();
}

TEST(Mpeg2Video, SequenceHeader) {
    expect_outcomes<VESSeqHdr>(sequence_header, {
                                                    {{{"marker", 0}}, kInvalid, kValid},
                                                    {{{"aspect", 0}}, kInvalid, kValid},
                                                    {{{"aspect", 15}}, kInvalid, kValid},
                                                    {{{"rate", 0}}, kInvalid, kValid},
                                                });
    const Bytes with_matrix = sequence_header({{"load_intra", 1}});
    // Twelve bytes of fields and 64 of matrix make up the 76.
    expect_prefixes_need_more<VESSeqHdr>(with_matrix, 0, 76);

    VESSeqHdr header;
    ASSERT_TRUE(header.Parse(with_matrix));
    const QuantiserMatrix& matrix = header.intra_quantiser_matrix;
    // The values are sent in zigzag order but stored row by row. The third value belongs to the
    // start of the second row, so index 8 holds 3, and the end of the first row, index 7, is
    // reached as number 29.
    EXPECT_EQ(Bytes({matrix[1], matrix[8], matrix[16], matrix[7], matrix[62]}), Bytes({2, 3, 4, 29, 63}));
    EXPECT_EQ(header.GetFrameDuration(), 333'667);
    // Rate code 9 stands for no rate in the standard and falls back to 25 frames a second, 400,000
    // units of 100 ns. Code 4 above is 1001/30000 s, rounded up to 333,667.
    ASSERT_TRUE(header.Parse(sequence_header({{"rate", 9}})));
    EXPECT_EQ(header.GetFrameDuration(), 400'000);
}

TEST(Mpeg2Video, PictureExtensions) {
    VESQuantMatrixExt matrices;
    ASSERT_TRUE(matrices.Parse(start(0xB5).bits(4, 3).bits(2, 1).append(Bytes(64, 9)).bits(2, 0).bytes()));
    EXPECT_FALSE(matrices.intra_quantiser_matrix);
    EXPECT_EQ(matrices.non_intra_quantiser_matrix.value()[63], 9);

    VESCopyrightExt copyright;
    // A marker bit ends every number but the last: 13 in 23 bits is the number 6 and its marker,
    // while the final 7 stands for itself.
    ASSERT_TRUE(
        copyright.Parse(start(0xB5).bits(4, 4).bits(18, 1).bits(21, 11).bits(23, 13).bits(22, 7).bytes()));
    EXPECT_EQ(copyright.copyright_number_2, 6u);
    EXPECT_EQ(copyright.copyright_number_3, 7u);

    const Bytes two_offsets = start(0xB5).bits(4, 7).bits(17, 3).bits(17, 5).bits(17, 7).bits(17, 9).bytes();
    VESPictureDisplayExt display;
    // The extension does not say how many offsets it has; the sequence and the picture decide. A
    // frame picture of an interlaced sequence without a repeated field has two. In a progressive
    // sequence both flags together ask for three, for which these bytes are too short.
    ASSERT_TRUE(display.Parse(two_offsets, false, {.picture_structure = kFramePicture}));
    EXPECT_EQ(display.frame_centre_vertical_offset[1], 4);
    EXPECT_FALSE(display.Parse(two_offsets, true, {.top_field_first = true, .repeat_first_field = true}));
}

TEST(Mpeg2Video, DetectionAndConfiguration) {
    const Bytes sequence = joined({sequence_header(), sequence_extension()});
    const Bytes display = start(0xB5).bits(4, 2).bits(4, 0).bits(14, 352).flag(true).bits(14, 240).bytes();
    const Bytes user_data = start(0xB2).bits(8, 7).bytes();

    VESStreamDetector found;
    ASSERT_TRUE(found.Detect(joined({sequence, user_data, group(), picture(1)})));
    EXPECT_EQ(copy_of(found.GetBuffer()), sequence);
    // The configuration runs to the last sequence extension: user data is left out when none
    // follows it, as above, but kept when it lies before the display extension.
    ASSERT_TRUE(found.Detect(joined({sequence, user_data, display, group(), picture(2)})));
    EXPECT_EQ(copy_of(found.GetBuffer()), joined({sequence, user_data, display}));
    // The B picture does not finish the search, so the second sequence header replaces the first
    // one and also discards the extension that belonged to it.
    ASSERT_TRUE(found.Detect(joined({sequence, picture(3), sequence_header({{"rate", 3}}), picture(1)})));
    EXPECT_EQ(found.sequence_header.frame_rate_code, 3);
    EXPECT_FALSE(found.sequence_extension.IsValid());

    EXPECT_FALSE(found.Detect(joined({sequence, group()})));
    EXPECT_FALSE(found.Detect(joined({sequence, picture(0)})));
    EXPECT_TRUE(found.Detect(joined({sequence, group(60), picture(1)})));
    EXPECT_FALSE(found.Detect(joined({sequence, group(60), picture(1)}), kStrict));
}

video_details described(uint32_t type, const Bytes& stream) {
    detected_video video;
    EXPECT_EQ(detect_video_stream(type, stream, 0, video), kOk);
    return video.details;
}

TEST(Mpeg2Video, Descriptions) {
    const video_details mpeg1 =
        described(STREAM_MPEG1_VIDEO, joined({sequence_header({{"aspect", 8}, {"rate", 11}}), picture(1)}));
    EXPECT_EQ(mpeg1.aspect_x, 0u);
    EXPECT_EQ(mpeg1.frame_period, 400'000);
    EXPECT_TRUE(mpeg1.variable_rate && mpeg1.bit_rate == 0);

    const auto mpeg2 = [](uint8_t indication, uint16_t rate_extension) {
        return described(
            STREAM_MPEG2_VIDEO,
            joined({sequence_header(), sequence_extension(indication, rate_extension), picture(1)}));
    };
    EXPECT_EQ(mpeg2(0x48, 0).width, 4096u + 352);
    // Twice 1001/30000 s is 667,333, not twice the rounded 333,667, so rounding must come after
    // the extension is applied.
    EXPECT_EQ(mpeg2(0x48, 0).frame_period, 667'333);
    EXPECT_EQ(mpeg2(0x48, 0).bit_rate, 104'857'200u);
    // The extension lies above the header's eighteen bits: (0x100 << 18 | 0x3FFFF) * 400 is about
    // 26.9 billion, so the result is limited instead of wrapping.
    EXPECT_EQ(mpeg2(0x48, 0x100).bit_rate, UINT32_MAX);
    // 0x14 splits by its bits into profile 1 and level 4. In 0x8B the top bit is the escape, so
    // profile 8 and level 6 cannot be read from the bit fields. Level 5 in 0x15 is not a defined
    // level and is not passed on as it stands.
    for (const auto& [indication, profile, level] :
         {std::array{0x14, 1, 4}, {0x15, 4, 15}, {0x8B, 8, 6}, {0xFF, 0, 15}}) {
        EXPECT_EQ(mpeg2(indication, 0).profile, profile);
        EXPECT_EQ(mpeg2(indication, 0).level, level);
    }
}

/// Interlaced, with VBV parameters, global motion compensation and two complexity statistics.
Bytes layer(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(32, 0x123).flag(false);
    s.U(8, "type", 0x11);
    s.flag(true).bits(4, 2).bits(3, 1);
    s.U(4, "aspect", 2);
    // The bit rate comes in two halves, each followed by a marker: 3 and 5 are the halves 1 and 2,
    // which join as 1 << 15 | 2.
    s.bits(5, 0b10101).bits(16, 3).bits(16, 5).bits(47, 1).bits(2, 0);
    s.U(1, "marker", 1);
    s.bits(16, 30000).bits(2, 3).bits(15, 1001).flag(true).bits(13, 720).flag(true).bits(13, 576).flag(true);
    // Version 2 gives the sprite field two bits, where 2 is global motion compensation. The matrix
    // ends at its zero after 8 and 17 instead of sending 64 values.
    s.bits(2, 0b11)
        .bits(2, 2)
        .bits(9, 0)
        .flag(false)
        .bits(2, 0b11)
        .append({8, 17, 0})
        .flag(false)
        .flag(false);
    s.flag(false).bits(2, 0).flag(true).bits(5, 0b01100).flag(true).bits(3, 0b111);
    return s.bits(5, 0b10000).bytes();
}

Bytes plane(uint8_t type, bool top_field_first) {
    // The bits 110 are a modulo_time_base of 2, ones counted up to the zero. The increment takes
    // fifteen bits because layer() states 30000 ticks a second, so the two builders must change
    // together.
    BitWriter s = start(0xB6).bits(2, type).bits(3, 0b110).flag(true).bits(15, 1001).bits(2, 0b11);
    if (type == kPVop) s.flag(false);
    // Of the two statistics that layer() announces, one byte each, an intra plane carries the
    // first and the other types both. A wrong count would shift top_field_first.
    return s.bits(type == kIVop ? 8 : 16, 0).bits(3, 0).flag(top_field_first).flag(false).bytes();
}

TEST(Mpeg4Video, LayerAndPlane) {
    const MPEG4HdrVisObj* const no_object = nullptr;
    expect_outcomes<MPEG4HdrVidObjLayer>(
        layer, {{{{"type", 0x13}}, kInvalid, kValid}, {{{"marker", 0}}, kInvalid, kValid}}, no_object);
    expect_prefixes_need_more<MPEG4HdrVidObjLayer>(layer(), 0, layer().size());

    MPEG4HdrVidObjLayer vol;
    EXPECT_FALSE(vol.Parse(first_bytes(layer(), 9)));
    // The layer was cut short, so the plane has nothing valid to be read with and is refused, not
    // reported as incomplete.
    EXPECT_EQ(parsed<MPEG4HdrVidObjPlane>(plane(kIVop, true), vol), kInvalid);
    ASSERT_TRUE(vol.Parse(layer())) << "the earlier shortage must be forgotten";
    for (const uint8_t type : {kIVop, kPVop, kBVop}) {
        MPEG4HdrVidObjPlane vop;
        ASSERT_TRUE(vop.Parse(plane(type, true), vol));
        EXPECT_EQ(vop.modulo_time_base, 2u);
        EXPECT_TRUE(vop.top_field_first) << int{type};
    }
    // Ones to the end are an endless modulo_time_base to a reader that gives ones once it has run out.
    EXPECT_EQ(parsed<MPEG4HdrVidObjPlane>(start(0xB6).bits(16, 0xFFFF).bytes(), vol), kNeedMoreData);
    vol.Reset();
    // Reset brings back a default width, neither zero nor the 720 just read.
    EXPECT_EQ(vol.video_object_layer_width, 320u);

    for (const auto& [code, sample_aspect] : {std::pair{5, SPL::AspectRatio{40, 33}}, {6, {}}, {14, {}}}) {
        ASSERT_TRUE(vol.Parse(layer({{"aspect", code}})));
        EXPECT_EQ(vol.GetSampleAspectRatio(), sample_aspect)
            << code << " of the codes that H.264 has more of";
    }
}

TEST(Mpeg4Video, OtherLayerKindsAndSmallHeaders) {
    BitWriter fine =
        start(0x20).bits(9, 0x12).bits(5, 0b11001).bits(5, 0b00010).flag(true).bits(16, 1).bits(2, 0b10);
    fine.flag(true)
        .bits(13, 176)
        .flag(true)
        .bits(13, 144)
        .bits(2, 0b10)
        .bits(4, 5)
        .bits(8, 0b11110100)
        .bits(3, 0b010);
    MPEG4HdrVidObjLayer vol;
    ASSERT_TRUE(vol.Parse(fine.bytes()));
    EXPECT_EQ(vol.video_object_layer_height, 144u);
    EXPECT_EQ(vol.time_increment_bits, 1u);
    EXPECT_TRUE(vol.quarter_sample);
    // The increments take the bits of resolution - 1, and at least one.
    for (const auto& [resolution, bits] : {std::pair{0u, 1u},
                                           {2u, 1u},
                                           {3u, 2u},
                                           {25u, 5u},
                                           {30000u, 15u},
                                           {32768u, 15u},
                                           {32769u, 16u},
                                           {65535u, 16u}}) {
        // 32768 - 1 is 0x7FFF and fits fifteen bits, while 32769 - 1 is 0x8000 and takes sixteen.
        // A resolution of 0 must not wrap around in the subtraction.
        EXPECT_EQ(vop_time_increment_length(resolution), bits) << resolution;
    }

    MPEG4HdrVisObj object;
    ASSERT_TRUE(object.Parse(
        start(0xB5).bits(8, 0b1'0010'001).bits(4, 1).bits(6, 0b100101).append({1, 6, 5}).bytes()));
    EXPECT_EQ(object.matrix_coefficients, 5);
    // The last of the ten zero bits says that the layer states no version, so version 2 has to
    // come from the visual object passed to Parse.
    BitWriter mask =
        start(0x20).bits(10, 0).bits(5, 0b00010).bits(2, kBinaryOnly).flag(true).bits(16, 25).bits(2, 0b10);
    ASSERT_TRUE(vol.Parse(mask.flag(true).bits(4, 9).bits(21, 1).bytes(), &object));
    EXPECT_EQ(vol.ref_layer_id, 9) << "only a second version has it";

    EXPECT_EQ(parsed<MPEG4HdrGOV>(start(0xB3).bits(12, 1).bits(8, 0).bytes()), kValid);
    EXPECT_EQ(parsed<MPEG4HdrGOV>(start(0xB3).bits(20, 0).bytes()), kInvalid);
    EXPECT_EQ(parsed<MPEG4HdrGOV>(start(0xB3).bits(12, 1).bytes()), kNeedMoreData);
}

TEST(Mpeg4Video, DetectionWaitsForAnIntraPlane) {
    const Bytes configuration =
        joined({start(0xB0).bits(8, 0xF5).bytes(), start(0xB5).bits(8, 9).bytes(), layer()});
    const Bytes stream = joined({configuration, plane(kPVop, false), plane(kIVop, true)});
    MPEG4StreamDescriptor found;
    ASSERT_TRUE(found.Detect(stream));
    EXPECT_EQ(copy_of(found.GetBuffer()), configuration);
    EXPECT_FALSE(found.Detect(joined({layer(), plane(kPVop, true)})));
    // A failed search still leaves the configuration it has found in the buffer.
    EXPECT_EQ(copy_of(found.GetBuffer()), layer());

    const video_details details = described(STREAM_MPEG4_VIDEO, stream);
    EXPECT_EQ(details.frame_period, 333'667);
    EXPECT_EQ(details.bit_rate, (1u << 15 | 2) * 50);
    EXPECT_EQ(std::pair(details.aspect_x, details.aspect_y), std::pair(4u, 3u));
    EXPECT_EQ(details.scan_flags, uint32_t{SCAN_INTERLACED | SCAN_BOTTOM_FIELD_FIRST});
}

struct StampedPictures {
    const char* name;
    std::vector<std::pair<uint8_t, int64_t>> pictures;  ///< picture_coding_type and time, in decoding order
    TimeStampOrder::Verdict verdict;
};

// The first B picture with a time after a timed anchor decides, and nothing after it changes the verdict.
TEST(TimeStampOrder, TheFirstTimedBPictureAfterATimedAnchorDecides) {
    using enum TimeStampOrder::Verdict;
    // A B picture is shown before the anchor decoded ahead of it. A B time of 100 after an anchor
    // of 300 therefore means display order, and 300 after 200 means decoding order. A time of -1
    // stands for none, so that picture cannot be compared, while 0 is a real time.
    const StampedPictures cases[] = {
        {"shown order", {{1, 300}, {3, 100}, {3, 200}, {2, 600}, {3, 400}}, kDisplayOrder},
        {"decoding order", {{1, 100}, {2, 200}, {3, 300}, {3, 400}, {2, 100}, {3, 50}}, kDecodeOrder},
        {"B without a time", {{1, 300}, {3, -1}, {2, 600}, {3, 400}}, kDisplayOrder},
        {"anchor without a time", {{1, -1}, {3, 100}, {2, 200}, {3, 300}}, kDecodeOrder},
        {"no B picture", {{1, 0}, {2, 100}, {2, 200}}, kUnknown},
    };
    for (const StampedPictures& c : cases) {
        TimeStampOrder order;
        for (const auto& [type, time] : c.pictures) order.Add(type, time);
        EXPECT_EQ(order.verdict(), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace trovix::test
