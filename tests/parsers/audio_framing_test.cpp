// The parser processor over real audio streams pushed in pieces of every size, and over the cases that
// decide where it stops.
#include "tests/parsers/audio_framing.h"
#include "parsers/ac3/ac3_stream.h"
#include "parsers/dts/core_stream.h"
#include "parsers/dts/hd_stream.h"
#include "parsers/mpa/aes_stream.h"

namespace trovix::test {
namespace {

using AC3Processor = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>;
using AESProcessor = SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>;
using DTSProcessor = SPL::ParserProcessor<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream>;
using DTSHDProcessor =
    SPL::ParserProcessor<SPL_DTS::DTSHDParser, SPL_DTS::DTSHDParserConsumer, SPL_DTS::DTSHDStream>;

using Cutter = std::vector<FrameCut> (*)(ByteSpan, size_t);

// Every instance has the same signature, so streams of different processors can sit in one table
// as plain Cutter pointers.
template <class Processor, class Header>
std::vector<FrameCut> cuts_of(ByteSpan stream, size_t piece) {
    return push_in_pieces<Processor, Header>(stream, piece).cuts;
}

struct FramedStream {
    std::string name;
    // Hides the processor and header types from the test, which sees only bytes and a piece size
    // in and cuts out.
    Cutter cut;
    /// A DTS-HD access unit ends only where the next begins, so the last one waits for more data.
    bool last_unit_waits = false;
};

void PrintTo(const FramedStream& stream, std::ostream* out) { *out << stream.name; }

class AudioFraming : public testing::TestWithParam<FramedStream> {};

TEST_P(AudioFraming, CutsWhereFfprobeDoesWhateverThePieces) {
    const std::string path = fixture(GetParam().name);
    const Bytes stream = read_file(path);
    std::vector<FrameCut> expected = ffprobe_packets(path);
    // If ffprobe fails or prints nothing the list is short, and the test stops here instead of
    // comparing against nothing.
    ASSERT_GT(expected.size(), 10u);
    if (GetParam().last_unit_waits) expected.pop_back();
    for (const size_t piece : kPieceSizes) {
        // The same cuts are expected for each piece size: where a push happens to end must not
        // move, drop or repeat a frame.
        EXPECT_EQ(GetParam().cut(stream, piece), expected) << piece << "-byte pieces";
    }
}

const FramedStream kFramedStreams[] = {
    {"ac3_48k_stereo.ac3", cuts_of<AC3Processor, SPL_AC3::AC3Hdr>},
    {"ac3_44k_surround.ac3", cuts_of<AC3Processor, SPL_AC3::AC3Hdr>},
    {"eac3_44k_stereo.eac3", cuts_of<AC3Processor, SPL_AC3::AC3Hdr>},
    {"eac3_48k_surround.eac3", cuts_of<AC3Processor, SPL_AC3::AC3Hdr>},
    {"mp2_44k_mono.mp2", cuts_of<AESProcessor, SPL_AES::AESHdr>},
    {"mp2_24k_stereo.mp2", cuts_of<AESProcessor, SPL_AES::AESHdr>},
    {"mp3_44k_stereo.mp3", cuts_of<AESProcessor, SPL_AES::AESHdr>},
    {"mp3_8k_mono.mp3", cuts_of<AESProcessor, SPL_AES::AESHdr>},
    {"dts_48k_surround.dts", cuts_of<DTSProcessor, SPL_DTS::DTSHdr>},
    {"dts_44k_stereo.dts", cuts_of<DTSHDProcessor, SPL_DTS::DTSHDFrame>, true},
};
INSTANTIATE_TEST_SUITE_P(Streams, AudioFraming, testing::ValuesIn(kFramedStreams));

/// An MPEG-1 Layer II frame of 48 kHz and 64 kbit/s: 192 bytes, its sync word and header first.
Bytes layer2_frame(uint8_t fill = 0x11) {
    // The default fill cannot be taken for a sync word, which begins with 0xFF, so the only header
    // in the frame is the one copied to its start.
    Bytes frame(192, fill);
    // 0x44 holds bitrate_index 4 and the code for 48 kHz, and Layer II has 144 * 64000 / 48000 =
    // 192 bytes for them.
    const uint8_t header[] = {0xFF, 0xFD, 0x44, 0xC4};
    std::copy(std::begin(header), std::end(header), frame.begin());
    return frame;
}

struct Pushed {
    bool result;
    int64_t consumed;
    int64_t pending_skip;
    std::vector<FrameCut> cuts;
};

/// One push into a processor that has had the earlier ones.
Pushed push(AESProcessor& processor, HeaderRecorder<SPL_AES::AESHdr>& recorder, int64_t position,
            const Bytes& bytes, bool discontinuity = false) {
    // Only the cuts start afresh, so the result shows this push alone. The headers and
    // discontinuities go on growing over the whole test.
    recorder.cuts.clear();
    const bool result = processor.Push(position, bytes, discontinuity);
    return {result, processor.GetConsumed(), processor.GetPendingSkip(), recorder.cuts};
}

class ProcessorPush : public testing::Test {
protected:
    // The stream is given the recorder's address, so both stay members of the fixture for the
    // length of a test.
    ProcessorPush() { processor.GetStream().AddListener(&recorder); }

    AESProcessor processor;
    HeaderRecorder<SPL_AES::AESHdr> recorder;
};

TEST_F(ProcessorPush, StopsAtAHeaderThatRunsPastThePush) {
    const Bytes bytes = joined({layer2_frame(), layer2_frame(), first_bytes(layer2_frame(), 2)});
    const Pushed pushed = push(processor, recorder, 1000, bytes);
    EXPECT_TRUE(pushed.result);
    EXPECT_EQ(pushed.cuts, (std::vector<FrameCut>{{1000, 192}, {1192, 192}}));
    // The two bytes of the third header are left unconsumed, and the caller has to offer them
    // again at position 1384 with more data behind them.
    EXPECT_EQ(pushed.consumed, 384);
    EXPECT_EQ(pushed.pending_skip, 0);
}

TEST_F(ProcessorPush, SkipsTheRestOfAFrameInTheNextPushes) {
    const Bytes frame = layer2_frame();
    EXPECT_EQ(push(processor, recorder, 0, first_bytes(frame, 100)).cuts, (std::vector<FrameCut>{{0, 192}}));
    EXPECT_EQ(processor.GetConsumed(), 100);
    // The frame is reported as soon as its header is read, though 92 of its 192 bytes have not
    // arrived. They are remembered as a skip, not left with the caller.
    EXPECT_EQ(processor.GetPendingSkip(), 92);

    // These 0xFF bytes could begin a sync word, but they lie inside the frame and are passed over
    // unread: 92 - 50 = 42 remain.
    const Pushed inside = push(processor, recorder, 100, Bytes(50, 0xFF));
    EXPECT_EQ(inside.consumed, 50);
    EXPECT_EQ(inside.pending_skip, 42);
    EXPECT_TRUE(inside.cuts.empty());

    // The 42 bytes end the first frame at 150 + 42 = 192, where the next one begins.
    const Pushed after = push(processor, recorder, 150, joined({Bytes(42, 0x22), frame, frame}));
    EXPECT_EQ(after.cuts, (std::vector<FrameCut>{{192, 192}, {384, 192}}));
    EXPECT_EQ(after.consumed, 42 + 2 * 192);
}

TEST_F(ProcessorPush, KeepsOnlyTheLastSyncWindowOfBytesWithoutAFrame) {
    EXPECT_EQ(push(processor, recorder, 0, {}).consumed, 0);
    const Pushed pushed = push(processor, recorder, 0, Bytes(300, 0x47));
    EXPECT_TRUE(pushed.cuts.empty());
    // Two of the 300 bytes are kept, since a sync word could begin in them and end in the next
    // push.
    EXPECT_EQ(pushed.consumed, 298);
}

TEST_F(ProcessorPush, MarksOnlyTheFirstFrameOfADiscontinuousPush) {
    const Bytes frames = joined({layer2_frame(), layer2_frame(), layer2_frame()});
    processor.Push(0, frames, true);
    EXPECT_EQ(recorder.discontinuities, (std::vector<bool>{true, false, false}));
    // The flag defaults to false and is not carried over from the push before.
    processor.Push(frames.size(), frames);
    EXPECT_EQ(recorder.discontinuities.back(), false);
}

TEST_F(ProcessorPush, ForgetsTheRestOfAFrameOnReset) {
    processor.Push(0, first_bytes(layer2_frame(), 100));
    processor.Reset();
    // Without the reset the 92 bytes still owed would be taken from this frame, and its header
    // would be skipped with them.
    EXPECT_EQ(push(processor, recorder, 500, layer2_frame()).cuts, (std::vector<FrameCut>{{500, 192}}));
}

TEST_F(ProcessorPush, FindsAFrameThatBeginsWithinAFalseSync) {
    // FF FF FD is no header (bitrate_index 15), but the frame at the second FF is.
    const Bytes bytes = joined({{0x00, 0xFF}, layer2_frame(), layer2_frame()});
    // The false sync begins at 1 and the frame at 2, so the search must go on one byte after a
    // rejected header, not behind all the bytes it looked at.
    EXPECT_EQ(push(processor, recorder, 0, bytes).cuts, (std::vector<FrameCut>{{2, 192}, {194, 192}}));
}

}  // namespace
}  // namespace trovix::test
