// A host that reads the file itself: the importer reaches it through the host's I/O callbacks only.
#include <gtest/gtest.h>

#include "tests/importer/counting_host.h"
#include "tests/importer/host_files.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct HostIoCase {
    const char* fixture;  ///< A .vob is opened by its extension, the others after a look at their content.
};

class HostIo : public ::testing::TestWithParam<HostIoCase> {};

TEST_P(HostIo, ListsTheSameStreamsAsTheFileSystemDoes) {
    const std::string path = fixture(GetParam().fixture);
    CountingHost host;
    mpegInInfo& direct = host.instance();
    direct.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&direct), 0) << host.take_messages();
    const mpegInInfo expected = direct;
    host.free_instance();

    HostFiles files;
    mpegInInfo& info = host.instance();
    files.install(info, static_cast<int64_t>(read_file(path).size()));
    info.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
    EXPECT_GT(files.opens, 0);
    EXPECT_GT(files.reads, 0);
    EXPECT_EQ(files.closes, files.opens) << "every file that the importer opened is closed again";
    EXPECT_EQ(info.stream_kind, expected.stream_kind);
    EXPECT_EQ(info.video_stream_count, expected.video_stream_count);
    EXPECT_EQ(info.audio_stream_count, expected.audio_stream_count);
    EXPECT_EQ(info.ac3_stream_count, expected.ac3_stream_count);
    EXPECT_EQ(info.lpcm_stream_count, expected.lpcm_stream_count);
    for (uint32_t i = 0; i < info.video_stream_count; ++i) {
        EXPECT_EQ(info.video_streams[i].pid, expected.video_streams[i].pid);
    }
    for (const std::string& name : files.names) EXPECT_EQ(name, path);
}

INSTANTIATE_TEST_SUITE_P(Files, HostIo,
                         ::testing::Values(HostIoCase{"mpeg2_mp2.ts"}, HostIoCase{"mpeg2_ac3_lpcm.vob"},
                                           HostIoCase{"elementary.m2v"}),
                         [](const auto& param) { return std::to_string(param.index); });

TEST(HostIo, AFileOpensAndIsReadThroughTheCallbacksAlone) {
    const std::string path = fixture("mpeg2_mp2.ts");
    CountingHost host;
    HostFiles files;
    mpegInInfo& info = host.instance();
    files.install(info, static_cast<int64_t>(read_file(path).size()));
    ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
    EXPECT_EQ(info.frame_count, 50u);
    EXPECT_EQ(mpegInSeekFrame(&info, 49), 0u) << host.take_messages();
    const long reads = files.reads;
    EXPECT_EQ(mpegInSeekFrame(&info, 0), 0u);
    EXPECT_GT(files.reads, reads);
    mpegInClose(&info);
    EXPECT_EQ(files.open_files(), 0u);
    EXPECT_EQ(files.closes, files.opens);
}

TEST(HostIo, ARefusedOpenAndAnUnknownLengthAreTold) {
    const std::string path = fixture("mpeg2_mp2.ts");
    CountingHost host;
    HostFiles files;
    mpegInInfo& info = host.instance();
    const long before = host.outstanding();

    files.install(info, 0);
    EXPECT_EQ(mpegInOpen(&info, path.c_str()), 1);
    EXPECT_EQ(host.errors.front(), "Unable to read from file") << "without a length nothing can be read";
    EXPECT_EQ(files.closes, files.opens);

    host.errors.clear();
    files.install(info, static_cast<int64_t>(read_file(path).size()));
    files.refuse_opens = true;
    EXPECT_EQ(mpegInOpen(&info, path.c_str()), 1);
    EXPECT_EQ(host.errors.front(), "Unable to open file");
    EXPECT_EQ(host.outstanding(), before);
}

TEST(HostIo, AHostWithoutASeekHasTheFileLookedAt) {
    // The look at the first bytes reads from the start only. These files need seeks later on: a refused seek
    // fails that read with the demuxer's own message instead of reaching a missing callback.
    for (const char* name : {"mpeg2_mp2.ts", "avc_aac.mp4"}) {
        const std::string path = fixture(name);
        CountingHost host;
        HostFiles files;
        mpegInInfo& info = host.instance();
        files.install(info, static_cast<int64_t>(read_file(path).size()));
        info.io_seek = nullptr;
        EXPECT_EQ(mpegInOpen(&info, path.c_str()), 1) << name;
        EXPECT_GT(files.reads, 0) << name;
        ASSERT_FALSE(host.errors.empty()) << name;
        for (const std::string& error : host.errors) EXPECT_NE(error, "Unable to open file") << name;
        EXPECT_EQ(files.open_files(), 0u) << name;
        EXPECT_EQ(files.closes, files.opens) << name;
    }
}

}  // namespace
}  // namespace trovix::test
