/*
 * Checks the H.264 header parsers and stream detection against units built bit by bit. The
 * builders write fields in the order of the standard's syntax, and a test replaces named ones
 * through Changes to see which values are refused, accepted, or accepted in lenient reading alone.
 * Field widths in slices and timing messages follow from values in the SPS and PPS builders, so a
 * default changed in one has to be followed in the others. The last test reads a fixture stream
 * and compares the values with an FFmpeg trace.
 */
#include "parsers/h264/stream_descriptor.h"
#include "tests/parsers/video_syntax.h"
#include "video/detection/detect_video_stream.h"

namespace trovix::test {
namespace {

using namespace SPL_H264;
constexpr auto kLenient = SPL::Strictness::kLenient;

void write_hrd(Syntax& s) {
    // The cap of 40 lies above the legal 31, so a test value of 32 still gets its 33 entries and
    // the unit is not short of data.
    const int64_t last = std::min<int64_t>(s.UE("cpb_cnt_minus1", 0), 40);
    s.bits(8, 0);
    for (int64_t i = 0; i <= last; ++i) s.ue(999).ue(999).flag(true);
    // These lengths lay out the timing messages. The first three are stored minus one, giving 10,
    // 7 and 5 bits for the initial removal, removal and output delays; the 3 for the time offset
    // is stored as it is.
    s.bits(5, 9).bits(5, 6).bits(5, 4).bits(5, 3);
}

/// 1920 x 1080 interlaced.
Bytes sps_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.U(8, "header", 0x67);
    const int64_t profile = s.U(8, "profile_idc", 100);
    s.U(8, "constraints", 0);
    s.bits(8, 40);
    s.UE("id", 0);
    if (profile != 66) {
        if (s.UE("chroma_format_idc", 1) == 3) s.flag(true);
        s.UE("bit_depth_luma_minus8", 0);
        s.ue(0).flag(false);
        // The first 4x4 list starts from 8 and codes 9, 10, 11 and then a step to 0, which repeats
        // 11 to the end. Five lists are absent, and the first 8x8 list steps from 8 straight to 0,
        // which selects the default matrix.
        if (s.U(1, "scaling_matrix", 0))
            s.flag(true).se(1).se(1).se(1).se(-11).bits(5, 0).flag(true).se(-8).flag(false);
    }
    s.UE("log2_max_frame_num_minus4", 0);
    const int64_t order_type = s.UE("pic_order_cnt_type", 0);
    if (order_type == 0) s.UE("log2_max_pic_order_cnt_lsb_minus4", 2);
    if (order_type == 1) {
        s.flag(false).se(0).se(0);
        // A count of 4,000,000,000 is written as it is, but at most 300 offsets follow; the legal
        // 255 get theirs in full.
        for (int64_t i = std::min<int64_t>(s.UE("cycle", 2), 300); i > 0; --i) s.se(i);
    }
    // 120 macroblocks across and 34 map units, doubled for field coding, give 1920 x 1088. A crop
    // step is 4 lines for interlaced 4:2:0, so the default of 2 takes off 8.
    s.ue(4).flag(false).ue(119).ue(33).bits(4, 0b0111).ue(0).ue(0).ue(0);
    s.UE("crop_bottom", 2);
    s.flag(true).flag(true).bits(8, 1).bits(3, 0);
    if (s.U(1, "timing", 1)) s.bits(32, 1).bits(32, 50).flag(true);
    const bool nal_hrd = s.U(1, "nal_hrd", 0);
    if (nal_hrd) write_hrd(s);
    const bool vcl_hrd = s.U(1, "vcl_hrd", 0);
    if (vcl_hrd) write_hrd(s);
    // The bool is the bit count: the low delay flag exists only after an HRD, so without one
    // nothing is written.
    s.bits(nal_hrd || vcl_hrd, 0).flag(true).flag(false);
    if (profile == 118 && s.U(1, "bit_equal_to_one", 1)) s.ue(1);
    return s.nal_unit();
}

Bytes pps_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(8, 0x68);
    s.UE("id", 0);
    s.UE("sps_id", 0);
    s.flag(false).flag(true);
    // Map type 6 carries a group number for each map unit. With two groups that takes one bit,
    // hence as many zero bits as units.
    if (s.UE("num_slice_groups_minus1", 0) > 0 && s.UE("map_type", 1) == 6)
        s.bits(s.UE("map_units_minus1", 0) + 1, 0);
    s.ue(0).ue(2).flag(false).bits(2, 1).se(0).se(0).se(0).bits(3, 0b100);
    return s.nal_unit();
}

/// A reference B field with weights, list modifications and marking operations.
Bytes slice_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    // Type 20 adds three bytes after the header, here with view 513. 0x54 and 0x41 carry the same
    // reference bits, so the marking operations further down belong in both.
    if (s.U(8, "header", 0x41) == 0x54) {
        s.U(1, "svc_extension_flag", 0);
        s.flag(true).bits(6, 0).bits(10, 513).bits(6, 1);
    }
    s.ue(0);
    s.UE("slice_type", 6);
    s.UE("pps_id", 0);
    // The SPS defaults set these widths: 0 + 4 bits of frame number and 2 + 4 of picture order
    // count.
    s.bits(4, 3).flag(true).flag(true).bits(6, 21).flag(true);
    // The override repeats the counts the PPS already gives, one and three, so the weight table
    // below fits either way.
    if (s.U(1, "override", 0)) {
        s.UE("l0_minus1", 0);
        s.ue(2);
    }
    s.flag(true).ue(0).ue(7).ue(5).ue(0).ue(3).flag(false);
    // Weights are present because the PPS asks for explicit ones in B slices. Of the four entries,
    // one for list 0 and three for list 1, the last alone has a luma weight and offset.
    s.ue(5).ue(5).bits(2, 0).bits(4, 0).flag(true).se(30).se(-1).flag(false);
    s.flag(true).ue(3).ue(1).ue(1).ue(5).ue(0);
    s.se(-4).ue(0).se(1).se(2);
    return s.nal_unit();
}

Bytes sei_unit(uint8_t type, BitWriter payload) {
    const Bytes bytes = payload.bytes();
    BitWriter unit;
    unit.bits(8, 6).bits(8, type);
    // A size is a run of 255s and a remainder, which is written even when it is 0: 526 bytes
    // become 255, 255, 16.
    for (size_t i = 0; i < bytes.size() / 255; ++i) unit.bits(8, 255);
    return unit.bits(8, bytes.size() % 255).append(bytes).nal_unit();
}

H264HdrSeqParSet sps_of(Changes changes = {}) {
    H264HdrSeqParSet sps;
    // ASSERT_TRUE needs a function returning void, so a failed parse is recorded here and the set
    // is returned all the same.
    EXPECT_TRUE(sps.Parse(sps_unit(std::move(changes))));
    return sps;
}

TEST(StartCodes, AreFoundAtAnyOffsetAndNotInLookAlikes) {
    // Codes start at 0, 3 and 14; of the four zeros from 12 on, just the last two belong to one. A
    // search without a hit returns the size, which is 0 for empty input.
    const Bytes bytes = {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0};
    EXPECT_EQ(SPL::find_start_code(bytes), 0u);
    EXPECT_EQ(SPL::find_start_code(bytes, 1), 3u);
    EXPECT_EQ(SPL::find_start_code(bytes, 4), 14u);
    EXPECT_EQ(SPL::find_start_code(bytes, 15), bytes.size());
    EXPECT_EQ(SPL::find_start_code({}), 0u);
}

TEST(H264, NalHeaderTypes) {
    for (const uint8_t type : {1, 15, 19, 20}) EXPECT_EQ(parsed<H264HdrNU>({0, 0, 1, type}), kValid);
    // 0x81 is type 1 with the forbidden top bit set.
    for (const uint8_t type : {0, 16, 18, 21, 0x81}) EXPECT_EQ(parsed<H264HdrNU>({0, 0, 1, type}), kInvalid);
    EXPECT_EQ(parsed<H264HdrNU>({0, 0, 2, 1}), kInvalid);
    EXPECT_EQ(parsed<H264HdrAccessUD>({0, 0, 1, 24}), kValid);
    expect_prefixes_need_more<H264HdrAccessUD>({0, 0, 0, 1, 9}, 0, 5);
}

TEST(H264, ParameterSetRanges) {
    // A row with two outcomes gives the strict one first, then the lenient one. The order count
    // type 256 would pass as 0 if it were cut to eight bits before the check.
    expect_outcomes<H264HdrSeqParSet>(sps_unit,
                                      {
                                          {{{"profile_idc", 66}}, kValid},
                                          {{{"header", 0x68}}, kInvalid},
                                          {{{"id", 32}}, kInvalid},
                                          {{{"constraints", 1}}, kInvalid, kValid},
                                          {{{"chroma_format_idc", 4}}, kInvalid},
                                          {{{"bit_depth_luma_minus8", 5}}, kInvalid, kValid},
                                          {{{"log2_max_pic_order_cnt_lsb_minus4", 13}}, kInvalid},
                                          {{{"pic_order_cnt_type", 256}}, kInvalid},
                                          {{{"pic_order_cnt_type", 1}, {"cycle", 255}}, kValid},
                                          {{{"pic_order_cnt_type", 1}, {"cycle", 4'000'000'000}}, kInvalid},
                                          {{{"nal_hrd", 1}, {"cpb_cnt_minus1", 31}}, kValid},
                                          {{{"nal_hrd", 1}, {"cpb_cnt_minus1", 32}}, kInvalid},
                                          {{{"profile_idc", 118}, {"bit_equal_to_one", 0}}, kInvalid, kValid},
                                      });
    expect_outcomes<H264HdrPictParSet>(
        pps_unit,
        {
            {{{"id", 255}}, kValid},
            {{{"id", 256}}, kInvalid},
            {{{"sps_id", 32}}, kInvalid},
            {{{"num_slice_groups_minus1", 8}}, kInvalid},
            {{{"num_slice_groups_minus1", 1}, {"map_type", 7}}, kInvalid},
            {{{"num_slice_groups_minus1", 1}, {"map_type", 6}, {"map_units_minus1", 1'048'575}}, kValid},
            {{{"num_slice_groups_minus1", 1}, {"map_type", 6}, {"map_units_minus1", 1'048'576}}, kInvalid},
        });
    const Bytes sps = sps_unit({{"nal_hrd", 1}});
    expect_prefixes_need_more<H264HdrSeqParSet>(sps, 0, sps.size() - 1);
    expect_prefixes_need_more<H264HdrPictParSet>(pps_unit(), 0, pps_unit().size() - 1);
}

TEST(H264, SequenceValues) {
    // 40 does not fail the set but is held to 28, so a frame number has at most 28 + 4 = 32 bits.
    EXPECT_EQ(sps_of({{"log2_max_frame_num_minus4", 40}}).log2_max_frame_num_minus4, 28u);
    EXPECT_EQ(GetSpsVisibleRect(sps_of()).height(), 1080u);
    EXPECT_EQ(GetSpsVisibleRect(sps_of({{"chroma_format_idc", 3}})).height(), 1084u);
    // The crop is 4 x (2^30 + 1) = 2^32 + 4 lines, which would wrap to 4 in 32 bits and give 1084.
    // A crop beyond the picture is ignored instead.
    EXPECT_EQ(GetSpsVisibleRect(sps_of({{"crop_bottom", (1 << 30) + 1}})).height(), 1088u);

    H264HdrSeqParSet sps = sps_of({{"scaling_matrix", 1}});
    const auto& list = sps.scaling_list_4x4[0];
    // The second coded value lands at index 4 and the third at index 1, so the scan order is
    // checked as well.
    EXPECT_EQ(Bytes({list[0], list[4], list[1], list[15]}), Bytes({9, 10, 11, 11}));
    EXPECT_FALSE(sps.UseDefaultScalingMatrix4x4Flag[0]);
    EXPECT_TRUE(sps.UseDefaultScalingMatrix8x8Flag[0]);

    // Profile 66 has no scaling fields to read, so the flag goes false only if Parse resets it.
    ASSERT_TRUE(sps.Parse(sps_unit({{"profile_idc", 66}, {"timing", 0}})));
    EXPECT_FALSE(sps.seq_scaling_matrix_present_flag) << "left over from the earlier set";
    EXPECT_EQ(sps.GetFrameRate(), 0);
}

TEST(H264, SliceHeader) {
    const H264SpsMap sps_map = {{0, sps_of()}};
    H264PpsMap pps_map;
    ASSERT_TRUE(pps_map[0].Parse(pps_unit()));

    H264HdrSlice slice;
    ASSERT_TRUE(slice.Parse(slice_unit(), sps_map, pps_map));
    EXPECT_TRUE(slice.bottom_field_flag && slice.has_memory_management_5);
    EXPECT_EQ(slice.pic_order_cnt_lsb, 21u);
    EXPECT_EQ(slice.slice_qp_delta, -4);
    EXPECT_EQ(slice.slice_beta_offset_div2, 2);
    EXPECT_EQ(slice.view_id, kNoViewId);
    ASSERT_TRUE(slice.Parse(slice_unit({{"header", 0x54}}), sps_map, pps_map));
    EXPECT_EQ(slice.view_id, 513);

    expect_outcomes<H264HdrSlice>(slice_unit,
                                  {
                                      {{{"header", 0x42}}, kInvalid, kValid},
                                      {{{"header", 0x54}, {"svc_extension_flag", 1}}, kInvalid},
                                      {{{"slice_type", 10}}, kInvalid},
                                      {{{"pps_id", 1}}, kInvalid},
                                      {{{"override", 1}}, kValid},
                                      {{{"override", 1}, {"l0_minus1", 32}}, kInvalid},
                                  },
                                  sps_map, pps_map);
    expect_prefixes_need_more<H264HdrSlice>(slice_unit(), 0, slice_unit().size() - 1, sps_map, pps_map);
}

TEST(H264, PicTimingTakesItsLengthsFromWhicheverHrdIsPresent) {
    BitWriter payload;
    payload.bits(7, 100).bits(5, 17).bits(4, kPicStructTopBottom);
    payload.flag(true).bits(8, 4).bits(3, 0b100).bits(8, 24).bits(6, 59).bits(6, 58).bits(5, 23).bits(3, 5);
    // This timestamp is not a full one, so its parts have flags of their own: seconds are present,
    // and absent minutes leave out the hours too.
    payload.flag(true).bits(11, 0).bits(8, 25).flag(true).bits(6, 7).flag(false).bits(3, 6);
    for (const char* hrd : {"nal_hrd", "vcl_hrd"}) {
        H264HdrSEI sei;
        ASSERT_TRUE(sei.Parse(sei_unit(kSeiPicTiming, payload), sps_of({{hrd, 1}})));
        const H264PicTiming& timing = sei.pic_timing;
        EXPECT_EQ(timing.dpb_output_delay, 17u) << hrd;
        EXPECT_EQ(timing.pic_struct, kPicStructTopBottom);
        EXPECT_EQ(timing.clock_timestamps[0].hours_value, 23);
        EXPECT_EQ(timing.clock_timestamps[1].seconds_value, 7);
        EXPECT_EQ(timing.clock_timestamps[1].time_offset, 6u);
    }
}

TEST(H264, SeiWalk) {
    const H264HdrSeqParSet sps = sps_of({{"timing", 0}});
    using Types = std::vector<uint32_t>;
    const auto expect_types = [&](const Bytes& unit, const Types& strict, const Types& lenient) {
        H264HdrSEI sei;
        EXPECT_TRUE(sei.Parse(unit, sps));
        EXPECT_EQ(sei.payload_types, strict);
        EXPECT_TRUE(sei.Parse(unit, sps, kLenient));
        EXPECT_EQ(sei.payload_types, lenient);
    };
    expect_types({0, 0, 1, 6, 0x80}, {}, {});
    // Type 5 without bytes lacks its 16-byte identifier. Strict reading stops there, while lenient
    // reading goes on to the recovery point, whose 0xC4 holds frame count 0, an exact match and
    // the stop bit.
    expect_types({0, 0, 1, 6, 5, 0, 6, 1, 0xC4, 0x80}, {}, {6});
    expect_types({0, 0, 1, 6, 45, 1, 9, 6, 1, 0xC4, 0x80}, {}, {45, 6});
    // The 3 after two zeros is an emulation prevention byte and does not count towards the size:
    // the three payload bytes are 0, 0, 1.
    expect_types({0, 0, 1, 6, 4, 3, 0, 0, 3, 1, 39, 1, 9, 0x80}, {4, 39}, {4, 39});
    // With no HRD the payload opens with pic_struct. 0x30 is 3, two clear timestamp flags and 00
    // where a stop bit would be; the 0x90 below is 9, above the highest defined value, 8.
    expect_types(sei_unit(kSeiPicTiming, BitWriter().bits(8, 0x30)), {}, {1});
    expect_types(sei_unit(kSeiPicTiming, BitWriter().bits(8, 0x90)), {}, {});

    const Bytes long_message = sei_unit(5, BitWriter().append(Bytes(0x20E, 7)));
    expect_types(long_message, {5}, {5});
    expect_prefixes_need_more<H264HdrSEI>(long_message, 0, long_message.size(), sps);
}

TEST(H264, DetectionAndConfiguration) {
    const Bytes sets = joined({sps_unit(), pps_unit(), pps_unit({{"id", 1}})});
    const Bytes delimiter = {0, 0, 0, 1, 9, 0x10};
    const Bytes view_info = sei_unit(kSeiViewScalabilityInfo, BitWriter().bits(8, 1));
    const Bytes other_sei = sei_unit(4, BitWriter().bits(8, 1));

    H264StreamDescriptor found;
    ASSERT_TRUE(found.Detect(joined({delimiter, other_sei, sets, slice_unit()}), true));
    EXPECT_EQ(copy_of(found.GetBuffer()), sets);
    EXPECT_EQ(found.pps_map.size(), 2u);
    ASSERT_TRUE(found.Detect(joined({view_info, sets, other_sei, slice_unit()}), true));
    EXPECT_EQ(copy_of(found.GetBuffer()), joined({view_info, sets}));
    EXPECT_TRUE(found.Detect(
        joined({sps_unit({{"header", 0x6F}, {"profile_idc", 118}}), pps_unit(), slice_unit()}), true));
    EXPECT_EQ(found.sps.num_views_minus1, 1u);

    // The sets hold PPS 0 and 1, so this slice refers to one that is not there. That matters only
    // to the call with true.
    const Bytes unknown_pps = joined({sets, slice_unit({{"pps_id", 2}})});
    EXPECT_TRUE(found.Detect(unknown_pps));
    EXPECT_FALSE(found.Detect(unknown_pps, true));
    EXPECT_FALSE(found.Detect(sets));
    EXPECT_TRUE(found.sps.IsValid());
    EXPECT_FALSE(found.Detect(joined({sets, slice_unit({{"header", 0xC1}})})));

    // A set cut short is not completed by the zeros of the next start code.
    const Bytes cut_sps = first_bytes(sps_unit(), sps_unit().size() - 2);
    EXPECT_FALSE(found.Detect(joined({cut_sps, pps_unit(), slice_unit()})));
    // The valid SPS of the calls before must not survive a new Detect either.
    EXPECT_FALSE(found.sps.IsValid());
}

TEST(H264, DescriptionOfFieldPicturesWithCameraData) {
    BitWriter camera;
    camera.bits(64, 0xf7493eb3d4004796).bits(64, 0x8686c9707b64372a).append({'U', 'M', 'I', 'D'});
    camera.pad_to(36).bits(8, 0x60).pad_to(41).bits(8, 0xC0).pad_to(76);
    detected_video video;
    ASSERT_EQ(
        detect_video_stream(STREAM_MVC_VIEW,
                            joined({sps_unit(), pps_unit(), sei_unit(5, camera), slice_unit()}), 0, video),
        kOk);
    // The MVC view type reports both views stacked, 2 x 1080 lines, and 1920:2160 is the ratio
    // 16:18.
    EXPECT_EQ(video.details.height, 2160u);
    EXPECT_EQ(video.details.aspect_y, 18u);
    EXPECT_EQ(video.details.scan_flags, uint32_t{SCAN_INTERLACED | SCAN_BOTTOM_FIELD_FIRST});
}

TEST(H264, EverySliceOfARealStreamReadsAsInFfmpeg) {
    const std::string path = fixture("headers_interlaced_hrd.264");
    const Bytes stream = read_file(path);
    H264StreamDescriptor kept;
    ASSERT_TRUE(kept.Detect(stream, true));

    std::map<std::string, std::vector<int64_t>> values;
    for (const ByteSpan unit : units_of(stream)) {
        if (kept.slice.Parse(unit.first(std::min<size_t>(unit.size(), 64)), kept.sps_map, kept.pps_map)) {
            values["pic_order_cnt_lsb"].push_back(kept.slice.pic_order_cnt_lsb);
            values["slice_qp_delta"].push_back(kept.slice.slice_qp_delta);
        }
        // One SEI object serves the whole stream, so a present flag must not outlast its unit, or
        // the value would be listed again.
        if (!kept.sei.Parse(unit, kept.sps, kLenient)) continue;
        if (kept.sei.pic_timing.present) values["pic_struct"].push_back(kept.sei.pic_timing.pic_struct);
        if (kept.sei.recovery_point.present)
            values["exact_match_flag"].push_back(kept.sei.recovery_point.exact_match_flag);
        for (const auto& entry : kept.sei.buffering_period.nal) {
            values["initial_cpb_removal_delay[0]"].push_back(entry.initial_cpb_removal_delay);
        }
    }
    // The loop below visits just the keys that exist, so without this count an element that was
    // never read would go unnoticed.
    EXPECT_EQ(values.size(), 5u);
    for (const auto& [element, ours] : values) EXPECT_EQ(ours, traced_values(path, element)) << element;
}

}  // namespace
}  // namespace trovix::test
