// The container family lists what ffprobe lists, opens files by content, and hands out the file's packets.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/container/container_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// How many packets ffprobe reads of a stream.
int64_t packets_of(const std::string& path, const std::string& stream) {
    // With csv=p=0 ffprobe prints the bare number, and stoll stops at the newline after it. If
    // ffprobe prints nothing, stoll throws, and gtest reports that as a failure of the calling
    // test. The -count_packets option makes ffprobe read the stream through, so the count doesn't
    // rest on what the headers claim.
    const Bytes text =
        output_of("ffprobe -v fatal -select_streams " + stream +
                  " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'");
    return std::stoll(std::string(text.begin(), text.end()));
}

// Duration in seconds of the file as a whole, not of one stream. A caller that compares it with a
// single stream has to allow for streams that end at slightly different times.
double file_seconds(const std::string& path) {
    const Bytes text = output_of("ffprobe -v fatal -show_entries format=duration -of csv=p=0 '" + path + "'");
    return std::stod(std::string(text.begin(), text.end()));
}

// Turns ffprobe's codec name into the middle part of a module's file name: "h264" gives
// "avc_vdec", from which StreamsAgreeWithFfprobe builds qv_avc_vdec.so. Other names pass through
// unchanged, so a fixture with a new codec may need a line here, or the test looks for a module
// file that doesn't exist and expects the stream not to be decodable.
std::string decoder_of(const std::string& codec) {
    if (codec == "h264") return "avc_vdec";
    if (codec == "prores") return "prores_vdec";
    if (codec == "mpeg4") return "mp4v_vdec";
    if (codec == "wmv3") return "vc1_vdec";
    return codec;
}

// One input file and the container kind the library has to report for it, whatever the file is
// called.
struct FileCase {
    const char* fixture;
    uint32_t container_type;
};

// The tests below rely on each of these files having one title with exactly two streams, one video
// and one audio; a file of another shape fails StreamsAgreeWithFfprobe. A .mov file is expected to
// report the same kind as an .mp4.
constexpr FileCase kFiles[] = {
    {"avc_aac.mp4", CONTAINER_MP4},   {"prores_pcm.mov", CONTAINER_MP4}, {"avc_aac.mkv", CONTAINER_MATROSKA},
    {"mpeg4_pcm.avi", CONTAINER_AVI}, {"wmv3_pcm.asf", CONTAINER_ASF},
};

// Holds no state: each test makes its own context, so one file's result can't depend on another's.
class ContainerFiles : public ::testing::TestWithParam<FileCase> {};

// Compares the library's listing with ffprobe's, stream by stream. The streams may come in either
// order, because the type found at each index decides whether it is checked against ffprobe's v:0
// or a:0.
TEST_P(ContainerFiles, StreamsAgreeWithFfprobe) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
    tvx_container_info_t container{};
    ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
    EXPECT_EQ(container.container_type, GetParam().container_type);
    ASSERT_EQ(container.title_count, 1u);
    tvx_title_info_t title{};
    ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
    ASSERT_EQ(title.stream_count, 2u);
    for (int32_t index = 0; index < 2; ++index) {
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, index, &info), TVX_OK);
        SCOPED_TRACE(index);
        const uint32_t type = info.format.stream_type;
        // The type has to be checked before the cast below: details is an untyped pointer, and the
        // stream type alone tells which record it points to.
        if (type >= STREAM_VIDEO_FIRST && type <= STREAM_VIDEO_LAST) {
            const auto probe = ffprobe_stream(path, "v:0");
            const auto* video = static_cast<const video_details*>(info.format.details);
            EXPECT_EQ(std::to_string(video->width), probe.at("width"));
            EXPECT_EQ(std::to_string(video->height), probe.at("height"));
            // The braces convert the count to the signed type packets_of returns, so that both
            // sides of the comparison have one type; they wouldn't compile if the conversion could
            // lose values.
            EXPECT_EQ(int64_t{info.sample_count}, packets_of(path, "v:0"));
            // ffprobe gives the rate as a fraction, so both halves are parsed and divided:
            // "30000/1001" gives about 29.97. The result is frames per second, and its reciprocal
            // is the frame's length.
            const double seconds =
                std::stod(probe.at("r_frame_rate").substr(0, probe.at("r_frame_rate").find('/'))) /
                std::stod(probe.at("r_frame_rate").substr(probe.at("r_frame_rate").find('/') + 1));
            // frame_period counts units of 100 ns. At "25/1" the expected length is 0.04 s, which
            // is a frame_period of 400000; the tolerance of a microsecond allows ten units for
            // rounding.
            EXPECT_NEAR(static_cast<double>(video->frame_period) * 1e-7, 1.0 / seconds, 1e-6);
            const std::string module =
                std::string(TROVIX_BIN_DIR) + "/qv_" + decoder_of(probe.at("codec_name")) + ".so";
            // The expectation follows the modules present in the build folder, so the test also
            // holds in a build without some of the decoders: there the flag has to be clear.
            EXPECT_EQ((info.flags & TVX_INFO_DECODABLE) != 0, std::filesystem::exists(module)) << module;
        } else {
            // A stream that is neither video nor audio stops the test here, before its details are
            // read as an audio record.
            ASSERT_TRUE(type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST) << type;
            const auto probe = ffprobe_stream(path, "a:0");
            const auto* audio = static_cast<const audio_details*>(info.format.details);
            EXPECT_EQ(std::to_string(audio->sample_rate), probe.at("sample_rate"));
            EXPECT_EQ(std::to_string(audio->channels), probe.at("channels"));
            // For audio, sample_count counts sampling instants rather than packets or single
            // channel values, so dividing by the rate gives seconds: 96000 at 48000 Hz is 2 s, for
            // mono and stereo alike.
            const double seconds = static_cast<double>(info.sample_count) / audio->sample_rate;
            EXPECT_NEAR(seconds, file_seconds(path), 0.05);
        }
    }
}

TEST_P(ContainerFiles, OpensByContentWithoutItsExtension) {
    ScratchFolder folder;
    // An unknown extension, none at all, and one in mixed case that is wrong for the files that
    // aren't MP4. In each case the kind reported has to come from the bytes.
    for (const char* name : {"renamed.bin", "renamed", "renamed.Mp4"}) {
        const std::string copy = folder.copy_in(fixture(GetParam().fixture), name);
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), copy.c_str(), nullptr), TVX_OK) << name << ": " << last_error;
        tvx_container_info_t container{};
        ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
        EXPECT_EQ(container.container_type, GetParam().container_type) << name;
    }
}

// Reads the video stream in coded form to its end and checks count, times and, except for AVC, the
// bytes against what ffmpeg and ffprobe take from the same file.
TEST_P(ContainerFiles, CodedSamplesAreTheFilesPackets) {
    const std::string path = fixture(GetParam().fixture);
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
    for (int32_t index = 0; index < 2; ++index) {
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, index, &info), TVX_OK);
        const bool video = info.format.stream_type <= STREAM_VIDEO_LAST;
        if (!video) continue;  // Audio packets come with headers of their own (ADTS).
        tvx_stream_settings_t settings{};
        settings.stream_idx = static_cast<uint32_t>(index);
        settings.flags = TVX_STREAM_CODED;
        stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
        ASSERT_NE(stream, nullptr) << last_error;
        const bool avc = info.format.stream_type == STREAM_AVC;
        // The data muxer writes the packets' payloads one after another with nothing between them,
        // which is the form read.bytes is compared in. For AVC the filter replaces the length
        // fields stored in the file with Annex B start codes.
        const Bytes expected = ffmpeg_output(
            path, avc ? "-map 0:v -c copy -bsf:v h264_mp4toannexb -f data" : "-map 0:v -c copy -f data");
        const CodedSamples read = read_coded_samples(stream);
        // TVX_END tells a stream read to its end from one cut short by an error, which a matching
        // prefix of samples alone wouldn't show.
        EXPECT_EQ(read.end, TVX_END) << last_error;
        EXPECT_EQ(read.count, int64_t{info.sample_count});
        // AVI stores no time for each packet, so its times are checked with expect_frame_grid
        // instead of against ffprobe's packet times.
        if (GetParam().container_type == CONTAINER_AVI) {
            expect_frame_grid(read, path, "v:0");
        } else {
            expect_packet_times(read, packet_times(path, "v:0"));
        }
        // AVC samples are held to their count and times only. For the other codecs the sizes are
        // compared first, so that a difference in length shows up as two numbers; the second check
        // reports just true or false.
        if (!avc) {
            EXPECT_EQ(read.bytes.size(), expected.size());
            EXPECT_TRUE(read.bytes == expected);
        }
        trovixStreamFree(stream);
    }
}

TEST_P(ContainerFiles, CodedSeeksInAnyOrderLandOnTheFrameAskedFor) {
    ContextPtr context = make_context();
    ASSERT_EQ(trovixFileOpen(context.get(), fixture(GetParam().fixture).c_str(), nullptr), TVX_OK)
        << last_error;
    EXPECT_EQ(wrong_coded_seeks(context.get(), 0, 0), 0);
}

// gtest allows only letters, digits and underscores in the names of parameterised tests, and the
// fixtures' names contain dots, so the names go through fixture_test_name.
INSTANTIATE_TEST_SUITE_P(Files, ContainerFiles, ::testing::ValuesIn(kFiles),
                         [](const auto& param_info) { return fixture_test_name(param_info.param.fixture); });

// With the demuxer but none of the decoder modules, every stream is listed, none but the uncompressed audio
// that the library converts itself is decodable, and each still gives its coded samples.
TEST(ContainerFamily, StreamsOfARemovedDecoderAreNotDecodable) {
    struct Case {
        const char* fixture;
        const char* demuxer;
    };
    // Each fixture is paired with the one module it needs to be opened. The Matroska and AVI files
    // share a demuxer.
    for (const Case& c :
         {Case{"avc_aac.mkv", "qv_dmf_demux.so"}, Case{"avc_aac.mp4", "qv_mp4_demux.so"},
          Case{"mpeg2_mp2.ts", "qv_mp2_demux.so"}, Case{"dnxhd_pcm.mxf", "qv_mxf_demux.so"},
          Case{"wmv2_wma2.wmv", "qv_asf_demux.so"}, Case{"mjpeg_pcm.avi", "qv_dmf_demux.so"}}) {
        SCOPED_TRACE(c.fixture);
        ScratchFolder folder;
        // This is the only module in the folder, so a stream that still comes out as decodable
        // can't owe it to a decoder module found there.
        folder.copy_in(std::string(TROVIX_BIN_DIR) + "/" + c.demuxer);
        ContextPtr context = make_context();
        // The path has to be set before the open, which already needs the demuxer from this
        // folder. The folder is passed with a closing slash.
        ASSERT_EQ(trovixSetComponentPath(context.get(), CONTAINER_NONE, STREAM_UNKNOWN,
                                         (folder.path() + "/").c_str()),
                  TVX_OK);
        ASSERT_EQ(trovixFileOpen(context.get(), fixture(c.fixture).c_str(), nullptr), TVX_OK) << last_error;
        tvx_title_info_t title{};
        ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
        ASSERT_EQ(title.stream_count, 2u);
        for (uint32_t index = 0; index < title.stream_count; ++index) {
            tvx_stream_info_t info{};
            ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, static_cast<int32_t>(index), &info), TVX_OK);
            // The uncompressed types form the upper end of the audio range, so this one test
            // separates them from video and from compressed audio.
            const bool converted =
                info.format.stream_type >= STREAM_PCM_FIRST && info.format.stream_type <= STREAM_AUDIO_LAST;
            EXPECT_EQ((info.flags & TVX_INFO_DECODABLE) != 0, converted) << "stream " << index;
            EXPECT_GT(int64_t{info.sample_count}, 0) << "stream " << index;
            tvx_stream_settings_t settings{};
            settings.stream_idx = index;
            if (!converted) {
                // Cleared first, so that the message compared below can only come from this call
                // and not from an earlier failure.
                last_error.clear();
                EXPECT_EQ(trovixStreamNew(context.get(), &settings, nullptr), nullptr) << "stream " << index;
                EXPECT_EQ(last_error, "Stream cannot be decoded");
            }
            // The same settings with only the coded flag added: the refusal above must concern
            // decoding alone and leave the context able to deliver the stream's samples.
            settings.flags = TVX_STREAM_CODED;
            stream_instance* coded = trovixStreamNew(context.get(), &settings, nullptr);
            ASSERT_NE(coded, nullptr) << last_error;
            tvx_sample_settings_t sample{};
            sample.num_samples = 1;
            tvx_sample_info_t out{};
            EXPECT_EQ(trovixStreamGetNext(coded, &sample, &out), TVX_OK) << "stream " << index;
            EXPECT_GT(uint32_t{out.size}, 0u) << "stream " << index;
        }
        trovixFileClose(context.get());  // Frees the instances too.
    }
}

// A stream with further views is decoded by mvc_vdec, so it is listed as decodable when that module is there,
// whether or not avc_vdec is.
TEST(ContainerFamily, AStreamWithViewsNeedsTheMultiViewDecoder) {
    struct Case {
        const char* decoder;
        bool decodable;
    };
    // Each round has a folder with the demuxer and just one of the two decoders, so the flag shows
    // which of them the library looks for.
    for (const Case& c : {Case{"qv_avc_vdec.so", false}, Case{"qv_mvc_vdec.so", true}}) {
        ScratchFolder folder;
        for (const char* module : {"qv_mp2_demux.so", c.decoder}) {
            folder.copy_in(std::string(TROVIX_BIN_DIR) + "/" + module);
        }
        ContextPtr context = make_context();
        ASSERT_EQ(trovixSetComponentPath(context.get(), CONTAINER_NONE, STREAM_UNKNOWN,
                                         (folder.path() + "/").c_str()),
                  TVX_OK);
        ASSERT_EQ(trovixFileOpen(context.get(), fixture("mvc_two_views.ts").c_str(), nullptr), TVX_OK)
            << last_error;
        tvx_stream_info_t video{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 0, &video), TVX_OK);
        // The type has to be the multi-view one in both rounds: what the stream is listed as must
        // not depend on which decoder is installed.
        ASSERT_EQ(uint32_t{video.format.stream_type}, uint32_t{STREAM_MVC});
        EXPECT_EQ((video.flags & TVX_INFO_DECODABLE) != 0, c.decodable) << c.decoder;
        // Zeroed settings ask for stream 0 without the coded flag, hence decoded. Making the
        // instance has to succeed exactly when the listing said it would.
        tvx_stream_settings_t settings{};
        stream_instance* decoded = trovixStreamNew(context.get(), &settings, nullptr);
        EXPECT_EQ(decoded != nullptr, c.decodable) << c.decoder << ": " << last_error;
    }
}

// A seek to a time that falls in a gap of the stream's times stops at a sample next to the gap instead of
// reading to the end of the stream; the frames after it follow.
TEST(ContainerFamily, ACodedSeekIntoAGapOfTheTimesLandsNextToIt) {
    for (const char* name : {"gap_mpeg4.mkv", "gap_mpeg2.ts"}) {
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), fixture(name).c_str(), nullptr), TVX_OK) << last_error;
        tvx_stream_info_t stream_info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 0, &stream_info), TVX_OK);
        // Times are measured from the stream's own start, which need not be zero.
        const int64_t start = stream_info.start_time;
        tvx_stream_settings_t settings{};
        settings.flags = TVX_STREAM_CODED;
        stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
        ASSERT_NE(stream, nullptr) << last_error;
        // Frames 0 to 49 are 40 ms apart, and frame 50 comes ten seconds after frame 49.
        const int64_t last_before = start + 49 * TROVIX_TICKS_PER_SECOND / 25;
        // Counted from the start, frame 49 is at 49/25 = 1.96 s and frame 50 at 1.96 + 10 + 0.04 =
        // 12.00 s, so the gap is the usual frame step plus ten seconds.
        const int64_t first_after = last_before + 10 * TROVIX_TICKS_PER_SECOND + TROVIX_TICKS_PER_SECOND / 25;
        // position is a frame number when flags is 0 and a time in ticks with TVX_SEEK_TIME.
        struct Case {
            int64_t position;
            uint32_t flags;
        };
        // Both targets fall between 1.96 s and 12.00 s: frame 60 would be at 60/25 = 2.40 s if the
        // frames ran on evenly, and the other is 5 s. The second seek uses the same instance,
        // after the first has already read on, so it also covers going back.
        for (const Case& c : {Case{60, 0}, Case{5 * TROVIX_TICKS_PER_SECOND, TVX_SEEK_TIME}}) {
            tvx_seek_settings_t seek{};
            seek.position = c.position;
            seek.flags = c.flags;
            tvx_sample_settings_t sample{};
            sample.num_samples = 1;
            tvx_sample_info_t info{};
            ASSERT_EQ(trovixStreamSeek(stream, &seek, &sample, &info), TVX_OK)
                << name << " " << c.position << ": " << last_error;
            // The frame shown at the target, or the first after the gap; the next fetch gives the frame that
            // follows it, none passed over.
            const int64_t time = info.time;
            EXPECT_TRUE(time == last_before || time == first_after)
                << name << " " << c.position << ": " << time;
            // This overwrites info, which is why the time of the seek's own sample was copied out
            // before.
            EXPECT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << name << " " << c.position;
            // After a landing at 1.96 s the next frame is the one at 12.00 s; after a landing at
            // 12.00 s it is the one at 12.04 s.
            EXPECT_EQ(info.time,
                      time == last_before ? first_after : first_after + TROVIX_TICKS_PER_SECOND / 25)
                << name << " " << c.position;
        }
        trovixStreamFree(stream);
    }
}

// A key-frame seek only finds the key frame: the next fetch gives the sample after the one delivered last,
// as before it, and on a new instance the first sample.
TEST(ContainerFamily, AKeyFrameSeekLeavesTheReadingWhereItWas) {
    for (const char* name : {"avc_aac.mp4", "mpeg2_mp2.ts", "avc_aac.mkv"}) {
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), fixture(name).c_str(), nullptr), TVX_OK) << last_error;
        for (const uint32_t flags : {uint32_t{TVX_SEEK_NEXT_KEY}, uint32_t{TVX_SEEK_PREVIOUS_KEY}}) {
            tvx_stream_settings_t settings{};
            settings.flags = TVX_STREAM_CODED;
            // An instance of its own reads the whole stream in order and is freed again; its times
            // are the yardstick for the instance that seeks.
            stream_instance* reference = trovixStreamNew(context.get(), &settings, nullptr);
            ASSERT_NE(reference, nullptr) << last_error;
            const CodedSamples in_order = read_coded_samples(reference);
            trovixStreamFree(reference);
            // Makes sure that position 20 lies inside the stream and that the times indexed below
            // exist.
            ASSERT_GT(in_order.count, 30) << name;
            stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
            tvx_sample_settings_t sample{};
            sample.num_samples = 1;
            tvx_sample_info_t info{};
            tvx_seek_settings_t seek{};
            // position is both input and output: a key-frame seek replaces it with the number of
            // the key frame found. It therefore has to be set to 20 again before each further
            // seek.
            seek.position = 20;
            seek.flags = flags;
            ASSERT_EQ(trovixStreamSeek(stream, &seek, &sample, &info), TVX_OK) << name << ": " << last_error;
            ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << name;
            EXPECT_EQ(info.time, in_order.times[0]) << name << ": a new instance starts at the first sample";
            // Together with the fetch above this makes seven samples delivered, in_order.times[0]
            // to [6].
            for (int i = 1; i < 7; ++i) ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK);
            seek.position = 20;
            ASSERT_EQ(trovixStreamSeek(stream, &seek, &sample, &info), TVX_OK) << name << ": " << last_error;
            const int64_t found = seek.position;
            // The limits depend on the direction. Searching backwards from 20 the result lies in 0
            // to 20; searching forwards it lies between 20 and the stream's count. A frame 20 that
            // is itself a key frame satisfies both.
            EXPECT_LE(found, flags == TVX_SEEK_PREVIOUS_KEY ? 20 : in_order.count) << name;
            EXPECT_GE(found, flags == TVX_SEEK_NEXT_KEY ? 20 : 0) << name;
            ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << name << ": " << last_error;
            // Index 7 is the eighth sample, the one due after the seven delivered. Had the seek
            // moved the reading, the time of a sample near the key frame would come here instead.
            EXPECT_EQ(info.time, in_order.times[7]) << name << " " << flags;
            trovixStreamFree(stream);

            // Decoded: the picture after the seventh, by its time.
            settings.flags = 0;
            stream = trovixStreamNew(context.get(), &settings, nullptr);
            ASSERT_NE(stream, nullptr) << last_error;
            // The reference times come from this same instance, since pictures come out of the
            // decoder in the order they are shown, which can differ from the order of the coded
            // samples.
            std::vector<int64_t> shown;
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << name;
                shown.push_back(info.time);
            }
            // Zeroed settings make an ordinary seek to frame 0. Unlike a key-frame seek it
            // delivers its frame, so the six fetches that follow bring the total to seven and
            // shown[7] is due next.
            tvx_seek_settings_t start{};
            ASSERT_EQ(trovixStreamSeek(stream, &start, &sample, &info), TVX_OK) << name;
            for (int i = 1; i < 7; ++i) ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK);
            seek.position = 20;
            ASSERT_EQ(trovixStreamSeek(stream, &seek, &sample, &info), TVX_OK) << name << ": " << last_error;
            ASSERT_EQ(trovixStreamGetNext(stream, &sample, &info), TVX_OK) << name << ": " << last_error;
            EXPECT_EQ(info.time, shown[7]) << name << " decoded " << flags;
            trovixStreamFree(stream);
        }
    }
}

// The first coded sample's header describes an audio stream in the record of what the stream's own headers
// say, as ffprobe reads the stream; the layer of MPEG audio is its format code.
TEST(ContainerFamily, AudioHeadersDescribeTheirStreams) {
    struct Case {
        const char* fixture;
        uint16_t format_code;
        bool channels;  ///< The first header tells them: not of E-AC-3, whose dependent substreams may add
                        ///< some.
    };
    // The codes are those expected in the record built from the stream's headers; for MPEG audio 2
    // and 3 are the layers of the MP2 and MP3 files.
    for (const Case& c : {Case{"mpeg2_mp2.ts", 2, true}, Case{"mp3_48k_stereo.mp3", 3, true},
                          Case{"cf_mpeg4_mp3.avi", 3, true}, Case{"aac_48000_stereo.aac", 2, true},
                          Case{"aac_16000_7.1.latm", 2, true}, Case{"ac3_44k_surround.ac3", 8, true},
                          Case{"eac3_48k_surround.eac3", 16, false}, Case{"dts_48k_surround.dts", 0, true}}) {
        const std::string path = fixture(c.fixture);
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK)
            << c.fixture << ": " << last_error;
        tvx_title_info_t title{};
        ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
        const audio_details* headers = nullptr;
        // Stops at the first audio stream, the one ffprobe selects with a:0. Only the pointer is
        // kept from info, so the record it points to has to outlive info; the context stays open
        // until the checks are done.
        for (uint32_t i = 0; i < title.stream_count && !headers; ++i) {
            tvx_stream_info_t info{};
            ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, static_cast<int32_t>(i), &info), TVX_OK);
            const uint32_t type = info.format.stream_type;
            if (type >= STREAM_AUDIO_FIRST && type <= STREAM_AUDIO_LAST)
                headers = static_cast<const audio_details*>(info.header_details);
        }
        ASSERT_NE(headers, nullptr) << c.fixture;
        const Bytes text = output_of(
            "ffprobe -v fatal -select_streams a:0 -show_entries stream=sample_rate,channels "
            "-of csv=p=0 '" +
            path + "'");
        const std::string fields(text.begin(), text.end());
        // The text has the form "48000,2": stoul stops at the comma and gives the rate, and the
        // second call starts after the comma and gives the channels.
        const uint32_t rate = static_cast<uint32_t>(std::stoul(fields));
        const auto channels = static_cast<uint16_t>(std::stoul(fields.substr(fields.find(',') + 1)));
        EXPECT_EQ(headers->sample_rate, rate) << c.fixture;
        // Where the first header can't tell the full number of channels, the record has to say 0
        // rather than a number that may be too low.
        EXPECT_EQ(headers->channels, c.channels ? channels : 0) << c.fixture;
        EXPECT_EQ(headers->bits_per_sample, 16u) << c.fixture;
        EXPECT_EQ(headers->format_code, c.format_code) << c.fixture;
    }
}

// Timed text: each subtitle is one coded sample, with its packet's bytes and time. Its streams are listed
// as not decodable: they are delivered coded only.
TEST(ContainerFamily, TimedTextSamplesAreTheFilesPackets) {
    for (const char* name : {"subtitles_mov_text.mp4", "subtitles_srt.mkv"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        ContextPtr context = make_context();
        ASSERT_EQ(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK) << last_error;
        tvx_title_info_t title{};
        ASSERT_EQ(trovixGetTitleInfo(context.get(), 0, &title), TVX_OK);
        // With a single stream in the file, the zeroed settings below already select the right
        // one.
        ASSERT_EQ(title.stream_count, 1u);
        tvx_stream_info_t info{};
        ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 0, &info), TVX_OK);
        EXPECT_EQ(info.flags & TVX_INFO_DECODABLE, 0u);
        tvx_stream_settings_t settings{};
        settings.flags = TVX_STREAM_CODED;
        stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
        ASSERT_NE(stream, nullptr) << last_error;
        const CodedSamples read = read_coded_samples(stream);
        EXPECT_EQ(read.end, TVX_END) << last_error;
        EXPECT_EQ(read.count, packets_of(path, "s:0"));
        EXPECT_TRUE(read.bytes == ffmpeg_output(path, "-map 0:s:0 -c copy -f data"));
        expect_packet_times(read, packet_times(path, "s:0"));
        trovixStreamFree(stream);
    }
}

// Each adapter makes its demuxer before the demuxer reads the file: an open that fails after that closes it
// again, so that the context has no demuxer, titles or container kind left, and opens the next file as usual.
TEST(ContainerFamily, AFailedOpenOfEachKindLeavesNothingOpen) {
    const ScratchFolder folder;
    Bytes noise(64 * 1024);
    // A fixed formula instead of random numbers, so that a failure repeats with the same bytes.
    // The cast keeps the low eight bits: byte 0 is 0, and byte 1 is 324027 modulo 256, which is
    // 187.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761U) >> 13);
    // One context goes through all the failed opens and then the good one, so anything left behind
    // by a failure would be seen by the next open.
    ContextPtr context = make_context();
    // The contents are identical, so the extension is all that can lead the library to one kind or
    // another.
    for (const char* name : {"noise.mpg", "noise.mp4", "noise.mxf", "noise.avi", "noise.mkv", "noise.asf"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        write_file(path, noise);
        // Any failure code will do here; what matters is the state afterwards. Asking for the
        // container info still has to succeed with no file open.
        EXPECT_NE(trovixFileOpen(context.get(), path.c_str(), nullptr), TVX_OK);
        tvx_container_info_t info{};
        ASSERT_EQ(trovixGetContainerInfo(context.get(), &info), TVX_OK);
        EXPECT_EQ(info.demuxer, nullptr);
        EXPECT_EQ(info.title_count, 0U);
        EXPECT_EQ(info.container_type, uint32_t{CONTAINER_NONE});
    }
    ASSERT_EQ(trovixFileOpen(context.get(), fixture("avc_aac.mp4").c_str(), nullptr), TVX_OK) << last_error;
    tvx_container_info_t info{};
    ASSERT_EQ(trovixGetContainerInfo(context.get(), &info), TVX_OK);
    EXPECT_EQ(info.container_type, uint32_t{CONTAINER_MP4});
    EXPECT_EQ(info.title_count, 1U);
}

// Starts with calls that have no context to work on, where only the return value can report the
// failure, and then goes on to bad arguments on a real context.
TEST(ContainerFamily, ArgumentsAreChecked) {
    EXPECT_EQ(trovixFileOpen(nullptr, "x.mp4", nullptr), TVX_INVALID);
    // The code for a missing context differs between functions: TVX_FAILED here, TVX_INVALID for
    // the open.
    EXPECT_EQ(trovixSetComponentPath(nullptr, 0, 0, ""), TVX_FAILED);
    EXPECT_EQ(trovixStreamNew(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(trovixStreamGetNext(nullptr, nullptr, nullptr), TVX_INVALID);
    trovixFree(nullptr);
    ContextPtr context = make_context();
    struct Case {
        uint32_t result;
        uint32_t expected;
        const char* text;
    };
    tvx_stream_info_t info{};
    // The calls run in the order written while the list is being filled, on a context with no file
    // open. That is why title 0 is already an invalid title for trovixGetStreamInfo.
    const Case cases[] = {
        {trovixFileOpen(context.get(), "", nullptr), TVX_INVALID, "Invalid filename parameter"},
        {trovixFileSaveIndex(context.get(), nullptr), TVX_INVALID, "Invalid bufstream parameter"},
        {trovixGetContainerInfo(context.get(), nullptr), TVX_INVALID,
         "Invalid tvx_container_info_t parameter"},
        {trovixGetTitleInfo(context.get(), 0, nullptr), TVX_INVALID, "Invalid tvx_title_info_t parameter"},
        {trovixGetStreamInfo(context.get(), 0, 0, &info), TVX_INVALID, "Invalid title_idx parameter"},
        {trovixFileOpen(context.get(), "/nonexistent/file", nullptr), TVX_INVALID, "Unable to open file"},
    };
    for (const Case& one : cases) {
        last_error.clear();
        EXPECT_EQ(one.result, one.expected) << one.text;
    }
    ASSERT_EQ(trovixFileOpen(context.get(), fixture("avc_aac.mp4").c_str(), nullptr), TVX_OK);
    // The file has two streams, 0 and 1, so 2 is the first index past the end. With a file open
    // the title is valid, and the complaint has to be about the stream index.
    EXPECT_EQ(trovixGetStreamInfo(context.get(), 0, 2, &info), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid stream_idx parameter");
    EXPECT_EQ(trovixStreamNew(context.get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(last_error, "Invalid tvx_stream_settings_t parameter");
}

}  // namespace
}  // namespace trovix::test
