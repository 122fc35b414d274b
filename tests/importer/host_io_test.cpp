// A host that reads the file itself: the importer reaches it through the host's I/O callbacks only.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <fstream>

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

// The demuxer of AVI and Matroska files opens them by name: a host that reads its files itself sees at most
// the look at their first bytes through its callbacks, and nothing of the frames read after the open.
TEST(HostIo, AviAndMatroskaFilesAreReadByNameNotThroughTheCallbacks) {
    for (const char* name : {"road_mpeg2_mp3.avi", "cf_mpeg2_ac3.mkv"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        CountingHost host;
        HostFiles files;
        mpegInInfo& info = host.instance();
        files.install(info, static_cast<int64_t>(read_file(path).size()));
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        ASSERT_GT(info.frame_count, 1u);
        const long reads = files.reads;
        EXPECT_LE(files.bytes_read, 1 << 16);
        EXPECT_EQ(mpegInSeekFrame(&info, info.frame_count - 1), 0u) << host.take_messages();
        EXPECT_EQ(mpegInSeekFrame(&info, 0), 0u) << host.take_messages();
        EXPECT_EQ(files.reads, reads);
        mpegInClose(&info);
        EXPECT_EQ(files.closes, files.opens);
    }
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

// The packets of the PCM of a MOV file come from the demuxer's table of samples, and those of a frame-wrapped
// MXF file from its index table, whether it has entries or gives one size for every edit unit, or, where no
// index table places the elements (GStreamer's has no delta entries; a recording cut before its footer has
// none, or one in a header that links to no other partition), from the keys and lengths of its KLV packets:
// the open reads the file's headers (and the MXF index, or the keys), a picture and a packet or two, not the
// audio, in scan and in index mode; and sample seeks still give what reading in order gives.
TEST(HostIo, AFileWithPcmAudioOpensWithoutReadingTheAudio) {
    for (const char* name :
         {"prores_pcm_long.mov", "mpeg2_pcm_long.mxf", "dnxhr_pcm_long.mxf", "j2k_pcm_gst_long.mxf",
          "j2k_pcm_noindex_long.mxf", "dnxhr_pcm_noindex_long.mxf"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const auto length = static_cast<int64_t>(read_file(path).size());
        for (const bool index_mode : {false, true}) {
            SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
            HostFiles files;  // Outlives the instance, which closes its files through it.
            CountingHost host;
            mpegInInfo& info = host.instance();
            files.install(info, length);
            info.scan_mode = index_mode ? 0 : 1;
            ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
            ASSERT_TRUE(info.audio_present);
            ASSERT_EQ(info.bytes_per_sample_frame, 4u);
            const int64_t total = info.total_samples;
            ASSERT_EQ(total, 20 * 48000);
            EXPECT_LT(files.bytes_read, total * 4 / 10)
                << files.bytes_read << " read of " << total * 4 << " bytes of audio";
            std::vector<uint8_t> in_order(static_cast<size_t>(total) * 4);
            ASSERT_EQ(mpegInSeekSample64(&info, in_order.data(), 0, static_cast<int32_t>(total)), total);
            std::vector<uint8_t> sought(size_t{4} * 1500);
            for (int64_t n = 0; n < 16; ++n) {
                const int64_t sample = (n * 104729 + 11) % (total - 1500);
                SCOPED_TRACE(sample);
                ASSERT_EQ(mpegInSeekSample64(&info, sought.data(), sample, 1500), 1500)
                    << host.take_messages();
                EXPECT_TRUE(std::equal(sought.begin(), sought.end(), in_order.begin() + sample * 4));
            }
        }
    }
}

/// What a probe and an open both tell of the streams.
void expect_same_streams(const mpegInInfo& probed, const mpegInInfo& opened) {
    EXPECT_EQ(probed.stream_kind, opened.stream_kind);
    EXPECT_EQ(probed.video_present, opened.video_present);
    EXPECT_EQ(probed.video_stream_count, opened.video_stream_count);
    EXPECT_EQ(probed.pcm_stream_count, opened.pcm_stream_count);
    EXPECT_EQ(probed.video_ids.mask, opened.video_ids.mask);
    EXPECT_EQ(probed.pcm_ids.mask, opened.pcm_ids.mask);
    EXPECT_EQ(std::memcmp(probed.video_streams, opened.video_streams, sizeof probed.video_streams), 0);
    EXPECT_EQ(std::memcmp(probed.pcm_streams, opened.pcm_streams, sizeof probed.pcm_streams), 0);
    EXPECT_EQ(probed.width, opened.width);
    EXPECT_EQ(probed.height, opened.height);
    EXPECT_EQ(probed.frame_rate, opened.frame_rate);
    EXPECT_EQ(probed.container_aspect_x, opened.container_aspect_x);
    EXPECT_EQ(probed.container_aspect_y, opened.container_aspect_y);
    EXPECT_EQ(probed.audio_present, opened.audio_present);
    EXPECT_EQ(probed.audio_type, opened.audio_type);
    EXPECT_EQ(probed.sample_rate, opened.sample_rate);
    EXPECT_EQ(probed.channels, opened.channels);
    EXPECT_EQ(probed.bits_per_sample, opened.bits_per_sample);
    EXPECT_EQ(probed.bytes_per_sample_frame, opened.bytes_per_sample_frame);
    EXPECT_EQ(probed.pcm_header_code, opened.pcm_header_code);
}

// A probe of an MXF file whose essence no index table places (cut before its footer, or with GStreamer's
// index table, which does not place the elements of an edit unit) reads the header metadata and the first
// packets of each stream, not a key and a length of each of the 1000 elements as the walk of an open does,
// and tells of the streams what the open that follows tells. The average bit rate of the pictures, which only
// the whole file gives, is that of the first ones.
TEST(HostIo, AProbeOfAnMxfFileWithoutAnIndexReadsItsHeaderAndFirstPacketsAlone) {
    for (const char* name : {"j2k_pcm_noindex_long.mxf", "j2k_pcm_gst_long.mxf"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        HostFiles files;  // Outlives the instance, which closes its files through it.
        CountingHost host;
        mpegInInfo& info = host.instance();
        files.install(info, static_cast<int64_t>(read_file(path).size()));
        info.use_external_frame = 1;  // As JPEG 2000 pictures must be delivered.
        info.file_name = path.c_str();
        ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
        EXPECT_LT(files.reads, 500) << "a read for each edit unit or more";
        EXPECT_EQ(files.closes, files.opens);
        EXPECT_EQ(info.frame_count, 0u);
        EXPECT_EQ(info.total_samples, 0);
        const mpegInInfo probed = info;
        ASSERT_EQ(probed.video_present, 1u);
        ASSERT_EQ(probed.audio_present, 1u);

        info.file_name = nullptr;
        const long reads = files.reads;
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        EXPECT_GT(files.reads - reads, 1000) << "the open walks every element";
        EXPECT_EQ(info.frame_count, 500u);
        EXPECT_EQ(info.total_samples, 20 * 48000);
        expect_same_streams(probed, info);
        EXPECT_NEAR(probed.video_bit_rate, info.video_bit_rate, info.video_bit_rate / 100);
        mpegInClose(&info);
    }
}

/// All the samples of a file, in order, through the importer.
std::vector<uint8_t> samples_of(const std::string& path, int64_t& total) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    EXPECT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
    total = info.total_samples;
    std::vector<uint8_t> samples(static_cast<size_t>(total) * info.bytes_per_sample_frame);
    EXPECT_EQ(mpegInSeekSample64(&info, samples.data(), 0, static_cast<int32_t>(total)), total);
    return samples;
}

/// The bytes that this process has read from files, as the system counts them.
int64_t bytes_read_by_process() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar: ", 0) == 0) return std::stoll(line.substr(7));
    }
    return -1;
}

// The same file without an index table opened by name: the walk of its KLV packets is cut into pieces that
// threads walk at once (where the process may run on two cores or more), and lays the PCM out as the walk
// alone does, reading its keys and not the audio, in scan and in index mode; the samples are those that the
// host's callbacks give.
TEST(HostIo, AnMxfFileWithoutAnIndexOpenedByNameIsWalkedInPiecesWithoutReadingTheAudio) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one core: the walk is not cut into pieces";
    const std::string path = fixture("j2k_pcm_noindex_long.mxf");
    ASSERT_GE(bytes_read_by_process(), 0);
    std::vector<uint8_t> through_callbacks;
    int64_t total = 0;
    {
        HostFiles files;
        CountingHost host;
        mpegInInfo& info = host.instance();
        files.install(info, static_cast<int64_t>(read_file(path).size()));
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        total = info.total_samples;
        ASSERT_EQ(total, 20 * 48000);
        through_callbacks.resize(static_cast<size_t>(total) * 4);
        ASSERT_EQ(mpegInSeekSample64(&info, through_callbacks.data(), 0, static_cast<int32_t>(total)), total);
    }
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        CountingHost host;
        mpegInInfo& info = host.instance();
        info.scan_mode = index_mode ? 0 : 1;
        const int64_t before = bytes_read_by_process();
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        const int64_t read = bytes_read_by_process() - before;
        ASSERT_EQ(info.total_samples, total);
        // The headers, the keys and the first bytes of each piece, where a piece's walk looks for its first
        // packet: some 0.5 MiB.
        EXPECT_LT(read, total * 4 / 4) << read << " read of " << total * 4 << " bytes of audio";
        std::vector<uint8_t> sought(size_t{4} * 1920);
        for (const int64_t sample : {total - 1920, int64_t{0}, total / 2 + 7}) {
            ASSERT_EQ(mpegInSeekSample64(&info, sought.data(), sample, 1920), 1920) << host.take_messages();
            EXPECT_TRUE(std::equal(sought.begin(), sought.end(), through_callbacks.begin() + sample * 4))
                << sample;
        }
    }
}

// An MXF recording without an index table cut inside its last picture: the walk of the keys stops short of
// the end of the file, which is read packet by packet as a damaged file is, and its audio is what the whole
// recording holds up to the cut, less than the whole.
TEST(HostIo, AnMxfFileCutInsideAnElementGivesTheSamplesOfTheWholeOneUpToTheCut) {
    int64_t whole_total = 0;
    int64_t cut_total = 0;
    const std::vector<uint8_t> whole = samples_of(fixture("j2k_pcm_noindex_long.mxf"), whole_total);
    const std::vector<uint8_t> cut = samples_of(fixture("j2k_pcm_noindex_cut.mxf"), cut_total);
    ASSERT_EQ(whole_total, 20 * 48000);
    ASSERT_GT(cut_total, whole_total - 3 * 1920);
    ASSERT_LT(cut_total, whole_total);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
}

// An MXF file of DV pictures alone, whose index table gives one size for every edit unit: the open lays the
// pictures out from the table, reading the first and the last only, in scan and in index mode, and the frames
// are where the table puts them.
TEST(HostIo, AnMxfFileOfConstantEditUnitsOpensWithoutReadingItsPictures) {
    const std::string path = fixture("dv_long.mxf");
    const auto length = static_cast<int64_t>(read_file(path).size());
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        HostFiles files;  // Outlives the instance, which closes its files through it.
        CountingHost host;
        mpegInInfo& info = host.instance();
        files.install(info, length);
        info.scan_mode = index_mode ? 0 : 1;
        info.use_external_frame = 1;  // As DV pictures must be delivered.
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        EXPECT_EQ(info.frame_count, 200u);
        EXPECT_LT(files.bytes_read, length / 10) << files.bytes_read << " read of " << length << " bytes";
    }
}

// A recording of DNxHR and PCM over a pipe, cut before its footer: its partitions do not link, and its
// essence is of constant edit units. The open reads the header metadata and three of the 500 edit units (the
// first, the middle and the last), not each one's keys, in scan and in index mode; the samples are laid out
// from them, and sample seeks still give what reading in order gives.
TEST(HostIo, AnMxfRecordingOfConstantEditUnitsCutBeforeItsFooterOpensReadingThreeOfThem) {
    const std::string path = fixture("dnxhr_pcm_noindex_long.mxf");
    const auto length = static_cast<int64_t>(read_file(path).size());
    for (const bool index_mode : {false, true}) {
        SCOPED_TRACE(index_mode ? "index mode" : "scan mode");
        HostFiles files;  // Outlives the instance, which closes its files through it.
        CountingHost host;
        mpegInInfo& info = host.instance();
        files.install(info, length);
        info.scan_mode = index_mode ? 0 : 1;
        ASSERT_EQ(mpegInOpen(&info, path.c_str()), 0) << host.take_messages();
        const int64_t total = info.total_samples;
        ASSERT_EQ(total, 20 * 48000);
        EXPECT_LT(files.reads, 500 / 2) << files.reads << " reads";
        std::vector<uint8_t> in_order(static_cast<size_t>(total) * 4);
        ASSERT_EQ(mpegInSeekSample64(&info, in_order.data(), 0, static_cast<int32_t>(total)), total);
        std::vector<uint8_t> sought(size_t{4} * 1920);
        for (const int64_t sample : {int64_t{0}, int64_t{479999}, total - 1920}) {
            ASSERT_EQ(mpegInSeekSample64(&info, sought.data(), sample, 1920), 1920) << host.take_messages();
            EXPECT_TRUE(std::equal(sought.begin(), sought.end(), in_order.begin() + sample * 4)) << sample;
        }
    }
}

}  // namespace
}  // namespace trovix::test
