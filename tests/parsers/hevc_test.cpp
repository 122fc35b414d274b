/*
 * Checks the H.265 header parsers and stream detection with units assembled field by field and
 * with a fixture stream. Named fields can be replaced through Changes to test ranges; the unnamed
 * ones fill syntax that has to be stepped over exactly, so a right value near the end of a set
 * shows that the bits before it were consumed correctly. Lengths in the SPS set the widths in
 * slices and timing messages. Slices and SEI messages look up their parameter sets in maps, which
 * therefore have to be filled first.
 */
#include "parsers/hevc/slice.h"
#include "parsers/hevc/stream_descriptor.h"
#include "tests/parsers/video_syntax.h"

namespace trovix::test {
namespace {

using namespace SPL_HEVC;

// Seven bits hold the clear forbidden bit and the type; nine hold layer 0 and the temporal id plus
// one, which must not be 0.
BitWriter& write_header(BitWriter& writer, uint8_t type) { return writer.bits(7, type).bits(9, 1); }

/// With two sub-layers, the lower of which states only a level.
void write_profile(Syntax& s) {
    // The low five bits are profile 1. Flag 0 of the compatibility word is its top bit, so
    // 0x60000000 sets flags 1 and 2. Of the values tested below, 0x20000000 lacks the profile's
    // own flag and 0x40800000 adds flag 8.
    s.U(8, "space_tier_profile", 1);
    s.U(32, "compatibility", 0x60000000);
    // 0x4000 says that the lower sub-layer has no profile but a level, then fills up to eight
    // pairs of bits; 90 is that level.
    s.bits(4, 0b1001).bits(44, 0).bits(8, 120).bits(16, 0x4000).bits(8, 90);
}

/// With sub-picture parameters in the timing messages.
void write_hrd(Syntax& s) {
    // Lengths are stored minus one: 7 makes the main delays 8 bits long and 3 makes the
    // sub-picture ones 4. The 20 zero bits in the timing messages below are therefore 8 + 8 + 4.
    s.bits(3, 0b101).bits(8, 0).bits(5, 3).flag(true).bits(5, 3).bits(12, 0).bits(5, 7).bits(5, 7).bits(5, 7);
    for (int layer = 0; layer < 2; ++layer) {
        s.flag(true).ue(0);
        // A rate value of 9 means 10 units of 64 bits per second, the 640 expected below. The cap
        // is above the legal 31, so a count of 32 still gets its 33 entries.
        for (int64_t i = std::min<int64_t>(s.UE("cpb_cnt_minus1", 0), 40); i >= 0; --i)
            s.ue(9).ue(9).ue(9).ue(9).flag(false);
    }
}

Bytes vps_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    write_header(s, kNalVps).bits(6, 3);
    s.U(6, "max_layers_minus1", 0);
    s.bits(4, 0b0011);
    s.U(16, "reserved", 0xFFFF);
    write_profile(s);
    s.flag(false).ue(4).ue(2).ue(0).bits(6, 0);
    // With a single layer id, each further layer set is one flag, so the count doubles as the
    // number of bits.
    s.bits(s.UE("num_layer_sets_minus1", 0), 0);
    s.flag(true).bits(32, 1).bits(32, 25).flag(false);
    const int64_t hrd_count = s.UE("num_hrd_parameters", 0);
    // The first HRD has no flag for its common part, hence the width i > 0. The six ones are a
    // fixed rate, duration 0 and count 0 for two sub-layers.
    for (int64_t i = 0; i < hrd_count; ++i) s.ue(0).bits(i > 0, 1).bits(2, 0).bits(6, 0x3F);
    return s.flag(false).nal_unit();
}

/// Three sets: -1 -2 +1; predicted with +1, which drops one picture; predicted again from those three.
void write_reference_sets(Syntax& s) {
    s.UE("num_short_term_ref_pic_sets", 3);
    s.UE("num_negative_pics", 2);
    s.ue(1).ue(0).flag(true).ue(0).flag(true).ue(0).flag(true);
    // Three pictures are predicted with four flags, the last one for the step itself. Adding 1 to
    // -1, -2 and +1 gives 0, which is dropped, -1 and +2; the step adds +1.
    s.flag(true).flag(false).ue(0).bits(4, 0xF);
    // Four entries again, as three pictures are left. A clear used flag is followed by one that
    // says whether the picture is kept; 0b11 is two entries. Had the dropped picture been counted,
    // a fifth would be expected and the rest misread.
    s.flag(true).flag(true).ue(4).bits(2, 0b00).bits(2, 0b01).bits(2, 0b11);
    s.flag(true);
    s.UE("num_long_term_ref_pics", 1);
    s.bits(9, 1);
}

Bytes sps_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    write_header(s, kNalSps).bits(4, 0);
    s.U(3, "max_sub_layers_minus1", 1);
    s.flag(true);
    write_profile(s);
    s.UE("id", 0);
    s.UE("chroma_format_idc", 1);
    s.UE("width", 1920);
    // Four crop steps of two lines leave 1080 in 4:2:0. In 4:2:2 a step is one line, which leaves
    // 1084.
    s.ue(1088).flag(true).ue(0).ue(0).ue(0).ue(4);
    s.UE("bit_depth_luma_minus8", 0);
    s.ue(0);
    s.UE("log2_max_pic_order_cnt_lsb_minus4", 4);
    s.flag(false).ue(4).ue(2).ue(0).ue(0);
    // Blocks of 2^(3 + 3) = 64 samples make 30 x 17 = 510 of them, so slice addresses take 9 bits.
    // A value of 4 would mean blocks of 128, and 3 + 0xFFFFFFFE wraps to 1 in 32 bits.
    s.UE("log2_diff_coding_block_size", 3);
    s.ue(0).ue(3).ue(0).ue(0).bits(2, 0b11);
    // Nineteen of the twenty matrices take the default. The last is written out below: a DC value
    // and 64 zero steps, each coded as a single 1 bit.
    for (int matrix = 0; matrix < 19; ++matrix) s.flag(false).ue(0);
    s.flag(true).se(3).bits(64, UINT64_MAX).bits(2, 0).flag(true).bits(8, 0x77).ue(0).ue(2).flag(false);
    write_reference_sets(s);
    s.bits(2, 0).flag(true).bits(3, 0).flag(true).ue(0);
    s.UE("chroma_sample_loc_type", 0);
    // The third bit announces the field information with which a picture timing message then
    // begins.
    s.bits(4, 0b0010).flag(true).bits(32, 1);
    s.U(32, "time_scale", 25);
    s.flag(false).flag(true);
    write_hrd(s);
    s.flag(true).bits(3, 0).ue(0).ue(2).ue(1).ue(16);
    s.UE("log2_max_mv_length_vertical", 15);
    return s.nal_unit();
}

Bytes pps_unit(Changes changes = {}) {
    Syntax s(std::move(changes));
    write_header(s, kNalPps);
    s.UE("id", 0);
    // The flag allows dependent segments, which gives a slice that is not the first of its picture
    // one more bit before the address.
    s.ue(0).flag(true).bits(6, 0).ue(0).ue(0);
    s.SE("init_qp_minus26", 0);
    s.bits(3, 0);
    s.SE("cb_qp_offset", 0);
    s.se(0).bits(6, 0b000010);
    s.UE("num_tile_columns_minus1", 1);
    return s.ue(0).flag(false).ue(14).bits(4, 0b1100).nal_unit();
}

Bytes slice_unit(bool first) {
    BitWriter s;
    write_header(s, 1).flag(first).ue(0);
    if (!first) s.flag(false).bits(9, 300);
    return s.ue(kSliceP).bits(8, 77).nal_unit();
}

// The size is written as one byte, so the payload has to stay below 255 bytes.
Bytes sei_unit(uint8_t nal_type, uint8_t payload_type, const BitWriter& payload) {
    BitWriter s;
    return write_header(s, nal_type)
        .bits(8, payload_type)
        .bits(8, payload.bytes().size())
        .append(payload.bytes())
        .nal_unit();
}

TEST(Hevc, NalHeader) {
    EXPECT_EQ(parsed<THEVCHdrNU>({0, 0, 1, 0x40, 1}), kValid);
    // A start code alone is invalid, and one byte more asks for further data. The prefix checks in
    // these tests therefore begin at 5.
    EXPECT_EQ(parsed<THEVCHdrNU>({0, 0, 0, 1}), kInvalid);
    EXPECT_EQ(parsed<THEVCHdrNU>({0, 0, 0, 1, 0x40}), kNeedMoreData);
    EXPECT_EQ(parsed<THEVCHdrNU>({0, 0, 1, 0x40, 0}), kInvalid);
    EXPECT_EQ(parsed<THEVCHdrNU>({0, 0, 1, 0xC0, 1}), kInvalid);
    EXPECT_EQ(parsed<THEVCHdrSPS>(pps_unit()), kInvalid);
}

TEST(Hevc, ParameterSetRanges) {
    expect_outcomes<THEVCHdrVPS>(vps_unit, {
                                               {{{"max_layers_minus1", 1}}, kInvalid, kValid},
                                               {{{"reserved", 0xFFFE}}, kInvalid, kValid},
                                               {{{"space_tier_profile", 0x41}}, kInvalid, kValid},
                                               {{{"num_layer_sets_minus1", 1024}}, kInvalid},
                                               {{{"num_hrd_parameters", 1024}}, kValid},
                                               {{{"num_hrd_parameters", 1025}}, kInvalid},
                                           });
    expect_outcomes<THEVCHdrSPS>(sps_unit, {
                                               {{{"max_sub_layers_minus1", 7}}, kInvalid},
                                               {{{"compatibility", 0x20000000}}, kInvalid, kValid},
                                               {{{"compatibility", 0x40800000}}, kInvalid, kValid},
                                               {{{"id", 16}}, kInvalid},
                                               {{{"chroma_format_idc", 4}}, kInvalid},
                                               {{{"width", 0}}, kInvalid},
                                               {{{"bit_depth_luma_minus8", 7}}, kInvalid, kValid},
                                               {{{"log2_max_pic_order_cnt_lsb_minus4", 13}}, kInvalid},
                                               {{{"log2_diff_coding_block_size", 4}}, kInvalid},
                                               {{{"log2_diff_coding_block_size", 0xFFFFFFFE}}, kInvalid},
                                               {{{"num_short_term_ref_pic_sets", 65}}, kInvalid},
                                               {{{"num_negative_pics", 0xFFFFFFFF}}, kInvalid},
                                               {{{"num_long_term_ref_pics", 33}}, kInvalid},
                                               {{{"chroma_sample_loc_type", 6}}, kInvalid, kValid},
                                               {{{"time_scale", 0}}, kInvalid, kValid},
                                               {{{"cpb_cnt_minus1", 31}}, kValid},
                                               {{{"cpb_cnt_minus1", 32}}, kInvalid},
                                               {{{"log2_max_mv_length_vertical", 16}}, kInvalid, kValid},
                                           });
    // The lowest initial QP is -(26 + 6 x 6) = -62, reached with 14-bit luma.
    expect_outcomes<THEVCHdrPPS>(pps_unit, {
                                               {{{"id", 64}}, kInvalid},
                                               {{{"init_qp_minus26", -62}}, kValid},
                                               {{{"init_qp_minus26", -63}}, kInvalid, kValid},
                                               {{{"cb_qp_offset", 13}}, kInvalid, kValid},
                                               {{{"num_tile_columns_minus1", 4'000'000'000}}, kInvalid},
                                           });
    expect_prefixes_need_more<THEVCHdrVPS>(vps_unit(), 5, vps_unit().size() - 1);
    expect_prefixes_need_more<THEVCHdrSPS>(sps_unit(), 5, sps_unit().size() - 1);
    expect_prefixes_need_more<THEVCHdrPPS>(pps_unit(), 5, pps_unit().size() - 1);
}

TEST(Hevc, ValuesBehindScalingListsAndPredictedReferenceSets) {
    THEVCHdrSPS sps;
    ASSERT_TRUE(sps.ParseBuffer(sps_unit()));
    EXPECT_EQ(sps.GetPictureRate(), 25);
    EXPECT_EQ(sps.hrd.GetBitRate(sps.hrd.sub_layers.at(1).nal.at(0)), 640u);
    // This field lies behind the scaling lists, the reference sets and the HRD, so it comes out
    // right only if those were read to the exact bit.
    EXPECT_EQ(sps.log2_max_mv_length_horizontal, 16u);
    EXPECT_EQ(sps.GetVisibleRect().height(), 1080u);
    ASSERT_TRUE(sps.ParseBuffer(sps_unit({{"chroma_format_idc", 2}})));
    EXPECT_EQ(sps.GetVisibleRect().height(), 1084u);
}

TEST(Hevc, ADependentSegmentDoesNotMarkTheNextPicture) {
    HEVCSpsMap sps_map;
    HEVCPpsMap pps_map;
    ASSERT_TRUE(sps_map[0].ParseBuffer(sps_unit()) && pps_map[0].ParseBuffer(pps_unit()));
    THEVCHdrSlice slice;
    BitWriter dependent;
    ASSERT_TRUE(slice.ParseBuffer(
        write_header(dependent, 1).flag(false).ue(0).flag(true).bits(9, 509).nal_unit(), sps_map, pps_map));
    EXPECT_EQ(slice.slice_segment_address, 509u);
    // A first segment carries no dependent flag. If the one from the segment before were left set,
    // the slice type and order count would be skipped.
    ASSERT_TRUE(slice.ParseBuffer(slice_unit(true), sps_map, pps_map));
    EXPECT_EQ(slice.slice_pic_order_cnt_lsb, 77u);
    EXPECT_TRUE(slice.ParseFirstSliceFlag(slice_unit(true)) && slice.first_slice_segment_in_pic_flag);
}

TEST(Hevc, TimingMessages) {
    HEVCSpsMap sps_map;
    ASSERT_TRUE(sps_map[3].ParseBuffer(sps_unit({{"id", 3}})));
    // Field structure 2, then the delays, the number of decoding units and two units. The second
    // has no delay increment, as the last unit never does, so the data fits a count of two.
    const auto timing = [](uint64_t units_minus1) {
        return sei_unit(
            kNalPrefixSei, 1,
            BitWriter().bits(7, 2 << 3).bits(20, 0).ue(units_minus1).flag(false).ue(5).bits(4, 9).ue(6));
    };
    THEVCHdrSEI sei;
    ASSERT_TRUE(sei.ParseBuffer(timing(1), sps_map));
    EXPECT_TRUE(sei.payload_types.empty()) << "there is no SPS 0";

    // The buffering period names SPS 3, and the same object keeps that choice for the timing
    // message after it. The 32 bits are four 8-bit delays and offsets, the last of them 4.
    ASSERT_TRUE(sei.ParseBuffer(sei_unit(kNalPrefixSei, 0, BitWriter().ue(3).bits(9, 0).bits(32, 0x01020304)),
                                sps_map));
    EXPECT_EQ(sei.buffering_period.nal.at(0).initial_alt_cpb_removal_offset, 4u);
    ASSERT_TRUE(sei.ParseBuffer(timing(1), sps_map));
    EXPECT_TRUE(sei.pic_timing.IsField());
    EXPECT_EQ(sei.pic_timing.num_nalus_in_du_minus1, (std::vector<uint32_t>{5, 6}));

    // 501 units would fit the 510 blocks of the picture, but the payload has data for two;
    // 4,000,000,001 fit no picture. The message is dropped while the unit still parses.
    for (const uint64_t too_many : {500ULL, 4'000'000'000ULL}) {
        ASSERT_TRUE(sei.ParseBuffer(timing(too_many), sps_map));
        EXPECT_TRUE(sei.payload_types.empty());
    }
    // Pictures wider than any level allows have no more units than the largest such picture.
    HEVCSpsMap wide;
    // 600,000 x 1088 makes 9375 x 17 = 159,375 blocks, more than both counts tested, so the
    // picture's own size is not what refuses the second.
    ASSERT_TRUE(wide[0].ParseBuffer(sps_unit({{"width", 600'000}})));
    for (const uint32_t units : {139'264u, 139'265u}) {
        BitWriter payload;
        // The set flag gives the units a common delay increment, so a unit is just a NAL count of
        // 0, one bit.
        payload.bits(27, 2 << 23).ue(units - 1).flag(true).bits(4, 0);
        for (uint32_t i = 0; i < units; ++i) payload.flag(true);
        BitWriter unit;
        write_header(unit, kNalPrefixSei).bits(8, 1);
        size_t size = payload.align().bytes().size();
        for (; size >= 255; size -= 255) unit.bits(8, 255);
        THEVCHdrSEI fresh;
        ASSERT_TRUE(fresh.ParseBuffer(unit.bits(8, size).append(payload.bytes()).nal_unit(), wide));
        // The constant comes from the H.264 parser because both standards number picture timing 1.
        EXPECT_EQ(fresh.HasPayloadType(SPL_H264::kSeiPicTiming), units == 139'264u) << units;
    }
    ASSERT_TRUE(sei.ParseBuffer(sei_unit(kNalPrefixSei, 6, BitWriter().se(-3).bits(2, 0b10)), sps_map));
    EXPECT_EQ(sei.recovery_point.recovery_poc_cnt, -3);
    // A structure-of-pictures message (payloadType 128, a first byte like the trailing bits') is a message
    // like any other: the one after it is read too.
    const Bytes recovery = BitWriter().se(-5).bits(2, 0b10).bytes();
    BitWriter two;
    write_header(two, kNalPrefixSei)
        .bits(8, 128)
        .bits(8, 2)
        .bits(16, 0x0142)
        .bits(8, 6)
        .bits(8, recovery.size());
    ASSERT_TRUE(sei.ParseBuffer(two.append(recovery).nal_unit(), sps_map));
    EXPECT_TRUE(sei.HasPayloadType(128));
    EXPECT_TRUE(sei.HasPayloadType(SPL_H264::kSeiRecoveryPoint));
    EXPECT_EQ(sei.recovery_point.recovery_poc_cnt, -5);
    expect_prefixes_need_more<THEVCHdrSEI>(timing(1), 5, timing(1).size(), sps_map);
}

TEST(Hevc, Detection) {
    const Bytes sets = joined({vps_unit(), sps_unit(), pps_unit()});
    const Bytes first = slice_unit(true);
    // 0x80 sets the forbidden bit, so no reading of the header can accept this unit.
    const Bytes broken = {0, 0, 1, 0x80, 1};
    const auto sei = [](uint8_t type) { return sei_unit(type, 4, BitWriter().bits(8, 1)); };
    struct Case {
        const char* what;
        Bytes stream;
        bool detected;
    };
    // A broken unit undoes everything but a complete access unit.
    const Case cases[] = {
        {"a slice up to the end", joined({sets, first}), true},
        {"the next picture", joined({sets, first, slice_unit(false), first, broken}), true},
        {"the same picture", joined({sets, first, slice_unit(false), broken}), false},
        {"a prefix SEI", joined({sets, first, sei(kNalPrefixSei), broken}), true},
        {"a suffix SEI", joined({sets, first, sei(kNalSuffixSei), broken}), false},
        {"a repeated SPS", joined({sets, first, sps_unit(), broken}), true},
        {"a repeat framed otherwise", joined({sets, first, Bytes{0}, sps_unit(), Bytes{0, 0}, broken}), true},
        {"a changed SPS", joined({sets, first, sps_unit({{"width", 1280}}), first}), false},
        {"no picture", sets, false},
        {"the SPS before the VPS", joined({sps_unit(), vps_unit(), pps_unit(), first}), false},
        {"no start code", Bytes(50, 7), false},
    };
    // One descriptor runs through the cases, so sets found in one must not help the next.
    HEVCStreamDescriptor found;
    for (const Case& c : cases) EXPECT_EQ(found.Detect(c.stream, true), c.detected) << c.what;
    // With false, more data may follow, and a slice with nothing behind it does not complete its
    // picture.
    EXPECT_FALSE(found.Detect(joined({sets, first}), false));

    const Bytes late = joined({broken, sets, first});
    ASSERT_TRUE(found.Detect(late, true));
    // Detection starts over behind the broken unit. The pointer refers to the caller's bytes, so
    // they have to outlive it.
    EXPECT_EQ(found.start, late.data() + broken.size());
    EXPECT_EQ(found.sps_map.at(0).bytes, sps_unit());
}

TEST(Hevc, EverySliceOfARealStreamReadsAsInFfmpeg) {
    const std::string path = fixture("headers_422_hrd.265");
    const Bytes stream = read_file(path);
    HEVCStreamDescriptor found;
    ASSERT_TRUE(found.Detect(stream, true));
    // The descriptor keeps raw bytes beside each header, while the parsers want maps of headers
    // alone.
    const HEVCSpsMap sps_map = {{0, found.sps_map.at(0).header}};
    const HEVCPpsMap pps_map = {{0, found.pps_map.at(0).header}};

    std::map<std::string, std::vector<int64_t>> values;
    THEVCHdrSlice slice;
    THEVCHdrSEI sei;
    for (const ByteSpan unit : units_of(stream)) {
        // The fields compared lie within the first 16 bytes, so the picture data is left out;
        // units that are not slices fail to parse and add nothing.
        if (slice.ParseBuffer(unit.first(std::min<size_t>(unit.size(), 16)), sps_map, pps_map)) {
            values["slice_type"].push_back(slice.slice_type);
            // An IDR slice has no order count in its header, so listing one would put the values
            // out of step with the trace.
            if (!slice.IsIdr()) values["slice_pic_order_cnt_lsb"].push_back(slice.slice_pic_order_cnt_lsb);
        }
        if (sei.ParseBuffer(unit, sps_map) && sei.HasPayloadType(SPL_H264::kSeiPicTiming)) {
            values["pic_dpb_output_delay"].push_back(sei.pic_timing.pic_dpb_output_delay);
        }
    }
    // A key that was never filled would be missed by the loop below, so the number of elements is
    // checked first.
    EXPECT_EQ(values.size(), 3u);
    for (const auto& [element, ours] : values) EXPECT_EQ(ours, traced_values(path, element)) << element;
}

}  // namespace
}  // namespace trovix::test
