// MPEG program and transport streams, MXF and ASF through the container family: their titles and streams
// agree with ffprobe, they open by content under any name, and their coded samples are ffmpeg's packets.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/container/container_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

// Both bounds belong to the range. A type outside the video and audio ranges satisfies neither
// function and gets no selector later.
bool is_video(uint32_t type) { return type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST; }
bool is_audio(uint32_t type) { return type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST; }

// Tool output as one string without its trailing line ends; line breaks inside it stay, which
// seconds_of relies on.
std::string text(const Bytes& bytes) {
    std::string line(bytes.begin(), bytes.end());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

int64_t packets_of(const std::string& path, const std::string& stream) {
    // ffprobe reads the stream through to count its packets. Should it print nothing, std::stoll
    // throws and the test fails instead of comparing with a made-up number.
    return std::stoll(
        text(output_of("ffprobe -v fatal -select_streams " + stream +
                       " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'")));
}

/// The sum of the durations of a stream's packets as ffprobe reads them: its stream duration is an estimate
/// in transport streams and ASF files.
double seconds_of(const std::string& path, const std::string& stream) {
    // One line for each packet, holding its duration in seconds.
    const std::string lines =
        text(output_of("ffprobe -v fatal -select_streams " + stream +
                       " -show_entries packet=duration_time -of csv=p=0 '" + path + "'"));
    double sum = 0;
    size_t begin = 0;
    while (begin < lines.size()) {
        size_t end = lines.find('\n', begin);
        // text() has removed the final line break, so the last line ends with the string.
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(begin, end - begin);
        if (!line.empty() && line != "N/A") sum += std::stod(line);
        begin = end + 1;
    }
    return sum;
}

struct FileCase {
    const char* fixture;
    uint32_t container_type;
    // The length of the list is the number of titles: {2, 2} means two titles with two streams
    // each.
    std::vector<uint32_t> streams_per_title;
    bool ids_are_ffprobes;  ///< The items' identifiers are the ids that ffprobe shows (PIDs, stream ids).
};

const FileCase kFiles[] = {
    {"system_mpeg1.mpg", CONTAINER_MPEG1_SYSTEM, {2}, false},
    {"program_streams.vob", CONTAINER_MPEG2_PROGRAM, {5}, false},
    {"transport_188.ts", CONTAINER_MPEG2_TRANSPORT, {3}, true},
    {"transport_programs.ts", CONTAINER_MPEG2_TRANSPORT, {2, 2}, true},
    {"transport_192.m2ts", CONTAINER_MPEG2_TRANSPORT, {2}, true},
    {"transport_hevc_eac3.ts", CONTAINER_MPEG2_TRANSPORT, {2}, true},
    {"transport_latm.ts", CONTAINER_MPEG2_TRANSPORT, {2}, true},
    {"d10.mxf", CONTAINER_MXF, {2}, false},
    {"mpeg2_pcm.mxf", CONTAINER_MXF, {2}, false},
    {"dnxhd_pcm.mxf", CONTAINER_MXF, {2}, false},
    {"wmv2_wma2.wmv", CONTAINER_ASF, {2}, false},
    {"mpeg2_video.m2v", CONTAINER_MPEG_ELEMENTARY, {1}, false},
    {"mp2_32k_stereo.mp2", CONTAINER_MPEG_ELEMENTARY, {1}, false},
    {"ac3_48k_stereo.ac3", CONTAINER_MPEG_ELEMENTARY, {1}, false},
    {"aac_48000_stereo.aac", CONTAINER_MPEG_ELEMENTARY, {1}, false},
};

/// One stream item with the ffprobe selector of the same stream: the n-th video or audio of the file.
struct Listed {
    int32_t title;
    int32_t stream;
    tvx_stream_info_t info;
    // Stays empty for a stream that is neither video nor audio, which the comparison with ffprobe
    // treats as a failure.
    std::string selector;
};

std::vector<Listed> list_streams(trovixContext* context) {
    std::vector<Listed> listed;
    tvx_container_info_t container{};
    EXPECT_EQ(trovixGetContainerInfo(context, &container), TVX_OK);
    // The counters run on across titles because ffprobe numbers the streams of a kind over the
    // whole file. If each of two titles has one video, the second one is v:1, not v:0.
    int videos = 0, audios = 0;
    for (int32_t t = 0; t < static_cast<int32_t>(container.title_count); ++t) {
        tvx_title_info_t title{};
        EXPECT_EQ(trovixGetTitleInfo(context, t, &title), TVX_OK);
        for (int32_t s = 0; s < static_cast<int32_t>(title.stream_count); ++s) {
            Listed one{t, s, {}, {}};
            EXPECT_EQ(trovixGetStreamInfo(context, t, s, &one.info), TVX_OK);
            const uint32_t type = one.info.format.stream_type;
            if (is_video(type)) one.selector = "v:" + std::to_string(videos++);
            if (is_audio(type)) one.selector = "a:" + std::to_string(audios++);
            listed.push_back(one);
        }
    }
    return listed;
}

class AdapterFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(AdapterFiles, TitlesAndStreamsAgreeWithFfprobe) {
    const FileCase& file = GetParam();
    const std::string path = fixture(file.fixture);
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
    tvx_container_info_t container{};
    ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
    EXPECT_EQ(container.container_type, file.container_type);
    // Fatal, because the loop below uses the title number as an index into the expected list.
    ASSERT_EQ(container.title_count, file.streams_per_title.size());
    for (uint32_t t = 0; t < container.title_count; ++t) {
        tvx_title_info_t title{};
        ASSERT_EQ(trovixGetTitleInfo(context.get(), static_cast<int32_t>(t), &title), TVX_OK);
        EXPECT_EQ(title.stream_count, file.streams_per_title[t]) << "title " << t;
    }
    for (const Listed& one : list_streams(context.get())) {
        SCOPED_TRACE(one.selector + " of title " + std::to_string(one.title));
        const uint32_t type = one.info.format.stream_type;
        // Without a selector there is no stream to ask ffprobe about, so the test stops here.
        ASSERT_FALSE(one.selector.empty()) << "stream type " << type;
        const auto probe = ffprobe_stream(path, one.selector);
        if (file.ids_are_ffprobes) {
            // ffprobe prints the id in hexadecimal with a 0x prefix, which std::stoul accepts in
            // base 16: "0x100" becomes 256.
            EXPECT_EQ(std::stoul(probe.at("id"), nullptr, 16), one.info.id);
        }
        if (is_video(type)) {
            const auto* video = static_cast<const video_details*>(one.info.format.details);
            EXPECT_EQ(std::to_string(video->width), probe.at("width"));
            EXPECT_EQ(std::to_string(video->height), probe.at("height"));
            // For video a sample is a coded packet, so the item's count can be compared with
            // ffprobe's directly.
            EXPECT_EQ(int64_t{one.info.sample_count}, packets_of(path, one.selector));
            const std::string rate = probe.at("r_frame_rate");
            // The rate comes as a fraction: "30000/1001" is split at the slash and gives about
            // 29.97.
            const double fps =
                std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
            // The frame period is in units of 100 ns; at 25 frames a second it is 400000, or 0.04
            // s.
            EXPECT_NEAR(static_cast<double>(video->frame_period) * 1e-7, 1.0 / fps, 1e-6);
            // The expected length follows from count and rate, so 50 packets at 25 frames a second
            // make 2 s. This avoids the container's own estimate of the duration.
            const double seconds = static_cast<double>(packets_of(path, one.selector)) / fps;
            EXPECT_NEAR(static_cast<double>(one.info.duration) / TROVIX_TICKS_PER_SECOND, seconds, 1e-3);
        } else {
            const auto* audio = static_cast<const audio_details*>(one.info.format.details);
            EXPECT_EQ(std::to_string(audio->sample_rate), probe.at("sample_rate"));
            EXPECT_EQ(std::to_string(audio->channels), probe.at("channels"));
            const double seconds = seconds_of(path, one.selector);
            // For audio the sample count means PCM samples per channel, not packets: 96000 of them
            // at 48000 Hz are 2 s. The count and the duration field are checked separately against
            // the packets' sum, each within 0.05 s.
            const double counted = static_cast<double>(one.info.sample_count) / audio->sample_rate;
            EXPECT_NEAR(counted, seconds, 0.05);
            EXPECT_NEAR(static_cast<double>(one.info.duration) / TROVIX_TICKS_PER_SECOND, seconds, 0.05);
        }
    }
}

TEST_P(AdapterFiles, OpensByContentUnderAnotherName) {
    ScratchFolder folder;
    // An extension that names no kind decides nothing, so the content does.
    for (const char* name : {"renamed.bin", "renamed"}) {
        // The copy has the same bytes, so a container type that differs from the fixture's could
        // only come from the name.
        const std::string copy = folder.copy_in(fixture(GetParam().fixture), name);
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), copy.c_str(), nullptr), TVX_OK) << name << ": " << last_error;
        tvx_container_info_t container{};
        ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
        EXPECT_EQ(container.container_type, GetParam().container_type) << name;
    }
}

/// The packets of one stream, one after the other, as ffmpeg copies them out.
Bytes ffmpeg_packets(const std::string& path, const std::string& selector) {
    // The data muxer writes bare packet contents with no framing, which makes the result
    // comparable byte by byte with the samples laid end to end.
    return ffmpeg_output(path, "-map 0:" + selector + " -c copy -f data");
}

TEST_P(AdapterFiles, CodedSamplesAreFfmpegsPackets) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
    for (const Listed& one : list_streams(context.get())) {
        SCOPED_TRACE(one.selector);
        const uint32_t type = one.info.format.stream_type;
        // DVD and AES3 PCM come with the audio header of each packet, which ffmpeg takes off.
        if (type == STREAM_DVD_LPCM || (type >= STREAM_AES3_302M && type <= STREAM_AES3_331M)) continue;
        tvx_stream_settings_t settings{};
        settings.title_idx = static_cast<uint32_t>(one.title);
        settings.stream_idx = static_cast<uint32_t>(one.stream);
        // Asks for the samples as they are stored in the file, without decoding.
        settings.flags = TVX_STREAM_CODED;
        stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
        ASSERT_NE(stream, nullptr) << last_error;
        const CodedSamples read = read_coded_samples(stream);
        // Reading has to finish with the end of the stream; an error halfway would otherwise look
        // like a short stream.
        EXPECT_EQ(read.end, TVX_END) << last_error;
        if (is_video(type)) {
            EXPECT_EQ(read.count, int64_t{one.info.sample_count});
        }
        const Bytes expected = ffmpeg_packets(path, one.selector);
        // The sizes are compared on their own because they tell more in a failure report than the
        // plain yes or no of the next check, which in turn keeps the contents out of the report.
        EXPECT_EQ(read.bytes.size(), expected.size());
        EXPECT_TRUE(read.bytes == expected);
        if (is_video(type) && GetParam().container_type == CONTAINER_MPEG_ELEMENTARY) {
            // An elementary stream carries no packet timestamps, so the times are held against the
            // frame grid; the other containers are held against the packet times of the file.
            expect_frame_grid(read, path, one.selector);
        } else if (is_video(type)) {
            expect_packet_times(read, packet_times(path, one.selector));
        }
        // The stream goes before the context it was made from, which is released at the end of the
        // test.
        trovixStreamFree(stream);
    }
}

TEST_P(AdapterFiles, CodedSeeksInAnyOrderLandOnTheFrameAskedFor) {
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), fixture(GetParam().fixture).c_str(), nullptr), TVX_OK)
        << last_error;
    for (const Listed& one : list_streams(context.get())) {
        // Only video streams are sought here; audio streams are passed over.
        if (!is_video(one.info.format.stream_type)) continue;
        // The helper returns how many seeks went wrong, so 0 means that each one landed on its
        // frame.
        EXPECT_EQ(wrong_coded_seeks(context.get(), static_cast<uint32_t>(one.title),
                                    static_cast<uint32_t>(one.stream)),
                  0)
            << one.selector;
    }
}

// Runs each test of the suite once for each fixture and names it after the fixture, so a failure
// tells which file it came from.
INSTANTIATE_TEST_SUITE_P(Files, AdapterFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& param_info) { return fixture_test_name(param_info.param.fixture); });

/// The identifier that each stream of a DVD program stream reports: the sub-stream id in private stream 1.
TEST(MpegAdapter, DvdSubStreamsReportTheirSubStreamId) {
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), fixture("program_streams.vob").c_str(), nullptr), TVX_OK)
        << last_error;
    std::vector<uint32_t> ids;
    for (const Listed& one : list_streams(context.get())) ids.push_back(one.info.id);
    // Sorted because the order of the streams within the title is not what this test is about.
    std::sort(ids.begin(), ids.end());
    // 0x80, 0x88 and 0xA0 are sub-stream ids, all found within private stream 1. 0xC0 and 0xE0 are
    // ordinary MPEG stream ids of an audio and a video stream.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x80, 0x88, 0xA0, 0xC0, 0xE0}));
}

TEST(MpegAdapter, QuickOpenLeavesCountsAndDurationsUnset) {
    ContextPtr context = make_context();
    tvx_open_settings_t settings{};
    settings.flags = TVX_OPEN_QUICK;
    ASSERT_EQ(trovixFileOpen(context.get(), fixture("transport_188.ts").c_str(), &settings), TVX_OK)
        << last_error;
    const std::vector<Listed> listed = list_streams(context.get());
    // The quick open still has to find all three streams, the number that the full open of this
    // fixture gives; only the figures that need a pass through the file are left at 0.
    ASSERT_EQ(listed.size(), 3u);
    for (const Listed& one : listed) {
        EXPECT_EQ(int64_t{one.info.sample_count}, 0) << one.selector;
        EXPECT_EQ(int64_t{one.info.duration}, 0) << one.selector;
    }
}

/// Gathers what the demuxer writes through `copy`.
struct Collector {
    bufstream stream{};
    Bytes bytes;
    static uint32_t copy(bufstream* self, uint8_t* buffer, uint32_t count) {
        Bytes& bytes = static_cast<Collector*>(self->user)->bytes;
        bytes.insert(bytes.end(), buffer, buffer + count);
        // Answers with the full count, which tells the writer that everything was taken.
        return count;
    }
    Collector() {
        stream.copy = copy;
        // The stream points back to its own collector, so a Collector must not be copied or moved
        // once it is built.
        stream.user = this;
        stream.is_writer = 1;
    }
};

TEST(MpegAdapter, OnlyMpegFilesSaveAnIndex) {
    struct Case {
        const char* fixture;
        uint32_t result;
    };
    // The transport and the program stream have an index to save, while the MXF and ASF files open
    // normally and fail only at this call.
    for (const Case& one : {Case{"transport_188.ts", TVX_OK}, Case{"system_mpeg1.mpg", TVX_OK},
                            Case{"mpeg2_pcm.mxf", TVX_FAILED}, Case{"wmv2_wma2.wmv", TVX_FAILED}}) {
        SCOPED_TRACE(one.fixture);
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), fixture(one.fixture).c_str(), nullptr), TVX_OK) << last_error;
        Collector output;
        EXPECT_EQ(trovixFileSaveIndex(context.get(), &output.stream), one.result);
        if (one.result == TVX_OK) {
            // Fatal, since the next check reads four bytes from the start.
            ASSERT_GE(output.bytes.size(), 4u);
            EXPECT_EQ(std::string(output.bytes.begin(), output.bytes.begin() + 4), "MIDX");
        } else {
            // The failure must also leave its reason as the last error, not just a result code.
            EXPECT_EQ(last_error, "File does not have an index");
        }
    }
}

}  // namespace
}  // namespace trovix::test
