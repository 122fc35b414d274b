// Streams that fail or end in their own ways, through stand-in modules: each failure is reported as one, the
// end only at the true end, and no loop waits for ever on a decoder that makes no progress.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <vector>

#include "tests/container/container_host.h"
#include "tests/container/modules/faulty_streams.h"

namespace trovix::test {
namespace {

ContextPtr open_faulty_file() {
    ContextPtr context = make_context();
    EXPECT_EQ(trovixSetComponentPath(context.get(), CONTAINER_NONE, STREAM_UNKNOWN, FAULTY_FOLDER), TVX_OK);
    EXPECT_EQ(trovixFileOpen(context.get(), "faulty.wmv", nullptr), TVX_OK) << last_error;
    return context;
}

stream_instance* new_stream(trovixContext* context, uint32_t index, bool coded) {
    tvx_stream_settings_t settings{};
    settings.stream_idx = index;
    settings.flags = coded ? TVX_STREAM_CODED : 0;
    return trovixStreamNew(context, &settings, nullptr);
}

TEST(FaultyStreams, ADecoderConfigurationTakenInPartFailsTheOpen) {
    ContextPtr context = open_faulty_file();
    tvx_stream_info_t info{};
    ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, FAULTY_PARTIAL_STREAM, &info), TVX_OK);
    ASSERT_TRUE(info.flags & TVX_INFO_DECODABLE);
    last_error.clear();
    EXPECT_EQ(new_stream(context.get(), FAULTY_PARTIAL_STREAM, false), nullptr);
    EXPECT_EQ(last_error, "Unable to find AVC SPS header");
}

TEST(FaultyStreams, ADecoderThatTakesNothingAndGivesNothingFailsTheRequest) {
    ContextPtr context = open_faulty_file();
    stream_instance* stream = new_stream(context.get(), FAULTY_STALLING_STREAM, false);
    ASSERT_NE(stream, nullptr) << last_error;
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    tvx_sample_info_t sample{};
    last_error.clear();
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_FAILED);
    EXPECT_EQ(last_error, "The video decoder takes no more data and gives no picture");
}

TEST(FaultyStreams, CodedSamplesEndOnlyAtTheTrueEnd) {
    ContextPtr context = open_faulty_file();
    struct Case {
        uint32_t stream;
        int64_t samples;  ///< Delivered before the reading ends.
        uint32_t end;
        const char* text;
    };
    for (const Case& c : {Case{FAULTY_UNREADABLE_STREAM, FAULTY_READABLE_PACKETS, TVX_FAILED,
                               "Unable to read a packet of stream 2"},
                          // Without end marks, each sample ends where the next starts, the last at the end.
                          Case{FAULTY_UNMARKED_STREAM, FAULTY_PACKETS, TVX_END, ""}}) {
        stream_instance* stream = new_stream(context.get(), c.stream, true);
        ASSERT_NE(stream, nullptr) << last_error;
        last_error.clear();
        const CodedSamples read = read_coded_samples(stream);
        EXPECT_EQ(read.count, c.samples) << c.stream;
        EXPECT_EQ(read.bytes.size(), size_t(c.samples) * 16) << c.stream;
        EXPECT_EQ(read.end, c.end) << c.stream;
        EXPECT_EQ(last_error, c.text) << c.stream;
        trovixStreamFree(stream);
    }
}

TEST(FaultyStreams, AFailingAudioDecoderDeliversWhatItGaveAndThenFails) {
    ContextPtr context = open_faulty_file();
    stream_instance* stream = new_stream(context.get(), FAULTY_AUDIO_STREAM, false);
    ASSERT_NE(stream, nullptr) << last_error;
    std::vector<int16_t> samples(1000);
    tvx_sample_settings_t settings{};
    settings.num_samples = 1000;
    settings.destination = samples.data();
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    EXPECT_EQ(sample.count, uint32_t{FAULTY_FAILING_PACKET * FAULTY_AUDIO_PACKET_SAMPLES});
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_FAILED);
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_FAILED);
}

// A sample size that no conversion serves refuses the decoded stream, which still gives its coded samples.
TEST(FaultyStreams, AnUnservedSampleSizeRefusesTheDecodedStream) {
    ContextPtr context = open_faulty_file();
    last_error.clear();
    EXPECT_EQ(new_stream(context.get(), FAULTY_ODD_PCM_STREAM, false), nullptr);
    EXPECT_EQ(last_error, "Unsupported audio format: 12 bits in 1 channels");
    stream_instance* coded = new_stream(context.get(), FAULTY_ODD_PCM_STREAM, true);
    ASSERT_NE(coded, nullptr) << last_error;
    EXPECT_EQ(read_coded_samples(coded).count, FAULTY_PACKETS);
}

}  // namespace
}  // namespace trovix::test
