// SR mode through the exported functions: AVC pictures in order and sought, coded frames handed out in decode
// order, fed back as a host's external frames, a failing group read during the index build, instances that
// read ahead side by side, and the raw and decoding AVC SR readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "tests/importer/host_files.h"
#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"
#include "video/gop/gop_reader.h"
#include "video/gop/gop_record.h"

namespace trovix::test {
namespace {

constexpr const char* kAllFrames = "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p";

std::string safe_name(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<Picture> split_pictures(const Bytes& bytes, size_t size) {
    std::vector<Picture> pictures;
    for (size_t at = 0; at + size <= bytes.size(); at += size) {
        pictures.emplace_back(bytes.begin() + int64_t(at), bytes.begin() + int64_t(at + size));
    }
    return pictures;
}

/// FFmpeg's pictures of a file, of the size that an open instance gives.
std::vector<Picture> ffmpeg_pictures(const std::string& path, const mpegInInfo& info) {
    return split_pictures(ffmpeg_output(path, kAllFrames), size_t{info.width} * info.height * 3 / 2);
}

/// Which of the frames named come out wrong from one reader.
std::vector<int> wrong_after_seeks(mpegInInfo& info, const std::vector<Picture>& expected,
                                   std::vector<int> frames) {
    std::vector<int> wrong;
    for (const int frame : frames) {
        if (mpegInSeekFrame(&info, uint32_t(frame)) != 0 || copy_i420(info) != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    return wrong;
}

std::vector<int> shuffled_frames(size_t count, unsigned seed) {
    std::vector<int> order(count);
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = int(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

struct AvcCase {
    const char* fixture;
    bool scan_mode;
};

class AvcSr : public testing::TestWithParam<AvcCase> {};

// B pyramids, open groups whose leading pictures refer to the group before, groups of 250 pictures and of
// two, MBAFF, 1080 lines cropped from 1088, AVC-Intra, and the rates of cameras and broadcasters, whose
// access units the decoder takes in parts.
TEST_P(AvcSr, PicturesInOrderAndSoughtAreFfmpegs) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost host(FOURCC_I420, GetParam().scan_mode);
    host.info().use_all_frames = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_pictures(path, host.info());
    ASSERT_EQ(host.info().frame_count, expected.size());
    const std::vector<Picture> read = host.read_all();
    ASSERT_EQ(read.size(), expected.size()) << testing::PrintToString(host.take_errors());
    std::vector<int> wrong;
    for (size_t frame = 0; frame < read.size(); ++frame)
        if (read[frame] != expected[frame]) wrong.push_back(int(frame));
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(wrong_after_seeks(host.info(), expected, shuffled_frames(expected.size(), 11)),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(
    Streams, AvcSr,
    testing::Values(AvcCase{"avc_open_gop.ts", false}, AvcCase{"avc_open_gop.ts", true},
                    AvcCase{"avc_open_gop.264", false}, AvcCase{"avc_long_gop.ts", false},
                    AvcCase{"avc_long_gop.264", true}, AvcCase{"avc_short_groups.264", false},
                    AvcCase{"avc_mbaff.ts", true}, AvcCase{"avc_mbaff.264", false},
                    AvcCase{"avc_1080p.264", false}, AvcCase{"avc_1080p.ts", true},
                    AvcCase{"va_avc_intra50_one_header.264", true}, AvcCase{"avc_1080i_24m.m2ts", true},
                    AvcCase{"avc_1080i_24m.m2ts", false}, AvcCase{"avc_intra_1080p_50m.ts", true}),
    [](const auto& param) {
        return safe_name(param.param.fixture) + (param.param.scan_mode ? "_scan" : "_index");
    });

// The reader of whole groups (its records take over a megabyte) is made for SR mode only: an open that reads
// picture by picture, in either mode, allocates no block as large, while SR mode does for the same file.
TEST(GroupReader, IsMadeForSrModeOnly) {
    const std::string path = fixture("va_open_gop.ts");
    for (const bool scan_mode : {true, false}) {
        for (const bool sr_mode : {false, true}) {
            ImporterHost host(FOURCC_I420, scan_mode);
            host.info().use_all_frames = sr_mode ? 1 : 0;
            host.log_allocations();
            ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
            ASSERT_EQ(mpegInSeekFrame(&host.info(), 3), 0u) << testing::PrintToString(host.take_errors());
            ASSERT_EQ(mpegInGetNextFrame(&host.info()), 0u) << testing::PrintToString(host.take_errors());
            const std::vector<uint64_t> sizes = host.allocations();
            const uint64_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
            const std::string mode = std::string(scan_mode ? "scan" : "index") + (sr_mode ? " sr" : "");
            if (sr_mode) {
                EXPECT_GE(largest, sizeof(GopReader)) << mode;
            } else {
                EXPECT_LT(largest, sizeof(GopReader)) << mode;
            }
        }
    }
}

// The host reads the file itself and states its length and frame count: a frame is found by multiplication
// and the host's frame records, in SR mode from the group of its key frame on.
TEST(HostSized, FramesSoughtInSrModeAreFfmpegs) {
    const std::string path = fixture("va_avc_intra50.264");
    HostFiles files;  // Outlives the instance, which closes its files.
    ImporterHost host;
    mpegInInfo& info = host.info();
    info.use_all_frames = 1;
    files.install(info, int64_t(read_file(path).size()));
    info.host_file_length = info.file_length;
    info.host_frame_count = 12;
    info.extFrameGetFrameInfo = [](void*, int64_t, externalFrameInfo* record) {
        *record = externalFrameInfo{};
        record->flags = EXT_FRAME_I;
        return 0;
    };
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_pictures(path, info);
    ASSERT_EQ(info.frame_count, expected.size());
    EXPECT_EQ(wrong_after_seeks(info, expected, shuffled_frames(expected.size(), 5)), std::vector<int>{})
        << testing::PrintToString(host.take_errors());
    EXPECT_TRUE(host.read_all() == expected) << testing::PrintToString(host.take_errors());
}

bool is_avc(const std::string& path) { return path.find("avc_") != std::string::npos; }

/// One coded frame as SR mode hands it out, with what a host needs to give it back.
struct CodedFrame {
    Bytes bytes;
    externalFrameInfo record{};
};

uint8_t external_flags(uint32_t picture_type) {
    switch (picture_type) {
        case PICTURE_I: return EXT_FRAME_I;
        case PICTURE_P: return EXT_FRAME_P;
        default: return EXT_FRAME_B;
    }
}

/// Every coded frame of the video, in decode order, with its temporal and key offsets.
std::vector<CodedFrame> coded_frames(ImporterHost& host) {
    std::vector<CodedFrame> frames;
    mpegInInfo& info = host.info();
    int64_t group_start = 0;   // The decode number of the group's I frame.
    int64_t display_base = 0;  // The display number of the group's first picture.
    int64_t group_size = 0;
    for (uint32_t result = mpegInGetNextCodedFrame(&info); result == 0;
         result = mpegInGetNextCodedFrame(&info)) {
        const auto decode = static_cast<int64_t>(frames.size());
        if (info.picture_type == PICTURE_I) {
            display_base += group_size;
            group_start = decode;
            group_size = 0;
        }
        ++group_size;
        CodedFrame frame{.bytes = Bytes(info.coded_frame, info.coded_frame + info.coded_frame_size)};
        frame.record.flags = external_flags(info.picture_type);
        frame.record.temporal_offset = static_cast<int8_t>(display_base + info.temporal_reference - decode);
        frame.record.key_frame_offset = static_cast<int8_t>(group_start - decode);
        frames.push_back(std::move(frame));
    }
    return frames;
}

class CodedFrames : public testing::TestWithParam<const char*> {};

TEST_P(CodedFrames, JoinedDecodeToFfmpegsPictures) {
    const std::string path = fixture(GetParam());
    ImporterHost host;
    host.info().use_all_frames = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<CodedFrame> frames = coded_frames(host);
    EXPECT_EQ(frames.size(), host.info().frame_count);
    EXPECT_TRUE(host.has_error("End of stream"));
    EXPECT_EQ(mpegInGetNextCodedFrame(&host.info()), 2u) << "the end stays the end";

    ScratchFolder folder;
    Bytes joined;
    for (const CodedFrame& frame : frames)
        joined.insert(joined.end(), frame.bytes.begin(), frame.bytes.end());
    const std::string coded = folder.file(is_avc(path) ? "coded.264" : "coded.m2v");
    write_file(coded, joined);
    EXPECT_TRUE(ffmpeg_output(coded, kAllFrames) == ffmpeg_output(path, kAllFrames));
}

INSTANTIATE_TEST_SUITE_P(Mpeg, CodedFrames,
                         testing::Values("va_closed_gop.vob", "va_open_gop.ts", "va_mpeg1.mpg",
                                         "va_progressive.m2v", "va_interlaced.ts"),
                         [](const auto& param) { return safe_name(param.param); });
INSTANTIATE_TEST_SUITE_P(Avc, CodedFrames,
                         testing::Values("avc_open_gop.ts", "avc_open_gop.264", "avc_long_gop.ts"),
                         [](const auto& param) { return safe_name(param.param); });

// Without an output FourCC the video is read but not decoded: the same coded frames come out with no decoder
// made, and a frame request is refused rather than decoded with nothing.
TEST(CodedFrames, WithoutOutputFourccNeedNoDecoder) {
    const std::string path = fixture("va_open_gop.ts");
    ImporterHost decoding;
    decoding.info().use_all_frames = 1;
    ASSERT_TRUE(decoding.open(path)) << testing::PrintToString(decoding.take_errors());

    ImporterHost coded_only(0);
    mpegInInfo& info = coded_only.info();
    info.use_all_frames = 1;
    info.output_flags = MPEGIN_OUTPUT_RGB | MPEGIN_OUTPUT_AUDIO;  // RGB alone names no FourCC.
    ASSERT_TRUE(coded_only.open(path)) << testing::PrintToString(coded_only.take_errors());
    EXPECT_EQ(info.output_fourcc, 0u);
    EXPECT_EQ(info.video_present, 1u);
    EXPECT_EQ(mpegInGetVideoDecoderInstance(&info), nullptr);
    EXPECT_EQ(info.frame_count, decoding.info().frame_count);

    const std::vector<CodedFrame> expected = coded_frames(decoding);
    const std::vector<CodedFrame> frames = coded_frames(coded_only);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].bytes, expected[i].bytes) << "frame " << i;

    coded_only.take_errors();
    EXPECT_EQ(mpegInSeekFrame(&info, 3), 1u);
    EXPECT_EQ(mpegInSeekVideoTime(&info, info.video_start_time), 1u);
    EXPECT_EQ(coded_only.take_errors(),
              std::vector<std::string>(2, "No video decoder: the file was opened without an output FourCC"));
    EXPECT_EQ(mpegInGetNextFrame(&info), 1u);
}

/// A host that hands the importer coded frames of its own.
struct ExternalFrames {
    std::vector<CodedFrame> frames;
    uint32_t stream_type = STREAM_MPEG2_VIDEO;

    void install(mpegInInfo& info) {
        info.external_frames = 1;
        info.user_handle = this;
        info.extFrameGetStreamInfo = [](void* handle, externalStreamInfo* stream) {
            stream->frame_count = int64_t(static_cast<ExternalFrames*>(handle)->frames.size());
            stream->stream_type = static_cast<ExternalFrames*>(handle)->stream_type;
            return 0;
        };
        info.extFrameRead = [](void* handle, int64_t frame, int32_t* size) -> const uint8_t* {
            const auto& stored = static_cast<ExternalFrames*>(handle)->frames;
            if (frame < 0 || size_t(frame) >= stored.size()) return nullptr;
            *size = int32_t(stored[size_t(frame)].bytes.size());
            return stored[size_t(frame)].bytes.data();
        };
        info.extFrameGetFrameInfo = [](void* handle, int64_t frame, externalFrameInfo* record) {
            const auto& stored = static_cast<ExternalFrames*>(handle)->frames;
            if (frame < 0 || size_t(frame) >= stored.size()) return -1;
            *record = stored[size_t(frame)].record;
            return 0;
        };
        info.extFrameClose = [](void*) {};
    }
};

class ExternalCodedFrames : public testing::TestWithParam<const char*> {};

TEST_P(ExternalCodedFrames, FedBackGiveFfmpegsPicturesInOrderAndSought) {
    const std::string path = fixture(GetParam());
    ExternalFrames source;
    if (is_avc(path)) source.stream_type = STREAM_AVC;
    {
        ImporterHost host;
        host.info().use_all_frames = 1;
        ASSERT_TRUE(host.open(path));
        source.frames = coded_frames(host);
    }
    ImporterHost host;
    host.info().use_all_frames = 1;
    source.install(host.info());
    ASSERT_TRUE(host.open("frames of the host")) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = split_pictures(
        ffmpeg_output(path, kAllFrames), size_t{host.info().width} * host.info().height * 3 / 2);
    ASSERT_EQ(host.info().frame_count, expected.size());
    EXPECT_TRUE(host.read_all() == expected) << testing::PrintToString(host.take_errors());

    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = int(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<int> wrong;
    for (const int frame : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 ||
            copy_i420(host.info()) != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(Streams, ExternalCodedFrames, testing::Values("va_open_gop.ts", "avc_open_gop.ts"),
                         [](const auto& param) { return safe_name(param.param); });

// In scan mode the host's frames start at time 0 and are as many as the host says, whatever time codes
// their groups carry.
class ExternalCodedFramesInScanMode : public testing::TestWithParam<const char*> {};

TEST_P(ExternalCodedFramesInScanMode, AreAsManyAsTheHostSays) {
    const std::string path = fixture(GetParam());
    ExternalFrames source;
    if (is_avc(path)) source.stream_type = STREAM_AVC;
    {
        ImporterHost host;
        host.info().use_all_frames = 1;
        ASSERT_TRUE(host.open(path));
        source.frames = coded_frames(host);
    }
    ImporterHost host;
    source.install(host.info());
    host.info().index_mode_policy = MPEGIN_INDEX_NEVER;
    ASSERT_TRUE(host.open("frames of the host")) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = split_pictures(
        ffmpeg_output(path, kAllFrames), size_t{host.info().width} * host.info().height * 3 / 2);
    ASSERT_EQ(host.info().frame_count, source.frames.size());
    EXPECT_EQ(host.info().video_start_time, 0);
    ASSERT_EQ(host.info().frame_count, expected.size());
    EXPECT_TRUE(host.read_all() == expected) << testing::PrintToString(host.take_errors());
    EXPECT_EQ(wrong_after_seeks(host.info(), expected, shuffled_frames(expected.size(), 11)),
              std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(Streams, ExternalCodedFramesInScanMode,
                         testing::Values("va_open_gop.ts", "va_late_timecode.m2v"),
                         [](const auto& param) { return safe_name(param.param); });

// Only the end of the stream ends the index: a group that cannot be read fails the open rather than leaving
// an index that stops there.
TEST(SrIndex, AGroupThatCannotBeReadFailsTheOpen) {
    ImporterHost host(FOURCC_I420, false);
    host.info().use_all_frames = 1;
    EXPECT_FALSE(host.open(fixture("va_mpeg1_after_mpeg2.m2v")));
    EXPECT_TRUE(host.has_error("Unable to find extention start code"))
        << testing::PrintToString(host.take_errors());
}

/// Reads every frame, then seeks in an order of its own; answers the frames that came out wrong.
std::vector<int> wrong_frames_of_one_reader(const std::string& path, const std::vector<Picture>& expected,
                                            bool scan_mode, unsigned seed) {
    ImporterHost host(FOURCC_I420, scan_mode);
    host.info().use_all_frames = 1;
    if (!host.open(path)) return {-1};
    std::vector<int> wrong;
    const std::vector<Picture> pictures = host.read_all();
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        if (frame >= pictures.size() || pictures[frame] != expected[frame]) wrong.push_back(int(frame));
    }
    std::mt19937 random(seed);
    for (int seek = 0; seek < 12; ++seek) {
        const auto frame = uint32_t(random() % expected.size());
        if (mpegInSeekFrame(&host.info(), frame) != 0 || copy_i420(host.info()) != expected[frame]) {
            wrong.push_back(int(frame));
        }
        for (uint32_t next = frame + 1; next < expected.size() && next < frame + 20; ++next) {
            if (mpegInGetNextFrame(&host.info()) != 0 || copy_i420(host.info()) != expected[next]) {
                wrong.push_back(int(next));
            }
        }
    }
    return wrong;
}

// Each instance has a read-ahead thread of its own; nothing of one reaches another.
TEST(SrThreads, EightInstancesOnEightThreadsGiveFfmpegsPictures) {
    const std::string path = fixture("va_open_gop.ts");
    const std::vector<Picture> expected = split_pictures(ffmpeg_output(path, kAllFrames), 352 * 288 * 3 / 2);
    std::array<std::vector<int>, 8> wrong;
    std::vector<std::thread> threads;
    for (unsigned reader = 0; reader < wrong.size(); ++reader) {
        threads.emplace_back([&, reader] {
            wrong[reader] = wrong_frames_of_one_reader(path, expected, reader % 2 == 0, reader);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (unsigned reader = 0; reader < wrong.size(); ++reader)
        EXPECT_EQ(wrong[reader], std::vector<int>{}) << reader;
}

// A secondary shares its primary's demuxer while the primary's read-ahead thread uses it.
TEST(SrThreads, ASecondaryOnAThreadOfItsOwnBesideItsPrimary) {
    const std::string path = fixture("va_open_gop.ts");
    const std::vector<Picture> expected = split_pictures(ffmpeg_output(path, kAllFrames), 352 * 288 * 3 / 2);
    ImporterHost primary(FOURCC_I420);
    primary.info().use_all_frames = 1;
    ASSERT_TRUE(primary.open(path));
    ImporterHost secondary(FOURCC_I420);
    ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &primary.info()), 0);
    const auto read_all_of = [&](ImporterHost& host, std::vector<Picture>& pictures) {
        pictures = host.read_all();
    };
    std::vector<Picture> first;
    std::vector<Picture> second;
    std::thread other(read_all_of, std::ref(secondary), std::ref(second));
    read_all_of(primary, first);
    other.join();
    EXPECT_TRUE(first == expected);
    EXPECT_TRUE(second == expected);
    mpegInCloseSecondary(&secondary.info());
}

/// Opens, delivers `steps` frames after a seek, closes, and answers the bytes still held: what a close keeps
/// for a fast re-open of the same file.
int64_t bytes_kept_by_close(const std::string& path, bool sr_mode, uint32_t steps) {
    ImporterHost host;
    host.info().use_all_frames = sr_mode ? 1 : 0;
    const int64_t held = host.bytes_held();
    if (!host.open(path) || mpegInSeekFrame(&host.info(), steps % 7) != 0) return -1;
    for (uint32_t step = 0; step < steps; ++step) {
        if (mpegInGetNextFrame(&host.info()) != 0) return -1;
    }
    mpegInClose(&host.info());
    return host.bytes_held() - held;
}

// A close waits for the group under way, and gives back all that SR mode took.
TEST(SrThreads, ACloseWhileTheThreadReadsAheadIsSafe) {
    const std::string path = fixture("va_open_gop.ts");
    const int64_t kept = bytes_kept_by_close(path, false, 0);
    ASSERT_GE(kept, 0);
    for (uint32_t steps = 0; steps < 40; steps += 3)
        EXPECT_EQ(bytes_kept_by_close(path, true, steps), kept) << steps;
}

// AVC opens only in SR mode without a frame of the host's: each close keeps what the first one kept.
TEST(SrThreads, AnAvcCloseWhileTheThreadReadsAheadIsSafe) {
    const std::string path = fixture("avc_open_gop.ts");
    const int64_t kept = bytes_kept_by_close(path, true, 0);
    ASSERT_GE(kept, 0);
    for (uint32_t steps = 1; steps < 40; steps += 3)
        EXPECT_EQ(bytes_kept_by_close(path, true, steps), kept) << steps;
}

// An AVC primary with its read-ahead thread, a secondary and a decoding AVC SR reader over it, each on a
// thread of its own.
TEST(SrThreads, AnAvcPrimaryASecondaryAndAnAvcSrReaderSideBySide) {
    const std::string path = fixture("avc_open_gop.ts");
    ImporterHost primary(FOURCC_I420, false);
    primary.info().use_all_frames = 1;
    ASSERT_TRUE(primary.open(path));
    const std::vector<Picture> expected = ffmpeg_pictures(path, primary.info());
    ImporterHost secondary(FOURCC_I420);
    ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &primary.info()), 0);
    ImporterHost decoded(FOURCC_I420);
    ASSERT_EQ(mpegInAVCSROpenDecoded(&decoded.info(), &primary.info()), 0)
        << testing::PrintToString(primary.take_errors());
    std::array<std::vector<int>, 3> wrong;
    std::array<ImporterHost*, 3> hosts{&primary, &secondary, &decoded};
    std::vector<std::thread> threads;
    for (size_t reader = 0; reader < hosts.size(); ++reader) {
        threads.emplace_back([&, reader] {
            mpegInInfo& info = hosts[reader]->info();
            const std::vector<Picture> pictures = hosts[reader]->read_all();
            for (size_t frame = 0; frame < expected.size(); ++frame) {
                if (frame >= pictures.size() || pictures[frame] != expected[frame])
                    wrong[reader].push_back(int(frame));
            }
            const std::vector<int> sought =
                wrong_after_seeks(info, expected, shuffled_frames(expected.size(), unsigned(reader)));
            wrong[reader].insert(wrong[reader].end(), sought.begin(), sought.end());
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t reader = 0; reader < hosts.size(); ++reader)
        EXPECT_EQ(wrong[reader], std::vector<int>{})
            << reader << testing::PrintToString(hosts[reader]->take_errors());
    mpegInAVCSRCloseDecoded(&decoded.info());
    EXPECT_EQ(decoded.info().file_open, 0u);
    mpegInAVCSRCloseDecoded(&decoded.info());  // Closing twice does nothing.
    mpegInCloseSecondary(&secondary.info());
}

// A primary in index mode with its read-ahead thread and a secondary over it, used in turn: each keeps its
// own place, and the secondary's close gives back all that its open took.
TEST(SecondReaders, APrimaryAndASecondaryReadSideBySide) {
    const std::string path = fixture("va_open_gop.ts");
    const std::vector<Picture> expected = split_pictures(ffmpeg_output(path, kAllFrames), 352 * 288 * 3 / 2);
    ImporterHost primary(FOURCC_I420, false);
    primary.info().use_all_frames = 1;
    ASSERT_TRUE(primary.open(path));
    ImporterHost secondary(FOURCC_I420);
    const int64_t held = primary.bytes_held();
    ASSERT_EQ(mpegInOpenSecondary(&secondary.info(), &primary.info()), 0)
        << testing::PrintToString(primary.take_errors());
    EXPECT_EQ(secondary.info().frame_count, primary.info().frame_count);
    EXPECT_EQ(secondary.info().audio_present, primary.info().audio_present);

    ASSERT_EQ(mpegInSeekFrame(&primary.info(), 0), 0u);
    ASSERT_EQ(mpegInSeekFrame(&secondary.info(), 40), 0u);
    std::vector<int> wrong;
    for (int step = 1; step < 30; ++step) {
        if (mpegInGetNextFrame(&primary.info()) != 0 || copy_i420(primary.info()) != expected[size_t(step)])
            wrong.push_back(step);
        if (mpegInGetNextFrame(&secondary.info()) != 0 ||
            copy_i420(secondary.info()) != expected[size_t(40 + step)]) {
            wrong.push_back(40 + step);
        }
    }
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(primary.take_errors());
    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = int(frame);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    EXPECT_EQ(wrong_after_seeks(secondary.info(), expected, order), std::vector<int>{});
    std::reverse(order.begin(), order.end());
    EXPECT_EQ(wrong_after_seeks(primary.info(), expected, order), std::vector<int>{});

    mpegInCloseSecondary(&secondary.info());
    EXPECT_EQ(secondary.info().file_open, 0u);
    EXPECT_EQ(primary.bytes_held(), held) << "the secondary gives back what it took, and no more";
    mpegInCloseSecondary(&secondary.info());  // Closing twice does nothing.
    EXPECT_EQ(wrong_after_seeks(primary.info(), expected, {5, 60, 6}), std::vector<int>{});
}

// A record of the host's without a context gets one, which the close releases; the primary's close leaves
// a secondary that is still open reading, as it shares the demuxer and the modules.
TEST(SecondReaders, ASecondaryOwnsWhatItTookAndOutlivesItsPrimary) {
    const std::string path = fixture("va_closed_gop.vob");
    const std::vector<Picture> expected = split_pictures(ffmpeg_output(path, kAllFrames), 352 * 288 * 3 / 2);
    ImporterHost primary(FOURCC_I420);
    ASSERT_TRUE(primary.open(path));
    mpegInInfo record{};
    mpegInInfoInit(&record);
    record.output_fourcc = FOURCC_I420;
    ASSERT_EQ(mpegInOpenSecondary(&record, &primary.info()), 0);
    ASSERT_NE(record.context, nullptr);
    // The secondary's memory comes through the primary's callbacks, whose host stays.
    mpegInClose(&primary.info());
    EXPECT_EQ(wrong_after_seeks(record, expected, {3, 50, 51, 12}), std::vector<int>{});
    mpegInCloseSecondary(&record);
    EXPECT_EQ(record.context, nullptr);
}

// A raw AVC SR reader hands out each picture's access unit in display order, and after a seek the group's
// parameter sets; past the last picture there is none.
TEST(SecondReaders, ARawAvcSrReaderHandsOutTheAccessUnitsInDisplayOrder) {
    const std::string path = fixture("avc_open_gop.ts");
    ImporterHost primary(FOURCC_I420, false);
    primary.info().use_all_frames = 1;
    ASSERT_TRUE(primary.open(path));
    const uint32_t count = primary.info().frame_count;
    std::vector<Bytes> by_display(count);
    const std::vector<CodedFrame> frames = coded_frames(primary);
    ASSERT_EQ(frames.size(), count);
    for (size_t decode = 0; decode < frames.size(); ++decode) {
        const int64_t display = int64_t(decode) + frames[decode].record.temporal_offset;
        ASSERT_TRUE(display >= 0 && display < int64_t(count)) << decode;
        by_display[size_t(display)] = frames[decode].bytes;
    }
    ImporterHost raw(FOURCC_I420);
    ASSERT_EQ(mpegInAVCSROpenRaw(&raw.info(), &primary.info()), 0);
    mpegInInfo& info = raw.info();
    const auto coded_of = [](const mpegInInfo& reader) {
        return Bytes(reader.coded_frame, reader.coded_frame + reader.coded_frame_size);
    };
    ASSERT_EQ(mpegInSeekFrame(&info, 0), 0u) << testing::PrintToString(raw.take_errors());
    EXPECT_GT(info.sps_size, 0u);
    EXPECT_GT(info.pps_size, 0u);
    EXPECT_EQ(info.sps_bytes[4] & 0x1F, 7);
    std::vector<int> wrong;
    for (uint32_t frame = 0; frame < count; ++frame) {
        if ((frame > 0 && mpegInGetNextFrame(&info) != 0) || coded_of(info) != by_display[frame])
            wrong.push_back(int(frame));
    }
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(raw.take_errors());
    for (const uint32_t frame : {count - 1, 30u, 5u, 47u}) {
        EXPECT_EQ(mpegInSeekFrame(&info, frame), 0u);
        EXPECT_TRUE(coded_of(info) == by_display[frame]) << frame;
    }
    mpegInAVCSRCloseRaw(&info);
    EXPECT_EQ(info.file_open, 0u);
    mpegInAVCSRCloseRaw(&info);
}

// Every picture that SR mode delivers points at its own coded picture (`coded_frame`), in an instance of its
// own and in a decoding reader over it, also where groups are so short that the decoder takes pictures of the
// groups after the one shown before it gives that picture out.
TEST(SecondReaders, EachDecodedPictureComesWithItsCodedPicture) {
    for (const char* name :
         {"avc_open_gop.ts", "avc_short_groups.264", "va_open_gop.ts", "va_closed_gop.vob"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        ImporterHost primary(FOURCC_I420, false);
        primary.info().use_all_frames = 1;
        ASSERT_TRUE(primary.open(path)) << testing::PrintToString(primary.take_errors());
        const uint32_t count = primary.info().frame_count;
        std::vector<Bytes> by_display(count);
        const std::vector<CodedFrame> frames = coded_frames(primary);
        ASSERT_EQ(frames.size(), count);
        for (size_t decode = 0; decode < frames.size(); ++decode) {
            const int64_t display = int64_t(decode) + frames[decode].record.temporal_offset;
            ASSERT_TRUE(display >= 0 && display < int64_t(count)) << decode;
            by_display[size_t(display)] = frames[decode].bytes;
        }
        const auto coded_of = [](const mpegInInfo& reader) {
            return Bytes(reader.coded_frame, reader.coded_frame + reader.coded_frame_size);
        };
        // The coded frames of MPEG-1/2 begin with the headers of their group, where a group begins; a
        // delivered picture's own bytes begin at its picture start code.
        const auto is_picture_of = [&](const Bytes& picture, const Bytes& frame) {
            if (picture == frame) return true;
            const Bytes start{0, 0, 1, 0};
            return !is_avc(path) && picture.size() > start.size() && picture.size() < frame.size() &&
                   std::equal(start.begin(), start.end(), picture.begin()) &&
                   std::equal(picture.rbegin(), picture.rend(), frame.rbegin());
        };
        // The decoding readers over another instance read AVC only.
        ImporterHost decoded(FOURCC_I420);
        std::vector<mpegInInfo*> readers{&primary.info()};
        if (is_avc(path)) {
            ASSERT_EQ(mpegInAVCSROpenDecoded(&decoded.info(), &primary.info()), 0)
                << testing::PrintToString(decoded.take_errors());
            readers.push_back(&decoded.info());
        }
        for (mpegInInfo* reader : readers) {
            std::vector<int> wrong;
            for (uint32_t frame = 0; frame < count; ++frame) {
                const uint32_t result = frame == 0 ? mpegInSeekFrame(reader, 0) : mpegInGetNextFrame(reader);
                if (result != 0 || !is_picture_of(coded_of(*reader), by_display[frame]))
                    wrong.push_back(int(frame));
            }
            EXPECT_EQ(wrong, std::vector<int>{})
                << (reader == &primary.info() ? "primary" : "decoding reader");
        }
        if (is_avc(path)) mpegInAVCSRCloseDecoded(&decoded.info());
    }
}

// A decoding reader whose coded picture is lost (here: no memory to keep the group that the decoder was fed
// past) fails with the reason, rather than giving the picture without it as if all were well.
TEST(SecondReaders, ADecodingReaderThatCannotKeepACodedPictureSaysSo) {
    const std::string path = fixture("avc_short_groups.264");
    ImporterHost primary(FOURCC_I420, false);
    primary.info().use_all_frames = 1;
    ASSERT_TRUE(primary.open(path)) << testing::PrintToString(primary.take_errors());
    ImporterHost decoded(FOURCC_I420);
    ASSERT_EQ(mpegInAVCSROpenDecoded(&decoded.info(), &primary.info()), 0);
    // The reader's memory comes through its primary's callbacks; each group holds two pictures.
    primary.refuse_blocks_of(2 * sizeof(gop_frame_entry));
    mpegInInfo& info = decoded.info();
    uint32_t result = mpegInSeekFrame(&info, 0);
    for (uint32_t frame = 1; result == 0 && frame < info.frame_count; ++frame)
        result = mpegInGetNextFrame(&info);
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(primary.has_error("decode_next_picture_SR(), temp_ref 0 not found in GOP") ||
                primary.has_error("decode_next_picture_SR(), temp_ref 1 not found in GOP"))
        << testing::PrintToString(primary.take_errors());
    mpegInAVCSRCloseDecoded(&info);
}

TEST(SecondReaders, NeedAPrimaryWithItsVideoOpen) {
    ImporterHost primary;
    ImporterHost secondary;
    EXPECT_EQ(mpegInOpenSecondary(&secondary.info(), &primary.info()), 1) << "nothing is open";
    EXPECT_EQ(mpegInOpenSecondary(nullptr, &primary.info()), 1);
    EXPECT_EQ(mpegInAVCSROpenRaw(&secondary.info(), nullptr), 1);
    EXPECT_EQ(secondary.info().file_open, 0u);
    mpegInAVCSRCloseRaw(&secondary.info());  // Not open: nothing happens.
}

/// Every sample from `first` on, 16-bit, of an instance that decodes audio.
std::vector<int16_t> samples_from(mpegInInfo& info, int64_t first) {
    std::vector<int16_t> samples(size_t(info.total_samples - first) * info.channels);
    const auto count = static_cast<int32_t>(info.total_samples - first);
    if (mpegInSeekSample64(&info, reinterpret_cast<uint8_t*>(samples.data()), first, count) != count)
        return {};
    return samples;
}

// With every frame kept, audio that starts half a second before the video lengthens the video at its front by
// whole frames: those are substitutes, the next is FFmpeg's first picture, and the first sample is heard with
// the first frame, preceded by the silence that the whole frames leave before the audio.
TEST(SrEarlyAudio, LengthensTheVideoAtItsFront) {
    const std::string path = fixture("mp2_early_audio.ts");
    ImporterHost plain;
    plain.info().keep_audio_start = 1;
    ASSERT_TRUE(plain.open(path)) << testing::PrintToString(plain.take_errors());
    const std::vector<int16_t> audio = samples_from(plain.info(), 0);
    ASSERT_FALSE(audio.empty());

    ImporterHost host;
    mpegInInfo& info = host.info();
    info.use_all_frames = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_pictures(path, info);
    const mpegInInfo& before = plain.info();
    const int64_t frame_ticks = 27'000'000 / 25;
    const int64_t added = (before.video_start_time - before.audio_start_time) / frame_ticks;
    ASSERT_EQ(added, 13);  // 0.53 s from the first sample to the first picture
    EXPECT_EQ(int64_t{info.frame_count}, int64_t(expected.size()) + added);
    EXPECT_EQ(info.video_start_time, before.video_start_time - added * frame_ticks);

    const std::vector<Picture> read = host.read_all();
    ASSERT_EQ(read.size(), info.frame_count) << testing::PrintToString(host.take_errors());
    std::vector<int> wrong;
    for (size_t frame = size_t(added); frame < read.size(); ++frame)
        if (read[frame] != expected[frame - size_t(added)]) wrong.push_back(int(frame));
    EXPECT_EQ(wrong, std::vector<int>{});
    for (const int frame : shuffled_frames(info.frame_count, 5)) {
        ASSERT_EQ(mpegInSeekFrame(&info, uint32_t(frame)), 0u) << testing::PrintToString(host.take_errors());
        EXPECT_EQ(info.picture_substituted, frame < added ? 1u : 0u) << "frame " << frame;
        EXPECT_TRUE(copy_i420(info) == read[size_t(frame)]) << "frame " << frame;
    }

    // Sample 0 is heard with frame 0: the audio in front of it, less than a frame, is left out.
    const double ticks_per_sample = 27e6 / info.sample_rate;
    EXPECT_EQ(info.audio_start_time, info.video_start_time);
    const auto left_out = static_cast<int64_t>(
        std::llround(double(info.video_start_time - before.audio_start_time) / ticks_per_sample));
    EXPECT_NEAR(double(left_out), 0.01 * info.sample_rate, 2);
    ASSERT_EQ(info.total_samples, before.total_samples - left_out);
    const std::vector<int16_t> all = samples_from(info, 0);
    ASSERT_EQ(all.size() + size_t(left_out) * info.channels, audio.size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), audio.begin() + left_out * info.channels));
    // MPEG audio rounds with a state carried from frame to frame: a seek comes back to it within rounding,
    // while a sample too early or late would differ by hundreds.
    for (const int64_t sample : {int64_t{20000}, int64_t{0}, int64_t{777}}) {
        const std::vector<int16_t> got = samples_from(info, sample);
        ASSERT_EQ(got.size(), all.size() - size_t(sample) * info.channels);
        int largest = 0;
        for (size_t i = 0; i < got.size(); ++i)
            largest = std::max(largest, std::abs(got[i] - all[size_t(sample) * info.channels + i]));
        EXPECT_LE(largest, 64) << "seek to " << sample;
    }
}

}  // namespace
}  // namespace trovix::test
