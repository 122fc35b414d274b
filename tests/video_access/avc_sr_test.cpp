// AVC in SR mode through the exported functions and the real decoder module: pictures in order and sought,
// coded frames handed out and fed back, and the raw and decoding AVC SR readers over an SR instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

// Checks one importer instance per fixture against FFmpeg's decode of the same file, byte for
// byte. FFmpeg's output is one run of raw frames, which can be cut into pictures only after the
// host has opened the file and knows its width and height. The ordered read comes first, then
// shuffled seeks on the same open instance are compared with the same pictures.
constexpr const char* kAllFrames = "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p";

// GoogleTest rejects parameter names with characters such as the dot, so "avc_open_gop.ts" becomes
// "avc_open_gop_ts".
std::string safe_name(std::string name) {
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<Picture> split_pictures(const Bytes& bytes, size_t size) {
    std::vector<Picture> pictures;
    // An incomplete picture at the end is dropped; `size` must not be 0, or the loop would never
    // end.
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        pictures.emplace_back(bytes.begin() + int64_t(at), bytes.begin() + int64_t(at + size));
    return pictures;
}

struct AvcCase {
    const char* fixture;
    bool scan_mode;
};

class AvcSr : public testing::TestWithParam<AvcCase> {};

TEST_P(AvcSr, PicturesInOrderAndSoughtAreFfmpegs) {
    const std::string path = fixture(GetParam().fixture);
    ImporterHost host(FOURCC_I420, GetParam().scan_mode);
    // Selects SR mode, before the file is opened.
    host.info().use_all_frames = 1;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = split_pictures(
        ffmpeg_output(path, kAllFrames), size_t{host.info().width} * host.info().height * 3 / 2);
    // Fatal, like the count check below, because the loops index `expected` by frame number.
    ASSERT_EQ(host.info().frame_count, expected.size());
    const std::vector<Picture> read = host.read_all();
    ASSERT_EQ(read.size(), expected.size()) << testing::PrintToString(host.take_errors());
    std::vector<int> wrong;
    for (size_t frame = 0; frame < read.size(); ++frame)
        if (read[frame] != expected[frame]) wrong.push_back(int(frame));
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(host.take_errors());

    std::vector<int> order(expected.size());
    for (size_t frame = 0; frame < order.size(); ++frame) order[frame] = int(frame);
    // The fixed seed repeats the same order on each run, so a failing seek can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    wrong.clear();
    for (const int frame : order) {
        // A failed seek counts as wrong without its picture being compared.
        if (mpegInSeekFrame(&host.info(), uint32_t(frame)) != 0 ||
            copy_i420(host.info()) != expected[size_t(frame)])
            wrong.push_back(frame);
    }
    EXPECT_EQ(wrong, std::vector<int>{}) << testing::PrintToString(host.take_errors());
}

INSTANTIATE_TEST_SUITE_P(Streams, AvcSr,
                         testing::Values(AvcCase{"avc_open_gop.ts", false}, AvcCase{"avc_open_gop.ts", true},
                                         AvcCase{"avc_open_gop.264", false},
                                         AvcCase{"avc_long_gop.ts", false},
                                         AvcCase{"avc_long_gop.264", false}),
                         [](const auto& param) {
                             // The suffix keeps the two cases of "avc_open_gop.ts" apart, as test
                             // names must be unique.
                             return safe_name(param.param.fixture) +
                                    (param.param.scan_mode ? "_scan" : "_index");
                         });

}  // namespace
}  // namespace trovix::test
