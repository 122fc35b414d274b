// Streams that fail or end in their own ways, through stand-in modules: each failure is reported as one, the
// end only at the true end, and no loop waits for ever on a decoder that makes no progress.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <cstdarg>
#include <cstdio>
#include <string>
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

/// The warnings that a context of open_warning_file was told.
std::vector<std::string> warnings;

int record_warning(void*, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char text[2048];
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    warnings.emplace_back(text);
    return 0;
}

// A decoder that takes nothing and calls its empty output ready makes no progress: after four such rounds
// on a packet the packet is skipped with a warning, and the request ends with the stream instead of
// waiting for ever.
TEST(FaultyStreams, ADecoderThatCallsNothingReadyIsLeftAfterRoundsWithoutProgress) {
    callback_record callbacks{};
    callbacks.err_printf = record_error;
    callbacks.wrn_printf = record_warning;
    ContextPtr context(trovixCreate(&callbacks, nullptr));
    ASSERT_EQ(trovixSetComponentPath(context.get(), CONTAINER_NONE, STREAM_UNKNOWN, FAULTY_FOLDER), TVX_OK);
    ASSERT_EQ(trovixFileOpen(context.get(), "faulty.wmv", nullptr), TVX_OK) << last_error;
    stream_instance* stream = new_stream(context.get(), FAULTY_IDLE_AUDIO_STREAM, false);
    ASSERT_NE(stream, nullptr) << last_error;
    std::vector<int16_t> samples(1000);
    tvx_sample_settings_t settings{};
    settings.num_samples = 1000;
    settings.destination = samples.data();
    tvx_sample_info_t sample{};
    warnings.clear();
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_END);
    EXPECT_EQ(sample.count, 0u);
    EXPECT_EQ(warnings, std::vector<std::string>(FAULTY_PACKETS,
                                                 "Audio frame not accepted by decoder, skipping frame."));
}

// A private stream has no sample numbers: the first fetch of a new instance starts it at time 0.
TEST(FaultyStreams, APrivateStreamGivesItsFirstSampleWithoutASeek) {
    ContextPtr context = open_faulty_file();
    stream_instance* stream = new_stream(context.get(), FAULTY_PRIVATE_STREAM, true);
    ASSERT_NE(stream, nullptr) << last_error;
    tvx_sample_settings_t settings{};
    tvx_sample_info_t sample{};
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    EXPECT_EQ(sample.time, 0);
    EXPECT_EQ(sample.size, uint32_t{FAULTY_PAYLOAD});
    const CodedSamples rest = read_coded_samples(stream);
    EXPECT_EQ(rest.count, FAULTY_PACKETS - 1);
    EXPECT_EQ(rest.end, TVX_END);
    // A seek by sample number stays refused.
    tvx_seek_settings_t seek{};
    seek.position = 2;
    EXPECT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_FAILED);
    EXPECT_EQ(last_error, "Seeking by sample in private streams is not supported");
}

// Decoded audio is written at the request's destination: a request without one is refused before anything
// is decoded, by a fetch and by a seek that delivers, and the stream is read on as before.
TEST(FaultyStreams, ADecodedAudioRequestWithoutDestinationIsRefused) {
    ContextPtr context = open_faulty_file();
    stream_instance* stream = new_stream(context.get(), FAULTY_AUDIO_STREAM, false);
    ASSERT_NE(stream, nullptr) << last_error;
    tvx_sample_settings_t settings{};
    settings.num_samples = 10;
    tvx_sample_info_t sample{};
    last_error.clear();
    EXPECT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid tvx_sample_settings_t.destination parameter");
    tvx_seek_settings_t seek{};
    last_error.clear();
    EXPECT_EQ(trovixStreamSeek(stream, &seek, &settings, &sample), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid tvx_sample_settings_t.destination parameter");
    // A seek without a request positions only.
    EXPECT_EQ(trovixStreamSeek(stream, &seek, nullptr, nullptr), TVX_OK) << last_error;
    std::vector<int16_t> samples(10);
    settings.destination = samples.data();
    ASSERT_EQ(trovixStreamGetNext(stream, &settings, &sample), TVX_OK) << last_error;
    EXPECT_EQ(sample.count, 10u);
    EXPECT_EQ(sample.time, 0);
}

}  // namespace
}  // namespace trovix::test
