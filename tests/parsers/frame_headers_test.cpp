// The formats with one header a frame: VC-3, H.263, JPEG 2000, DV and ProRes.
#include "parsers/dv/dv_info.h"
#include "parsers/h263/picture_header.h"
#include "parsers/j2k/codestream_header.h"
#include "parsers/prores/frame_header.h"
#include "parsers/vc3/frame_header.h"
#include "tests/parsers/video_syntax.h"
#include "video/detection/detect_video_stream.h"

namespace trovix::test {
namespace {

// The vector is taken by value, so the caller's frame stays as it was. The patch overwrites and
// never grows the vector: offset plus patch size must stay within it.
Bytes patched(Bytes bytes, size_t offset, const Bytes& patch) {
    std::ranges::copy(patch, bytes.begin() + offset);
    return bytes;
}

/// `first` is confirmed by a second frame like it, and refuted by `other`.
template <class Descriptor>
void expect_confirmation(const Bytes& first, const Bytes& other) {
    // A lone frame passes the plain call but not the one with `true`, which wants a second frame
    // to confirm it. A second frame that differs makes even the plain call fail. One descriptor
    // serves all the calls, so a result must not leak into the next one.
    Descriptor found;
    EXPECT_FALSE(found.Detect(first, true));
    EXPECT_FALSE(found.Detect(joined({first, other})));
    EXPECT_FALSE(found.IsDetected());
    EXPECT_TRUE(found.Detect(first));
    const Bytes stream = joined({{7}, first, first});
    EXPECT_TRUE(found.Detect(stream, true));
    // The leading byte 7 belongs to no frame, so the start has to be found one byte in.
    EXPECT_EQ(found.start, stream.data() + 1);
    EXPECT_EQ(copy_of(found.GetBuffer()), first);
}

TEST(Vc3, HeaderAndDetection) {
    using namespace SPL_VC3;
    const Bytes stream = read_file(fixture("headers_scalable.dnxhd"));
    // The file holds two frames of equal size, and the sum checked below shows that half of it is
    // one whole frame.
    const Bytes frame = first_bytes(stream, stream.size() / 2);
    VC3Hdr header;
    // From the second byte on, the low halves hold the time code's digits, units first: 4 and 6
    // are frame 24 with the drop-frame flag, as 6 is 2 plus the flag 4. Then 9 and 5 give 59
    // seconds, 8 and 5 give 58 minutes, 3 and 2 give 23 hours. The high halves must be ignored.
    ASSERT_TRUE(header.Parse(patched(frame, 48, {0x80, 0x14, 0x26, 0x39, 0x45, 0x58, 0x65, 0x73, 0x82})));
    EXPECT_EQ(header.header_size + header.frame_data_size + kEndMarkerSize, frame.size());
    const VC3TimeCode& code = header.time_code;
    EXPECT_EQ(Bytes({code.hours, code.minutes, code.seconds, code.frames, code.drop_frame}),
              Bytes({23, 58, 59, 24, 1}));

    // The two bytes are the low half of the header size: 0x0970, or 2416, is accepted and one more
    // is refused.
    EXPECT_EQ(parsed<VC3Hdr>(patched(frame, 2, {0x09, 0x70})), kValid);
    EXPECT_EQ(parsed<VC3Hdr>(patched(frame, 2, {0x09, 0x71})), kInvalid);
    EXPECT_EQ(parsed<VC3Hdr>(patched(frame, 2, {0x02, 0x81, 2})), kInvalid);
    EXPECT_EQ(parsed<VC3Hdr>(patched(frame, 7, {0xA1})), kInvalid);
    EXPECT_EQ(parsed<VC3Hdr>(patched(frame, 42, {0x04, 0xD4})), kInvalid);
    EXPECT_FALSE(VC3StreamDescriptor().Detect(first_bytes(frame, 647)));
    EXPECT_TRUE(VC3StreamDescriptor().Detect(first_bytes(frame, 648)));
    expect_confirmation<VC3StreamDescriptor>(frame, patched(frame, 42, {0x04, 0xD3}));
}

Bytes h263_picture(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(22, 0x20).bits(8, 2);
    s.U(2, "markers", 2);
    s.bits(3, 0);
    // Formats other than 7 have the short picture header, so the extended fields and their named
    // values, such as type, aspect and divisor, are not written.
    if (s.U(3, "format", 7) != 7) return s.bits(11, 0).bits(48, 0xFFFFFFFFFF).bytes();
    s.bits(3, 1).bits(3, 6).flag(true).bits(14, 8);
    s.U(3, "type", 0);
    s.bits(6, 1).flag(false);
    const int64_t aspect = s.U(4, "aspect", 1);
    // Width is stored as a quarter minus one and height as a quarter: (175 + 1) * 4 = 704 and 300
    // * 4 = 1200.
    s.bits(9, 175).flag(true).bits(9, 300);
    // Aspect code 15 announces an explicit ratio, whose two bytes would otherwise be missing
    // before the clock fields.
    if (aspect == 15) s.bits(8, 5).bits(8, 4);
    s.flag(true);
    s.U(7, "divisor", 60);
    return s.bytes();
}

TEST(H263, HeaderAndDetection) {
    using namespace SPL_H263;
    H263HdrPicture header;
    ASSERT_TRUE(header.Parse(h263_picture()));
    EXPECT_EQ(std::pair(header.GetWidth(), header.GetHeight()), std::pair(704, 1200));
    // The set flag before the divisor selects the factor 1001, so a picture lasts 60 * 1001 /
    // 1800000 s, which is 333666.67 units of 100 ns, cut to 333666.
    EXPECT_EQ(header.GetFrameDuration(), 333'666);
    expect_outcomes<H263HdrPicture>(h263_picture, {{{{"format", 0}}, kInvalid},
                                                   {{{"format", 6}}, kInvalid},
                                                   {{{"markers", 3}}, kInvalid},
                                                   {{{"divisor", 0}}, kInvalid}});
    expect_prefixes_need_more<H263HdrPicture>(h263_picture(), 0, h263_picture().size());
    EXPECT_EQ(parsed<H263HdrPicture>(Bytes(8, 1)), kNoOutcome);

    // I, P, improved PB, B, EI and EP pictures as MPEG video codes their types; 6 and 7 are reserved.
    const uint8_t coding_types[] = {1, 2, 2, 3, 1, 2, 0, 0};
    for (uint32_t type = 0; type < 8; ++type) {
        ASSERT_TRUE(header.Parse(h263_picture({{"type", type}}))) << type;
        EXPECT_EQ(header.GetMpegCodingType(), coding_types[type]) << type;
    }
    ASSERT_TRUE(header.Parse(h263_picture({{"format", 2}})));
    EXPECT_EQ(header.GetMpegCodingType(), 1);
    EXPECT_TRUE(header.HasPixelAspect());
    EXPECT_EQ(header.GetPixelAspectCode(), 2) << "12:11";
    ASSERT_TRUE(header.Parse(h263_picture({{"aspect", 15}})));
    EXPECT_EQ(header.GetPixelAspectCode(), 15);
    EXPECT_EQ(header.par_width, 5);
    EXPECT_EQ(header.par_height, 4);

    const Bytes qcif = h263_picture({{"format", 2}});
    expect_confirmation<H263StreamDescriptor>(qcif, h263_picture({{"format", 3}}));
    // The plain call wants the picture at the very first byte; expect_confirmation has just found
    // the same stream with `true`.
    EXPECT_FALSE(H263StreamDescriptor().Detect(joined({{7}, qcif, qcif})));
}

Bytes j2k_header(Changes changes = {}) {
    Syntax s(std::move(changes));
    s.bits(32, 0xFF4FFF51);
    // The segment length must fit the component count: 38 + 3 * 5 = 53. The valid case with one
    // component has 38 + 3 = 41 for the same reason.
    s.U(16, "Lsiz", 53);
    s.U(16, "Rsiz", 0);
    s.U(32, "Xsiz", 64);
    s.U(32, "Ysiz", 48);
    s.U(32, "XOsiz", 0);
    s.U(32, "YOsiz", 0);
    s.bits(32, 64).bits(32, 48).bits(64, 0);
    s.U(16, "Csiz", 5);
    for (int i = 0; i < 4; ++i) s.append({7, 1, 1});
    s.U(24, "last", 0x070101);
    return s.bytes();
}

TEST(Jpeg2000, HeaderAndDetection) {
    using namespace SPL_J2K;
    // Image offsets must lie inside the 64 x 48 image: 63 and 47 leave a single sample, 64 or 48
    // leave none. 16384 components is an allowed count, but their bytes aren't there, so more data
    // is asked for.
    expect_outcomes<J2kHdrSIZ>(j2k_header, {
                                               {{{"Lsiz", 41}, {"Csiz", 1}}, kValid},
                                               {{{"Lsiz", 40}}, kInvalid},
                                               {{{"Lsiz", 49192}}, kInvalid},
                                               {{{"Rsiz", 5}}, kInvalid},
                                               {{{"Xsiz", 0}}, kInvalid},
                                               {{{"XOsiz", 63}, {"YOsiz", 47}}, kValid},
                                               {{{"XOsiz", 64}}, kInvalid},
                                               {{{"YOsiz", 48}}, kInvalid},
                                               {{{"XOsiz", 0xFFFFFFFF}}, kInvalid},
                                               {{{"Csiz", 0}}, kInvalid},
                                               {{{"Csiz", 16384}}, kNeedMoreData},
                                           });
    expect_prefixes_need_more<J2kHdrSIZ>(j2k_header(), 0, j2k_header().size());

    J2kHdrSIZ header;
    EXPECT_TRUE(header.Parse(j2k_header()) && header.full_resolution);
    // The last component now has a horizontal step of 2 instead of 1, so not all components have
    // full resolution.
    EXPECT_TRUE(header.Parse(j2k_header({{"last", 0x070201}})) && !header.full_resolution);
    const Bytes broadcast = j2k_header({{"Rsiz", 0x0102}});
    // Parsing a segment starts at its length, so the two 2-byte markers in front are skipped.
    EXPECT_TRUE(header.ParseSegment(ByteSpan(broadcast).subspan(4), SPL::Strictness::kLenient));

    const Bytes body(8, 0x55);
    expect_confirmation<J2kStreamDescriptor>(joined({j2k_header(), body}),
                                             joined({j2k_header({{"Lsiz", 47}, {"Csiz", 3}}), body}));
}

Bytes with_rate_pack(const Bytes& frame, uint8_t flags, uint8_t rate, uint8_t phase) {
    // The last byte is a check on the three before it: for 0x80, 0x24 and 1 the sum is 0xA5, and
    // 0xA5 ^ 0x55 = 0xF0. The pack fills bytes 468 to 472.
    return patched(frame, 468,
                   {0x64, flags, rate, phase, static_cast<uint8_t>((flags + rate + phase) ^ 0x55)});
}

TEST(Dv, TimeCodeAudioAndRefusals) {
    using namespace SPL_DV;
    const Bytes frame = read_file(fixture("headers_625.dv"));
    DVInfo info;
    // The last byte of the audio pack holds the sampling rate code in bits 3 to 5, so 0x08 is code
    // 1, 44100 Hz.
    ASSERT_TRUE(info.Parse(patched(frame, 483, {0x50, 0, 0, 0, 0x08})));
    EXPECT_EQ(info.frame_bytes, frame.size());
    EXPECT_EQ(info.time_code.frame_count, 1500u);
    EXPECT_EQ(std::pair(info.audio.sample_rate, info.audio.channels), std::pair(44100u, 2u));
    ASSERT_TRUE(info.Parse(read_file(fixture("headers_525_50mbit.dv"))));
    // One hour of drop-frame time code: 30 * 3600 = 108000 numbers, less two in each of 54
    // minutes, leaves 107892.
    EXPECT_EQ(info.time_code.frame_count, 107'892u);
    EXPECT_EQ(dv_data_rate(info.kind), 50u);

    expect_prefixes_need_more<DVInfo>(frame, 0, 5);
    EXPECT_EQ(parsed<DVInfo>(first_bytes(frame, 119'999)), kNeedMoreData);
    EXPECT_EQ(parsed<DVInfo>(patched(frame, 1, {8})), kInvalid);
    EXPECT_EQ(parsed<DVInfo>(patched(frame, 451, {0xC0})), kInvalid) << "60 Hz video in a 50 Hz frame";
    EXPECT_EQ(parsed<DVInfo>(patched(frame, 451, {0xF1})), kInvalid) << "an unknown signal type";
    // The video fields need the bytes up to 472, where the rate pack ends, so 473 bytes suffice
    // without the rest of the frame.
    EXPECT_FALSE(info.ParseVideo(first_bytes(frame, 472)));
    EXPECT_TRUE(info.ParseVideo(first_bytes(frame, 473)));
}

TEST(Dv, RatePack) {
    const Bytes sd = read_file(fixture("headers_525_50mbit.dv"));
    const Bytes hd720 = patched(sd, 451, {0xD8});
    constexpr uint32_t kInterlaced = SCAN_INTERLACED | SCAN_BOTTOM_FIELD_FIRST;
    constexpr uint32_t kPulledDown = SCAN_PROGRESSIVE | SCAN_OWN_DISPLAY_DURATION;
    struct Case {
        const char* what;
        Bytes frame;
        std::tuple<int64_t, int64_t, uint32_t> period_display_scan;
    };
    // The period is that of the frames in the stream, the display duration that of the pictures
    // shown: 1001/24000 s is 417083 units of 100 ns. Where they differ, the scan flags say so. A
    // wrong check byte makes the pack count for nothing, and flag 0x20 drops the factor 1.001,
    // giving 166667 and 416667.
    const Case cases[] = {
        {"24p in 60i", with_rate_pack(sd, 0x80, 0x24, 1), {333'667, 417'083, kPulledDown}},
        {"a wrong check byte",
         patched(with_rate_pack(sd, 0x80, 0x24, 1), 472, {0}),
         {333'667, 333'667, kInterlaced}},
        {"60 fields", with_rate_pack(sd, 0, 0x60, 0), {333'667, 333'667, kInterlaced}},
        {"720p60", hd720, {166'833, 166'833, SCAN_PROGRESSIVE}},
        {"native 24p", with_rate_pack(hd720, 0, 0x24, 15), {417'083, 417'083, SCAN_PROGRESSIVE}},
        {"30p in 60p", with_rate_pack(hd720, 0, 0x30, 0), {166'833, 333'667, kPulledDown}},
        {"whole rates", with_rate_pack(hd720, 0x20, 0x24, 2), {166'667, 416'667, kPulledDown}},
    };
    for (const Case& c : cases) {
        detected_video video;
        ASSERT_EQ(detect_video_stream(STREAM_DV, c.frame, 0, video), kOk) << c.what;
        const video_details& got = video.details;
        EXPECT_EQ(std::tuple(got.frame_period, got.display_duration, got.scan_flags), c.period_display_scan)
            << c.what;
    }
}

TEST(ProRes, HeaderMustBeWhole) {
    const Bytes frame = read_file(fixture("headers_interlaced.prores"));
    // The header size is the 16-bit number after the 8 bytes of frame size and signature. It
    // counts its own two bytes, so the header ends at 8 plus that number.
    const size_t header_end = 8 + big_endian<2>(frame, 8);
    SPL_ProRes::ProResStreamDescriptor found;
    ASSERT_TRUE(found.Detect(frame));
    EXPECT_EQ(found.header_end, frame.data() + header_end);
    // One whole header makes Detect succeed, but it doesn't count as a confirmed detection.
    EXPECT_FALSE(found.IsDetected());
    for (size_t size = 0; size < header_end; ++size)
        EXPECT_FALSE(found.Detect(first_bytes(frame, size))) << size;
    EXPECT_FALSE(found.Detect(patched(frame, 4, {'x'})));

    // A header that claims to be empty, cut off inside its fields.
    EXPECT_FALSE(found.Detect(first_bytes(patched(frame, 8, {0, 0}), 20)));
    EXPECT_TRUE(found.header.NeedMoreData());
}

}  // namespace
}  // namespace trovix::test
