// AAC streams from FFmpeg's encoder, in ADTS and LOAS frames, against ffprobe.
#include <gtest/gtest.h>

#include <sstream>

#include "parsers/aac/loas_parser.h"
#include "parsers/aac/stream_descriptor.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

using namespace SPL_AAC;

// One packet's byte offset in the file and its length in bytes, header included; both ffprobe's
// output and the parsers' events are brought to this form so that whole lists can be compared.
struct Frame {
    int64_t position;
    uint32_t size;

    bool operator==(const Frame&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Frame; without it a failed comparison would print raw bytes.
void PrintTo(const Frame& frame, std::ostream* out) { *out << frame.size << " bytes at " << frame.position; }

/// The packets that FFmpeg's demuxer cuts the file into.
std::vector<Frame> ffprobe_frames(const std::string& path) {
    // With p=0 the lines carry no section name. ffprobe prints the fields in its own order, size
    // before pos, whatever order the option names them in.
    const Bytes text = output_of("ffprobe -v error -show_entries packet=pos,size -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<Frame> frames;
    // For a line "371,0" this reads 371 as the size, drops the comma and reads 0 as the position;
    // the next extraction skips the line break. The loop ends at the end of the output or at the
    // first field that isn't a number.
    for (Frame frame; lines >> frame.size && lines.ignore() && lines >> frame.position;)
        frames.push_back(frame);
    return frames;
}

// The index is the MPEG-4 audio object type, so 2 gives "LC"; 0 gives an empty string and 5 or
// more "?".
std::string ffprobe_profile(uint32_t audio_object_type) {
    const char* const names[] = {"", "Main", "LC", "SSR", "LTP"};
    return audio_object_type < std::size(names) ? names[audio_object_type] : "?";
}

struct RealStream {
    std::string name;
    bool loas;
};

void PrintTo(const RealStream& stream, std::ostream* out) { *out << stream.name; }

const RealStream kAdtsStreams[] = {
    {"aac_48000_stereo.aac", false},    {"aac_44100_mono.aac", false},     {"aac_22050_3.0.aac", false},
    {"aac_32000_5.1.aac", false},       {"aac_8000_7.1.aac", false},       {"aac_96000_stereo.aac", false},
    {"aac_main_transients.aac", false}, {"aac_ltp_transients.aac", false}, {"aac_lc_transients.aac", false},
};
const RealStream kLoasStreams[] = {
    {"aac_48000_stereo.latm", true}, {"aac_24000_mono.latm", true}, {"aac_22050_3.0.latm", true},
    {"aac_44100_5.1.latm", true},    {"aac_16000_7.1.latm", true},
};

// GoogleTest runs every test of a suite with all of the suite's parameters, so tests meant for one
// framing need the separate suites below.
class RealStreams : public testing::TestWithParam<RealStream> {};
INSTANTIATE_TEST_SUITE_P(Adts, RealStreams, testing::ValuesIn(kAdtsStreams));
INSTANTIATE_TEST_SUITE_P(Loas, RealStreams, testing::ValuesIn(kLoasStreams));

class LoasStreams : public testing::TestWithParam<RealStream> {};
INSTANTIATE_TEST_SUITE_P(Aac, LoasStreams, testing::ValuesIn(kLoasStreams));

class AdtsStreams : public testing::TestWithParam<RealStream> {};
INSTANTIATE_TEST_SUITE_P(Aac, AdtsStreams, testing::ValuesIn(kAdtsStreams));

TEST_P(RealStreams, DetectionGivesWhatFfprobeShows) {
    const std::string path = fixture(GetParam().name);
    const Bytes stream = read_file(path);
    const std::vector<Frame> frames = ffprobe_frames(path);
    // Stops the test when ffprobe yielded too little, before frames[0] is read.
    ASSERT_GT(frames.size(), 6u);
    const auto probe = ffprobe_stream(path, "a:0");

    AACStreamDescriptor found;
    // The minimum keeps first() within bounds for files shorter than 32768 bytes.
    const ByteSpan head = ByteSpan(stream).first(std::min<size_t>(stream.size(), 32768));
    uint32_t audio_object_type = 0;
    if (GetParam().loas) {
        EXPECT_FALSE(found.DetectADTS(head, true));
        ASSERT_TRUE(found.DetectLOAS(head, true));
        audio_object_type = found.loas.GetFirstConfig().audioObjectType;
    } else {
        ASSERT_TRUE(found.DetectADTS(head, true));
        // The ADTS profile field is the audio object type less one: 1 becomes 2, "LC". It is read
        // before the descriptor is used for the LOAS attempt.
        audio_object_type = found.adts.profile + 1;
        EXPECT_FALSE(found.DetectLOAS(head, true));
        // Detects again so that the checks below see the result of a successful ADTS detection,
        // not whatever the LOAS attempt left in the shared descriptor.
        ASSERT_TRUE(found.DetectADTS(head, true));
    }
    // The checks from here on serve both framings: LOAS detection has to fill the adts fields too.
    EXPECT_EQ(std::to_string(found.adts.sample_rate), probe.at("sample_rate"));
    EXPECT_EQ(std::to_string(found.adts.channels), probe.at("channels"));
    EXPECT_EQ(ffprobe_profile(audio_object_type), probe.at("profile"));
    // The division truncates: 48000 Hz gives 213333.
    EXPECT_EQ(found.adts.duration, 10'240'000'000 / found.adts.sample_rate);
    // Compares addresses, not contents: the descriptor points into the caller's buffer, so stream
    // must outlive it.
    EXPECT_EQ(found.start, stream.data());
    EXPECT_EQ(found.GetBuffer().size(), frames[0].size);
    EXPECT_TRUE(std::ranges::equal(found.GetBuffer(), ByteSpan(stream).first(frames[0].size)));
}

/// The frames that a parser processor reports when the stream is pushed in pieces of `piece` bytes, the
/// bytes it leaves unconsumed pushed again with the next piece.
template <class Processor>
std::vector<Frame> cut_frames(const Bytes& stream, size_t piece) {
    struct Listener : SPL::BaseNotify {
        void Notify(SPL::StreamStateHelper* source) override {
            const SPL::BaseEvent* event = source->GetCurrentEvent();
            // The event is tried as an ADTS header first; a null result means that it is taken for
            // a LOAS one.
            const uint32_t size = [&] {
                if (auto* adts = source->GetCurrentEventOf<AACHdr>())
                    return adts->GetPayload()->GetFrameLength();
                return source->GetCurrentEventOf<LOASAudioSyncStreamHdr>()->GetPayload()->GetFrameLength();
            }();
            frames.push_back({event->GetPosition(), size});
        }
        std::vector<Frame> frames;
    } listener;

    // Declared after the listener and so destroyed before it, which keeps the registered pointer
    // valid for the processor's whole life.
    Processor processor;
    processor.GetStream().AddListener(&listener);
    Bytes pending;
    // Stream offset of the first byte in pending; both advance by the same count, or the reported
    // positions would drift.
    int64_t position = 0;
    // With pieces of 188 bytes and a first frame of 371, a push that consumes nothing leaves 188
    // pending; the next offers 376 at position 0, and if 371 are consumed, 5 stay and position
    // becomes 371.
    for (size_t at = 0; at < stream.size(); at += piece) {
        pending.insert(pending.end(), stream.begin() + at,
                       stream.begin() + std::min(stream.size(), at + piece));
        processor.Push(position, pending);
        const auto consumed = static_cast<size_t>(processor.GetConsumed());
        EXPECT_LE(consumed, pending.size());
        pending.erase(pending.begin(), pending.begin() + consumed);
        position += static_cast<int64_t>(consumed);
    }
    // Nothing is flushed after the last piece, so the last frame has to be reported without a
    // following one.
    return listener.frames;
}

TEST_P(RealStreams, FramesAreCutAtFfprobesBoundariesWhateverThePieces) {
    const std::string path = fixture(GetParam().name);
    const Bytes stream = read_file(path);
    const std::vector<Frame> frames = ffprobe_frames(path);
    // One byte at a time splits every header; the file's full size puts all frames into a single
    // push.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{188}, size_t{4096}, stream.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(GetParam().loas ? cut_frames<LOASParserProcessor>(stream, piece)
                                  : cut_frames<AACParserProcessor>(stream, piece),
                  frames);
    }
}

TEST_P(AdtsStreams, EveryRawDataBlockIsWalkedToItsEnd) {
    const std::string path = fixture(GetParam().name);
    const Bytes stream = read_file(path);
    // Against the stream, not the header: only the first frame need carry a program config element.
    const std::string channels = ffprobe_stream(path, "a:0").at("channels");
    for (const Frame& frame : ffprobe_frames(path)) {
        SCOPED_TRACE(frame.position);
        const ByteSpan bytes = ByteSpan(stream).subspan(frame.position, frame.size);
        AACHdr header;
        ASSERT_TRUE(header.Parse(bytes, true));
        EXPECT_FALSE(header.sbr_present);

        // The walk stops behind the END element, in the frame's last byte.
        SPL::BitstreamReader reader(bytes);
        // The header takes 7 bytes, or 9 with a CRC, which holds for frames of a single raw data
        // block.
        reader.SkipBits(8 * (header.protection_absent ? 7 : 9));
        AACRaw raw;
        ASSERT_TRUE(raw.Parse(reader, header.profile, header.sampling_frequency_index));
        EXPECT_FALSE(reader.HasError());
        // Fewer than 8 bits may remain, since only the padding to a whole byte can follow.
        EXPECT_LT(reader.GetBitsLeft(), 8);
        EXPECT_EQ(std::to_string(raw.channels), channels);
    }
}

TEST_P(LoasStreams, PayloadsFitTheirFrames) {
    const std::string path = fixture(GetParam().name);
    const Bytes stream = read_file(path);
    LOASAudioSyncStreamHdr header;  // The configuration of one frame serves those that follow.
    for (const Frame& frame : ffprobe_frames(path)) {
        SCOPED_TRACE(frame.position);
        // The span runs on to the end of the stream, so the length checked next must come from the
        // header and not from the size of the input.
        ASSERT_TRUE(header.Parse(ByteSpan(stream).subspan(frame.position)));
        EXPECT_EQ(header.GetFrameLength(), frame.size);
        // Type 0 means a payload of variable length, given by the length bytes read below.
        EXPECT_EQ(header.streamMuxConfig.frameLengthType[0], 0);
        // The payload takes the mux element but for a configuration, with a program config element at most
        // some 20 bytes, and the length bytes.
        const uint32_t payload = header.payloadLengthInfo.at(0).MuxSlotLengthBytes[0];
        EXPECT_LT(payload, header.audioMuxLengthBytes);
        // For a mux element of 400 bytes, payloads of 369 to 399 pass. Adding on the left avoids
        // the unsigned wraparound that subtracting 32 from a shorter element would cause.
        EXPECT_GT(payload + 32, header.audioMuxLengthBytes);
    }
}

}  // namespace
}  // namespace trovix::test
