// AVC and HEVC video through the importer and the real decoder modules, in transport and elementary streams:
// every frame read in order and sought in any order, against FFmpeg's pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// An importer whose pictures go into a frame of the host's, as these codecs require.
class ExternalFrameHost {
public:
    /// In scan mode a transport stream must be read without an index; an elementary stream of these codecs
    /// has no times to find its frames by, and is indexed.
    ExternalFrameHost(bool scan_mode, const std::string& path) : host_(FOURCC_I420, scan_mode) {
        host_.info().use_external_frame = 1;
        if (path.ends_with(".ts")) host_.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    }

    mpegInInfo& info() { return host_.info(); }
    ImporterHost& host() { return host_; }

    bool open(const std::string& path) {
        if (!host_.open(path)) return false;
        const uint32_t width = info().width;
        const uint32_t height = info().height;
        chroma_width_ = (width + 1) / 2;
        chroma_rows_ = (height + 1) / 2;
        picture_.assign(size_t{width} * height + 2 * size_t{chroma_width_} * chroma_rows_, 0);
        frame_ = frame_desc{};
        frame_.width = width;
        frame_.height = height;
        frame_.fourcc = FOURCC_I420;
        frame_.planes[0] = picture_.data();
        frame_.planes[1] = frame_.planes[0] + size_t{width} * height;
        frame_.planes[2] = frame_.planes[1] + size_t{chroma_width_} * chroma_rows_;
        frame_.strides[0] = static_cast<int32_t>(width);
        frame_.strides[1] = frame_.strides[2] = static_cast<int32_t>(chroma_width_);
        info().external_frame_desc = &frame_;
        return true;
    }

    const Picture& picture() const { return picture_; }

    std::vector<Picture> read_all() {
        std::vector<Picture> pictures;
        for (uint32_t result = mpegInSeekFrame(&info(), 0); result == 0; result = mpegInGetNextFrame(&info()))
            pictures.push_back(picture_);
        return pictures;
    }

private:
    ImporterHost host_;
    Picture picture_;
    frame_desc frame_{};
    uint32_t chroma_width_ = 0;
    uint32_t chroma_rows_ = 0;
};

uint32_t ffprobe_frame_count(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        path + "'");
    return static_cast<uint32_t>(std::stoul(std::string(text.begin(), text.end())));
}

class NalVideoFrames : public testing::TestWithParam<ModeCase> {};

TEST_P(NalVideoFrames, AreFfmpegsPicturesInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    EXPECT_EQ(host.info().frame_count, ffprobe_frame_count(path));
    // The picture that the stream shows, cropped at each side that it names.
    const auto stream = ffprobe_stream(path, "v:0");
    EXPECT_EQ(host.info().width, std::stoul(stream.at("width")));
    EXPECT_EQ(host.info().height, std::stoul(stream.at("height")));
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    const std::vector<Picture> pictures = host.read_all();
    ASSERT_EQ(pictures.size(), expected.size()) << testing::PrintToString(host.host().take_errors());
    std::vector<size_t> wrong;
    for (size_t frame = 0; frame < pictures.size(); ++frame) {
        if (pictures[frame] != expected[frame]) wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<size_t>{});
    EXPECT_EQ(mpegInGetNextFrame(&host.info()), 2u) << "past the last frame";
}

TEST_P(NalVideoFrames, SoughtInShuffledOrderAreThoseReadInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(expected.size(), host.info().frame_count);
    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(2024));
    std::vector<std::string> wrong;
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0) {
            wrong.push_back(std::to_string(frame) + " failed");
        } else if (host.picture() != expected[size_t(frame)]) {
            wrong.push_back(std::to_string(frame));
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{}) << testing::PrintToString(host.host().take_errors());
}

// A host that sets `i_frames_are_keys` above 1 asks for that many frames of run-in before each AVC target: a
// scan-mode seek decodes from the key picture of the frame that many before it (the key time it publishes),
// and still gives the frame asked for, in scan and SR mode.
TEST(AvcRunIn, AScanModeSeekStartsDecodingThatManyFramesBefore) {
    constexpr uint32_t kRunIn = 30;
    const std::string path = fixture("avc_open_gop.ts");
    for (const bool sr_mode : {false, true}) {
        SCOPED_TRACE(sr_mode ? "sr" : "scan");
        ImporterHost sr_host;
        ExternalFrameHost scan_host(true, path);
        mpegInInfo& info = sr_mode ? sr_host.info() : scan_host.info();
        info.i_frames_are_keys = kRunIn;
        info.use_all_frames = sr_mode ? 1 : 0;
        info.index_mode_policy = MPEGIN_INDEX_NEVER;
        ASSERT_TRUE(sr_mode ? sr_host.open(path) : scan_host.open(path));
        const std::vector<Picture> expected = ffmpeg_i420_pictures(path, info.width, info.height);
        ASSERT_EQ(expected.size(), info.frame_count);
        const double period = 27'000'000.0 / info.frame_rate;
        for (const uint32_t frame : {70u, 50u, 31u, 60u}) {
            ASSERT_EQ(mpegInSeekFrame(&info, frame), 0u) << frame;
            EXPECT_TRUE((sr_mode ? copy_i420(info) : scan_host.picture()) == expected[frame]) << frame;
            const double run_in_start = double(info.video_start_time) + (frame - kRunIn) * period;
            EXPECT_LE(double(info.published_key_time), run_in_start + period / 2) << frame;
        }
    }
}

// A frame server asks for each frame by number: runs of consecutive frames, every few frames, and frames
// stepped backwards, each of which must be the picture that reading in order gives, whichever road the seek
// takes (decoding on from the frame before, or seeking afresh).
TEST_P(NalVideoFrames, SoughtOneAfterAnotherAreThoseReadInOrder) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(expected.size(), host.info().frame_count);
    const int count = static_cast<int>(expected.size());
    std::vector<int> order;
    for (int frame = count / 3; frame < std::min(count, count / 3 + 30); ++frame) order.push_back(frame);
    for (int frame = 1; frame < count; frame += 7) order.push_back(frame);
    for (int frame = 5; frame < count; frame += 3) order.push_back(frame);
    for (int frame = count - 1; frame >= std::max(0, count - 20); --frame) order.push_back(frame);
    order.push_back(0);
    order.push_back(1);
    std::vector<std::string> wrong;
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0) {
            wrong.push_back(std::to_string(frame) + " failed");
        } else if (host.picture() != expected[size_t(frame)]) {
            wrong.push_back(std::to_string(frame));
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{}) << testing::PrintToString(host.host().take_errors());
    // Reading on from the last seek goes on in order.
    ASSERT_EQ(mpegInGetNextFrame(&host.info()), 0u);
    EXPECT_TRUE(host.picture() == expected[2]);
}

const ModeCase kCases[] = {
    // Parameter sets with scaling lists, longer together than 255 bytes.
    {"va_avc_scaling_lists.ts", true},
    {"va_avc_scaling_lists.ts", false},
    {"avc_open_gop.ts", true},
    {"avc_open_gop.ts", false},
    {"avc_open_gop.264", true},
    {"avc_long_gop.ts", true},
    {"avc_long_gop.264", false},
    {"avc_1080p.ts", true},
    {"avc_1080p.264", false},
    {"avc_crop_left_top.ts", false},
    {"avc_crop_left_top.264", true},
    {"avc_mbaff.ts", true},
    {"avc_mbaff.264", false},
    {"avc_no_b.ts", true},
    {"hevc_open_gop.ts", true},
    {"hevc_open_gop.ts", false},
    {"hevc_open_gop.265", true},
    {"hevc_radl.ts", false},
    {"hevc_350x286.265", true},
    // AVC-Intra: frames of one size, counted from the length of the data and found by multiplication.
    {"va_avc_intra50_one_header.264", true},
};
INSTANTIATE_TEST_SUITE_P(AvcHevc, NalVideoFrames, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

/// The value of each syntax element the first time FFmpeg's trace of the stream's headers names it.
std::map<std::string, int64_t> traced_header_values(const std::string& path) {
    const Bytes trace =
        output_of("ffmpeg -nostdin -v trace -i '" + path +
                  "' -map 0:v -c copy -bsf:v trace_headers -f null - 2>&1 | grep trace_headers");
    const std::string text(trace.begin(), trace.end());
    static const std::regex kElement(R"(\]\s+\d+\s+(\w+)\s+[01]+ = (-?\d+))");
    std::map<std::string, int64_t> values;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kElement);
         match != std::sregex_iterator(); ++match) {
        values.emplace((*match)[1], std::stoll((*match)[2]));
    }
    return values;
}

class SequenceInfo : public testing::TestWithParam<const char*> {};

// What the parameter sets say reaches the host as FFmpeg reads them, at the first picture.
TEST_P(SequenceInfo, IsWhatTheParameterSetsSay) {
    const std::string path = fixture(GetParam());
    ExternalFrameHost host(true, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    ASSERT_EQ(mpegInSeekFrame(&host.info(), 0), 0u);
    std::map<std::string, int64_t> traced = traced_header_values(path);
    // Elements that a stream leaves out are 0 in the blocks, unless the standard infers another value.
    const auto value = [&](const std::string& name, int64_t inferred = 0) {
        const auto found = traced.find(name);
        return found == traced.end() ? inferred : found->second;
    };
    std::map<std::string, std::pair<int64_t, int64_t>> compared;  // Name: ours, FFmpeg's.
    const auto compare = [&](const std::string& name, int64_t ours, int64_t theirs) {
        if (ours != theirs) compared[name] = {ours, theirs};
    };
    if (host.info().avc_present) {
        const mpegInAvcInfo& avc = host.info().avc_info;
        compare("frame_mbs_only_flag", avc.frame_mbs_only_flag, value("frame_mbs_only_flag"));
        compare("mb_adaptive_frame_field_flag", avc.mb_adaptive_frame_field_flag,
                value("mb_adaptive_frame_field_flag"));
        compare("chroma_format_idc", avc.chroma_format_idc, value("chroma_format_idc", 1));
        compare("pic_struct_present_flag", avc.pic_struct_present_flag, value("pic_struct_present_flag"));
        compare("timing_info_present_flag", avc.timing_info_present_flag, value("timing_info_present_flag"));
        compare("num_units_in_tick", avc.num_units_in_tick, value("num_units_in_tick"));
        compare("time_scale", avc.time_scale, value("time_scale"));
        compare("fixed_frame_rate_flag", avc.fixed_frame_rate_flag, value("fixed_frame_rate_flag"));
        compare("field_pic_flag", avc.field_pic_flag, value("field_pic_flag"));
        compare("log2_max_frame_num", avc.log2_max_frame_num, value("log2_max_frame_num_minus4") + 4);
        compare("pic_order_cnt_type", avc.pic_order_cnt_type, value("pic_order_cnt_type"));
        compare("log2_max_pic_order_cnt_lsb", avc.log2_max_pic_order_cnt_lsb,
                value("log2_max_pic_order_cnt_lsb_minus4") + 4);
        compare("max_num_ref_frames", avc.max_num_ref_frames, value("max_num_ref_frames"));
        compare("num_ref_idx_l0_default_active", avc.num_ref_idx_l0_default_active,
                value("num_ref_idx_l0_default_active_minus1") + 1);
        compare("num_ref_idx_l1_default_active", avc.num_ref_idx_l1_default_active,
                value("num_ref_idx_l1_default_active_minus1") + 1);
        compare("pic_init_qp", avc.pic_init_qp, value("pic_init_qp_minus26") + 26);
        compare("pic_init_qs", avc.pic_init_qs, value("pic_init_qs_minus26") + 26);
        compare("chroma_qp_index_offset", avc.chroma_qp_index_offset, value("chroma_qp_index_offset"));
        compare("gaps_in_frame_num_value_allowed_flag", avc.gaps_in_frame_num_value_allowed_flag,
                value("gaps_in_frame_num_allowed_flag"));
        compare("video_signal_type_present_flag", avc.signal.video_signal_type_present_flag,
                value("video_signal_type_present_flag"));
        compare("video_format", avc.signal.video_format, value("video_format"));
        compare("video_full_range_flag", avc.signal.video_full_range_flag, value("video_full_range_flag"));
        compare("colour_primaries", avc.signal.colour_primaries, value("colour_primaries"));
        compare("nal_hrd_parameters_present_flag", avc.nal_hrd_parameters_present_flag,
                value("nal_hrd_parameters_present_flag"));
        compare("vcl_hrd_parameters_present_flag", avc.vcl_hrd_parameters_present_flag,
                value("vcl_hrd_parameters_present_flag"));
    } else {
        const mpegInHevcInfo& hevc = host.info().hevc_info;
        compare("general_progressive_source_flag", hevc.general_progressive_source_flag,
                value("general_progressive_source_flag"));
        compare("general_interlaced_source_flag", hevc.general_interlaced_source_flag,
                value("general_interlaced_source_flag"));
        compare("general_frame_only_constraint_flag", hevc.general_frame_only_constraint_flag,
                value("general_frame_only_constraint_flag"));
        compare("chroma_format_idc", hevc.chroma_format_idc, value("chroma_format_idc"));
        compare("vui_parameters_present_flag", hevc.vui_parameters_present_flag,
                value("vui_parameters_present_flag"));
        const mpegInHevcVui& vui = hevc.vui;
        compare("aspect_ratio_info_present_flag", vui.aspect_ratio_info_present_flag,
                value("aspect_ratio_info_present_flag"));
        compare("video_signal_type_present_flag", vui.video_signal_type_present_flag,
                value("video_signal_type_present_flag"));
        compare("frame_field_info_present_flag", vui.frame_field_info_present_flag,
                value("frame_field_info_present_flag"));
        compare("field_seq_flag", vui.field_seq_flag, value("field_seq_flag"));
        compare("default_display_window_flag", vui.default_display_window_flag,
                value("default_display_window_flag"));
        compare("vui_timing_info_present_flag", vui.vui_timing_info_present_flag,
                value("vui_timing_info_present_flag"));
        compare("vui_num_units_in_tick", vui.vui_num_units_in_tick, value("vui_num_units_in_tick"));
        compare("vui_time_scale", vui.vui_time_scale, value("vui_time_scale"));
        compare("vui_hrd_parameters_present_flag", vui.vui_hrd_parameters_present_flag,
                value("vui_hrd_parameters_present_flag"));
        compare("bitstream_restriction_flag", vui.bitstream_restriction_flag,
                value("bitstream_restriction_flag"));
        compare("min_spatial_segmentation_idc", vui.min_spatial_segmentation_idc,
                value("min_spatial_segmentation_idc"));
        compare("max_bits_per_min_cu_denom", vui.max_bits_per_min_cu_denom,
                value("max_bits_per_min_cu_denom", vui.bitstream_restriction_flag ? -1 : 0));
        compare("log2_max_mv_length_horizontal", vui.log2_max_mv_length_horizontal,
                value("log2_max_mv_length_horizontal", 15));
        compare("log2_max_mv_length_vertical", vui.log2_max_mv_length_vertical,
                value("log2_max_mv_length_vertical", 15));
        // The packed layout that hosts read.
        EXPECT_EQ(offsetof(mpegInHevcInfo, vui), 22u);
        EXPECT_EQ(sizeof(mpegInHevcVui), 94u);
    }
    EXPECT_EQ(compared, (std::map<std::string, std::pair<int64_t, int64_t>>{}));
}

INSTANTIATE_TEST_SUITE_P(Streams, SequenceInfo,
                         testing::Values("avc_open_gop.264", "avc_mbaff.ts", "avc_422_10bit.264",
                                         "hevc_open_gop.265", "hevc_main10.ts"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The clock timestamps of an elementary stream's pic_timing messages time its pictures: scan mode finds the
// frames by them, without an index.
TEST(AvcClockTimestamps, TimeTheFramesOfAnElementaryStream) {
    const std::string path = fixture("va_avc_clock_timestamps.264");
    ExternalFrameHost host(true, path);
    host.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    EXPECT_EQ(host.info().video_start_time, 10 * 27'000'000);
    EXPECT_EQ(host.info().frame_count, 50u);
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_TRUE(host.read_all() == expected) << testing::PrintToString(host.host().take_errors());
    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    std::vector<int> wrong;
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 || host.picture() != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(host.host().take_errors());
}

// AVC-Intra is counted from the length of its data, without an index: a length that leaves part of a frame
// is not AVC-Intra's.
TEST(AvcIntra, TheLengthGivesTheFrameCount) {
    const Bytes whole = read_file(fixture("va_avc_intra50_one_header.264"));
    ScratchFolder folder;
    for (const size_t cut : {size_t{0}, size_t{100}}) {
        const std::string path = folder.file("cut" + std::to_string(cut) + ".264");
        write_file(path, std::span(whole).first(whole.size() - cut));
        ExternalFrameHost host(true, path);
        host.info().index_mode_policy = MPEGIN_INDEX_NEVER;
        if (cut == 0) {
            ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
            EXPECT_EQ(host.info().frame_count, 12u);
            EXPECT_EQ(host.info().video_end_time, 12 * 27'000'000 / 50);
        } else {
            EXPECT_FALSE(host.open(path)) << cut;
        }
    }
}

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

class CutAvc : public testing::TestWithParam<ModeCase> {};
class DamagedVideo : public testing::TestWithParam<ModeCase> {};

// A cut stream gives the pictures that are there, as FFmpeg decodes them, and ends.
TEST_P(CutAvc, GivesThePicturesThatAreThere) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, "");
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, host.info().width, host.info().height);
    ASSERT_GT(expected.size(), 10u);
    const std::vector<Picture> pictures = host.read_all();
    ASSERT_GE(pictures.size() + 2, expected.size());
    // The last picture or two may be the cut one, which each decoder conceals in its own way.
    for (size_t frame = 0; frame + 2 < expected.size(); ++frame)
        EXPECT_EQ(pictures[frame], expected[frame]) << frame;
}

// Whatever the damage, each frame either comes or fails with a text, in order and sought, and nothing hangs.
TEST_P(DamagedVideo, GivesEachFrameOrAnError) {
    const std::string path = fixture(GetParam().fixture);
    ExternalFrameHost host(GetParam().scan_mode, "");
    if (!host.open(path)) {
        EXPECT_NE(host.host().take_errors(), std::vector<std::string>{});
        return;
    }
    const uint32_t count = host.info().frame_count;
    ASSERT_GT(count, 0u);
    uint32_t result = mpegInSeekFrame(&host.info(), 0);
    uint32_t steps = 0;
    for (; result != 2 && steps <= count; ++steps) {
        if (result == 1) {
            EXPECT_NE(host.host().take_errors(), std::vector<std::string>{}) << steps;
        }
        result = mpegInGetNextFrame(&host.info());
    }
    EXPECT_LE(steps, count) << "steps past the frame count";
    std::vector<int> order(count);
    for (uint32_t frame = 0; frame < count; ++frame) order[frame] = static_cast<int>(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int frame : order) {
        const uint32_t sought = mpegInSeekFrame(&host.info(), uint32_t(frame));
        EXPECT_TRUE(sought == 0 || sought == 1) << frame;
        if (sought == 1) {
            EXPECT_NE(host.host().take_errors(), std::vector<std::string>{}) << frame;
        }
    }
}

const ModeCase kCut[] = {
    {"va_avc_truncated.ts", true},
    {"va_avc_truncated.ts", false},
    {"va_avc_truncated.264", true},
};
INSTANTIATE_TEST_SUITE_P(Avc, CutAvc, testing::ValuesIn(kCut),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

const ModeCase kDamaged[] = {
    {"va_avc_truncated.ts", true}, {"va_avc_truncated.264", false}, {"va_avc_damaged.ts", true},
    {"va_avc_damaged.ts", false},  {"va_avc_damaged.264", false},   {"va_avc_damaged.264", true},
    {"va_hevc_damaged.ts", true},  {"va_hevc_damaged.ts", false},   {"va_hevc_damaged.265", false},
};
INSTANTIATE_TEST_SUITE_P(AvcHevc, DamagedVideo, testing::ValuesIn(kDamaged),
                         [](const testing::TestParamInfo<ModeCase>& param) {
                             return case_name(param.param);
                         });

class FramesPastThePictures : public testing::TestWithParam<const char*> {};

// Ten seconds without pictures between two halves: scan mode counts frames across the gap that no picture
// has. Read in order, each frame before the gap is its picture, and the step into the gap, over a second
// long, refuses as a seek there does, rather than handing out the second half's pictures as the frames that
// follow; the decoder starts again at the next seek.
TEST_P(FramesPastThePictures, StopAtALongGapAndSeeksGoOn) {
    const std::string path = fixture(GetParam());
    ExternalFrameHost host(true, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    const uint32_t width = host.info().width;
    const uint32_t height = host.info().height;
    const std::vector<Picture> expected = ffmpeg_i420_pictures(path, width, height);
    const uint32_t count = host.info().frame_count;
    ASSERT_GT(count, expected.size() + 20);
    constexpr uint32_t kBeforeGap = 50;  // The first half: two seconds at 25 frames a second.
    uint32_t frame = 0;
    uint32_t result = mpegInSeekFrame(&host.info(), 0);
    for (; result == 0; result = mpegInGetNextFrame(&host.info()), ++frame) {
        ASSERT_LT(frame, kBeforeGap);
        EXPECT_EQ(host.info().picture_substituted, 0u) << frame;
        EXPECT_EQ(host.picture(), expected[frame]) << frame;
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(frame, kBeforeGap);
    EXPECT_TRUE(host.host().has_error("Unable to find frame 50, must use index mode"))
        << testing::PrintToString(host.host().take_errors());
    // The decoder starts again at the next seek, before the gap and after it.
    for (const uint32_t target : {10u, 40u, count - 1, 20u}) {
        ASSERT_EQ(mpegInSeekFrame(&host.info(), target), 0u)
            << target << testing::PrintToString(host.host().take_errors());
        if (target < 50) {
            EXPECT_EQ(host.picture(), expected[target]) << target;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ReorderingDecoders, FramesPastThePictures,
                         testing::Values("va_gap_avc.ts", "va_gap_hevc.ts", "va_gap_mpeg4.ts"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             return std::regex_replace(name, std::regex("[^A-Za-z0-9]"), "_");
                         });

/// ffprobe's names of the colour codes of ITU-T H.273 that the fixtures use.
uint32_t colour_code(const std::string& name) {
    static const std::map<std::string, uint32_t> kCodes = {
        {"bt709", 1}, {"smpte170m", 6}, {"bt2020", 9}, {"bt2020nc", 9}, {"smpte2084", 16}};
    const auto code = kCodes.find(name);
    return code == kCodes.end() ? 0 : code->second;
}

class ColourDescription : public testing::TestWithParam<const char*> {};

// The colour description of the sequence headers reaches the host as ffprobe reads it, and the next file,
// which has none, shows none.
TEST_P(ColourDescription, IsFfprobesAndGoesWithTheFile) {
    const std::string path = fixture(GetParam());
    const Bytes probed = output_of(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=color_primaries,color_transfer,color_space "
        "-of default=nw=1 '" +
        path + "'");
    std::map<std::string, uint32_t> expected;
    static const std::regex kLine(R"((\w+)=(\w+))");
    const std::string text(probed.begin(), probed.end());
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kLine); match != std::sregex_iterator();
         ++match) {
        expected[(*match)[1]] = colour_code((*match)[2]);
    }
    ASSERT_EQ(expected.size(), 3u) << text;
    ASSERT_NE(expected["color_primaries"], 0u) << text;

    // Index mode: a second of video is too short for scan mode to trust.
    ExternalFrameHost host(false, path);
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.host().take_errors());
    EXPECT_EQ(host.info().colour_description, 1u);
    EXPECT_EQ(host.info().colour_primaries, expected["color_primaries"]);
    EXPECT_EQ(host.info().transfer_characteristics, expected["color_transfer"]);
    EXPECT_EQ(host.info().matrix_coefficients, expected["color_space"]);
    mpegInClose(&host.info());

    ASSERT_TRUE(host.open(fixture("va_gap_avc.ts"))) << testing::PrintToString(host.host().take_errors());
    EXPECT_EQ(host.info().colour_description, 0u);
    EXPECT_EQ(host.info().colour_primaries, 0u);
    EXPECT_EQ(host.info().transfer_characteristics, 0u);
    EXPECT_EQ(host.info().matrix_coefficients, 0u);
}

INSTANTIATE_TEST_SUITE_P(AvcHevcProres, ColourDescription,
                         testing::Values("va_colour_avc.ts", "va_colour_hevc.ts", "va_colour_prores.mov"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             return std::regex_replace(name, std::regex("[^A-Za-z0-9]"), "_");
                         });

}  // namespace
}  // namespace trovix::test
