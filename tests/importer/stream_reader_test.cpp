// The reader of one elementary stream: bits, bytes and start codes over the chunks of a demuxer, what it does
// with chunks that no sound demuxer gives, and over mp2_demux the exact bytes of each stream.
#include <gtest/gtest.h>

#include <cstring>

#include "instance/containers/mpeg/mpeg_demuxer.h"
#include "instance/context/container_openers.h"
#include "instance/context/context.h"
#include "tests/importer/counting_host.h"
#include "tests/support/media.h"
#include "tests/support/scripted_demuxer.h"

namespace trovix {
namespace {

using test::Bytes;

using test::ScriptedDemuxer;

// Puts a reader over a demuxer whose chunks the test writes itself. A test adds its chunks first,
// then calls open() and reads. host_ is declared before context_ because the context is built from
// the host's callbacks.
class StreamReader : public ::testing::Test {
protected:
    StreamReader() {
        info_.context = &context_;
        // The context shares the demuxer with the fixture, which keeps its own pointer of the
        // scripted type so that a test can still change the script and look at what was asked of
        // it.
        context_.demuxer = demuxer_;
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion can stand only in a function that
    // returns void. After a failed open the test therefore runs on with the reader as it is.
    stream_reader& open() {
        EXPECT_EQ(reader_.open_stream_reader(info_, {}), kOk);
        return reader_;
    }

    test::CountingHost host_;
    mpegInInfo info_{};
    mpegInContext context_{.host = Host(&host_.callbacks())};
    std::shared_ptr<ScriptedDemuxer> demuxer_ = std::make_shared<ScriptedDemuxer>();
    stream_reader reader_;
};

TEST_F(StreamReader, FindsAStartCodeThatSpansChunks) {
    demuxer_->add({0x47, 0x00, 0x00}, 100);
    demuxer_->add({0x01, 0xB3, 0x16}, 200);
    stream_reader& reader = open();
    EXPECT_EQ(reader.next_start_code(), 0x000001B3u);
    // The chunk at 100 holds 47 00 00, so the code's first zero lies at 101; its last two bytes
    // come from the chunk at 200. The position must be that of the first byte although the search
    // had to load the second chunk.
    EXPECT_EQ(reader.byte_position(), 101) << "the code's first byte";
    EXPECT_EQ(reader.packet().byte_position, 100) << "the chunk that holds it";
    // next_start_code() stops in front of the code, not behind it, so its 32 bits are skipped
    // before the byte 0x16 can be read.
    reader.skip_bits(32);
    EXPECT_EQ(reader.get_bits(8), 0x16u);
    EXPECT_TRUE(reader.good());
}

TEST_F(StreamReader, ReadsBitsAcrossChunksAndZerosBeyondTheEnd) {
    demuxer_->add({0xAB}, 0);
    demuxer_->add({0xCD, 0xEF}, 1);
    demuxer_->add({0x12}, 3);
    stream_reader& reader = open();
    EXPECT_EQ(reader.get_bits(4), 0xAu);
    // After the nibble A the reader stands in the middle of a byte: 24 bits from there take B, the
    // whole of CD and EF, and the 1 of 0x12, out of three chunks. The nibble 2 is left.
    EXPECT_EQ(reader.get_bits(24), 0xBCDEF1u);
    EXPECT_EQ(reader.show_bits(4), 0x2u);
    EXPECT_FALSE(reader.end_of_stream);
    // Four bits are left and eight are asked for: the 2 comes first and four zeros fill up, which
    // gives 0x20. The end is flagged by this read, not by the look at the last four bits before
    // it, and it is no error.
    EXPECT_EQ(reader.get_bits(8), 0x20u) << "the bits past the end are zeros";
    EXPECT_TRUE(reader.end_of_stream);
    EXPECT_FALSE(reader.error);
}

TEST_F(StreamReader, PeekingAcrossChunksConsumesNothing) {
    demuxer_->add({1, 2}, 0);
    demuxer_->add({3}, 10);
    demuxer_->add({4, 5, 6}, 20);
    stream_reader& reader = open();
    ASSERT_EQ(reader.refill_stream_buffer().size(), 2u);
    // Five bytes need all three chunks, 2 + 1 + 2, and leave the 6 over. Reading all six
    // afterwards shows that neither the peeked bytes nor the one behind them were lost or moved.
    const ByteSpan peeked = reader.peek(5);
    EXPECT_EQ(Bytes(peeked.begin(), peeked.end()), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(reader.packet().byte_position, 0);
    Bytes read(6);
    EXPECT_EQ(reader.read_bytes(read), 6u);
    EXPECT_EQ(read, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(reader.peek(1).size(), 0u);
    EXPECT_FALSE(reader.end_of_stream) << "a peek never ends the stream";
}

TEST_F(StreamReader, AdvancesOnlyWithinTheChunk) {
    demuxer_->add({1, 2, 3}, 0);
    demuxer_->add({4}, 3);
    stream_reader& reader = open();
    ASSERT_EQ(reader.refill_stream_buffer().size(), 3u);
    // The fourth byte exists, but in the next chunk. The step is refused as a whole rather than
    // taken in part; a caller crosses to the next chunk by using up this one and refilling.
    EXPECT_FALSE(reader.advance_video_pointer(4));
    EXPECT_EQ(reader.unread().size(), 3u) << "unmoved";
    EXPECT_TRUE(reader.advance_video_pointer(3));
    EXPECT_EQ(reader.refill_stream_buffer().front(), 4);
}

TEST_F(StreamReader, AStartCodeBeyondTheStopPositionIsNotFound) {
    demuxer_->add({0, 0, 1, 0xB3}, 0);
    demuxer_->add({0, 0, 1, 0x00}, 1000);
    stream_reader& reader = open();
    reader.set_stop_position(500);
    // Steps over the code of the first chunk, which lies before the stop position and would
    // otherwise be found.
    reader.skip_bits(32);
    EXPECT_EQ(reader.next_start_code(), 0u);
    EXPECT_TRUE(reader.end_of_stream);
    // Two fetches were made, the one that gave the first chunk and the one that ended the stream.
    // Each sets the stop to 500 and takes it back to 0 afterwards, so the demuxer is not left with
    // this reader's limit.
    EXPECT_EQ(demuxer_->stop_positions, (std::vector<int64_t>{500, 0, 500, 0}))
        << "for each chunk, then lifted";
}

struct BrokenChunk {
    const char* name;
    // The size that the chunk claims, whatever number of bytes the script holds for it.
    int32_t size;
    bool without_data;
};

class BrokenChunks : public StreamReader, public ::testing::WithParamInterface<BrokenChunk> {};

TEST_P(BrokenChunks, AreAnError) {
    demuxer_->add({1, 2, 3, 4}, 0);
    demuxer_->add({5, 6, 7, 8}, 4);
    // Just the second chunk is spoiled. The four bytes of the first must still be delivered, so
    // the read returns 4 of 8 before it reports the error, and a refill after that gives nothing.
    demuxer_->last().size = GetParam().size;
    if (GetParam().without_data) demuxer_->last().data = nullptr;
    stream_reader& reader = open();
    Bytes read(8);
    EXPECT_EQ(reader.read_bytes(read), 4u);
    EXPECT_TRUE(reader.error);
    EXPECT_TRUE(reader.refill_stream_buffer().empty());
}

// INT32_MIN has a case of its own because its negation does not fit an int32_t, so code that
// turned the sign round would still hold a negative size.
INSTANTIATE_TEST_SUITE_P(Chunks, BrokenChunks,
                         ::testing::Values(BrokenChunk{"NegativeSize", -4, false},
                                           BrokenChunk{"MostNegativeSize", INT32_MIN, false},
                                           BrokenChunk{"WithoutData", 4, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StreamReader, ASourceOfEmptyChunksIsAnErrorRatherThanAHang) {
    demuxer_->endless_empty_chunks = true;
    stream_reader& reader = open();
    EXPECT_EQ(reader.get_bits(8), 0u);
    EXPECT_TRUE(reader.error);
}

struct SeekCase {
    const char* name;
    demux_seek_result result;
    bool good;
    bool end;
    bool error;
};

class Seeks : public StreamReader, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(Seeks, SetTheFlagsOfTheDemuxersAnswer) {
    demuxer_->add({1, 2}, 0);
    demuxer_->add({3, 4}, 100);
    stream_reader& reader = open();
    // Skips 64 bits where the chunks hold 32, so the end is flagged before the seek. The cases
    // that expect no end then show that the seek cleared the flag, and did not merely leave it
    // unset.
    reader.skip_bits(64);
    ASSERT_TRUE(reader.end_of_stream);
    demuxer_->seek_result = GetParam().result;
    EXPECT_EQ(reader.seek_stream_reader(50), GetParam().good);
    EXPECT_EQ(reader.end_of_stream, GetParam().end);
    EXPECT_EQ(reader.error, GetParam().error);
    if (GetParam().good) {
        // 3 is the first byte of the chunk at 100, the next one after the position 50 that was
        // asked for. Bits buffered before the seek must not come first.
        EXPECT_EQ(reader.get_bits(8), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Seeks,
                         ::testing::Values(SeekCase{"Found", DEMUX_SEEK_OK, true, false, false},
                                           SeekCase{"PastTheEnd", DEMUX_SEEK_PAST_END, false, true, false},
                                           SeekCase{"Failed", DEMUX_SEEK_FAILED, false, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StreamReader, TellsTheTimeOfTheLastChunkWithOne) {
    demuxer_->add({1}, 0, 900);
    demuxer_->add({2}, 1);
    demuxer_->add({3}, 2, 1800);
    stream_reader& reader = open();
    reader.skip_bytes(1);
    // take_time() hands out the time and clears it, so that one time is not given to two frames;
    // time() just looks.
    EXPECT_EQ(reader.take_time(), 900);
    EXPECT_EQ(reader.time(), kNoTime);
    reader.skip_bytes(1);
    EXPECT_EQ(reader.time(), kNoTime) << "the chunk without a time leaves none";
    reader.skip_bytes(1);
    EXPECT_EQ(reader.time(), 1800);
}

TEST(NavigationPackets, AreCutToTheirBuffers) {
    ParserLink link;
    Bytes large(5000);
    // The first byte is 1 and the bytes at 9 and 10 are 64 and 71, none of them zero, so the
    // checks for cleared bytes below cannot pass on the pattern itself. As 7 is odd, a value comes
    // back only after 256 bytes, and a shifted copy would show.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + 1);
    copy_nav_pci(&link, large.data(), static_cast<uint32_t>(large.size()));
    // The size claimed is far more than the 5000 bytes there are, so the copy has to be cut to the
    // buffer that it fills before a byte is read.
    copy_nav_dsi(&link, large.data(), UINT32_MAX);
    EXPECT_TRUE(std::equal(link.navigation.pci.begin(), link.navigation.pci.end(), large.begin()));
    EXPECT_TRUE(std::equal(link.navigation.dsi.begin(), link.navigation.dsi.end(), large.begin()));
    copy_nav_pci(&link, large.data(), 10);
    EXPECT_EQ(link.navigation.pci[9], large[9]);
    EXPECT_EQ(link.navigation.pci[10], 0) << "what the short packet did not fill is cleared";
    // Without a source the buffer is cleared: its first byte was 1 from the copy above.
    copy_nav_dsi(&link, nullptr, 100);
    EXPECT_EQ(link.navigation.dsi[0], 0);
}

/// Frames that the host supplies through the external-frame callbacks.
class ExternalFrames : public StreamReader {
protected:
    ExternalFrames() {
        info_.external_frames = 1;
        // The callbacks are plain function pointers and cannot capture, so they reach the fixture
        // through this handle.
        info_.user_handle = this;
        info_.extFrameGetFrameInfo = [](void*, int64_t, externalFrameInfo*) { return 0; };
        info_.extFrameRead = [](void* handle, int64_t frame, int32_t* size) -> const uint8_t* {
            auto& self = *static_cast<ExternalFrames*>(handle);
            if (frame == self.failing_frame) return nullptr;
            // Frame n is n + 1 bytes of the value n: 0, then 1 1, then 2 2 2, six bytes for the
            // three frames. The bytes live in the fixture and last until the next frame is read,
            // which overwrites them.
            self.frame_bytes.assign(static_cast<size_t>(frame) + 1, static_cast<uint8_t>(frame));
            *size = static_cast<int32_t>(self.frame_bytes.size());
            return self.frame_bytes.data();
        };
        info_.frame_count = 3;
    }
    Bytes frame_bytes;
    // The frame for which the read callback returns null; -1 matches no frame.
    int64_t failing_frame = -1;
};

TEST_F(ExternalFrames, AreReadInTurnUntilTheFrameCount) {
    stream_reader& reader = open();
    Bytes read(7);
    EXPECT_EQ(reader.read_bytes(read), 6u);
    // The last 0 is not a frame's byte but the seventh place of the buffer, which the read left as
    // it was made.
    EXPECT_EQ(read, (Bytes{0, 1, 1, 2, 2, 2, 0}));
    EXPECT_TRUE(reader.end_of_stream);
    EXPECT_FALSE(reader.error);
    EXPECT_TRUE(reader.seek_stream_reader(2));
    EXPECT_EQ(reader.packet_position(), 2) << "a seek names the frame";
    EXPECT_EQ(reader.get_bits(8), 2u);
}

TEST_F(ExternalFrames, AFrameThatCannotBeReadIsToldOnce) {
    failing_frame = 1;
    stream_reader& reader = open();
    EXPECT_EQ(reader.skip_bytes(3), 1u);
    EXPECT_TRUE(reader.error);
    // Frame 0 gives one byte and frame 1 fails. Comparing the joined text of the whole list shows
    // that the failure was reported once, although the skip still wanted two bytes.
    EXPECT_EQ(test::joined(host_.errors), "extFrameRead failed for frame 1");
}

/// Over mp2_demux, a stream's bytes are the elementary stream that ffmpeg takes out of the file.
struct DemuxedCase {
    const char* fixture;
    StreamKind kind;
    // Has to name the same stream as the first entry of the table for the kind: the vob has more
    // than one audio stream, hence 0:a:0 for its AC-3.
    const char* ffmpeg_options;
};

class DemuxedStream : public ::testing::TestWithParam<DemuxedCase> {};

TEST_P(DemuxedStream, IsTheElementaryStream) {
    const DemuxedCase& demuxed = GetParam();
    const std::string path = test::fixture(demuxed.fixture);
    test::CountingHost host;
    // The test sets up the record and context itself instead of going through an exported open, so
    // the file name and the module folder have to be in place before the container is opened.
    mpegInInfo info{};
    mpegInContext context{.host = Host(&host.callbacks())};
    info.context = &context;
    context.file_name = Path(path);
    ASSERT_EQ(context.components.paths.set(context.host, Family::importer, CONTAINER_NONE, STREAM_UNKNOWN,
                                           Path(TROVIX_BIN_DIR)),
              kOk);
    ASSERT_EQ(open_mpeg_container(info), kOk) << test::joined(host.errors);
    const std::vector<stream_table_entry>& table = stream_table(info, demuxed.kind);
    ASSERT_FALSE(table.empty());
    // The video reader serves for the audio cases too; which stream it delivers follows from the
    // address given to the open.
    stream_reader& reader = context.readers.video;
    ASSERT_EQ(reader.open_stream_reader(info, table.front().address), kOk);

    const Bytes expected = test::ffmpeg_output(path, demuxed.ffmpeg_options);
    Bytes read;
    for (ByteSpan bytes = reader.refill_stream_buffer(); !bytes.empty();
         bytes = reader.refill_stream_buffer()) {
        read.insert(read.end(), bytes.begin(), bytes.end());
        // A refill hands back the unread bytes of the chunk and does not use them up. Without this
        // step the loop would get the same bytes again and not end.
        ASSERT_TRUE(reader.advance_video_pointer(bytes.size()));
    }
    EXPECT_TRUE(reader.end_of_stream);
    EXPECT_FALSE(reader.error);
    ASSERT_EQ(read.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print two whole streams.
    EXPECT_TRUE(read == expected);

    // From the start again, and from a packet in the middle: the same bytes.
    ASSERT_TRUE(reader.seek_stream_reader(0));
    Bytes again(4096);
    ASSERT_EQ(reader.read_bytes(again), again.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), expected.begin()));
    reader.skip_bytes(expected.size() / 2);
    // The place is noted as a packet and an offset into its chunk, because a seek lands on the
    // start of a packet. With a stream of 100000 bytes, 4096 + 50000 = 54096 bytes are used up
    // here; seeking to the packet and skipping the offset must come back to byte 54096. The 256
    // bytes of the tail fit if the stream has at least 8704 bytes.
    const int64_t middle = reader.packet_position();
    const size_t offset = reader.chunk_offset();
    const int64_t consumed = static_cast<int64_t>(again.size() + expected.size() / 2);
    ASSERT_TRUE(reader.seek_stream_reader(middle));
    EXPECT_EQ(reader.packet_position(), middle);
    reader.skip_bytes(offset);
    Bytes tail(256);
    ASSERT_EQ(reader.read_bytes(tail), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expected.begin() + consumed));
    reader.close_stream_reader();
}

// The tests are named by number, as mpeg2_mp2.ts appears twice and its name alone would not be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Files, DemuxedStream,
    ::testing::Values(DemuxedCase{"mpeg2_mp2.ts", StreamKind::video, "-map 0:v -c copy -f mpeg2video"},
                      DemuxedCase{"mpeg2_mp2.ts", StreamKind::mpeg_audio, "-map 0:a -c copy -f mp2"},
                      DemuxedCase{"mpeg2_mp2.m2ts", StreamKind::video, "-map 0:v -c copy -f mpeg2video"},
                      DemuxedCase{"mpeg2_mp2.mpg", StreamKind::video, "-map 0:v -c copy -f mpeg2video"},
                      DemuxedCase{"system_mpeg1.mpg", StreamKind::mpeg_audio, "-map 0:a -c copy -f mp2"},
                      DemuxedCase{"mpeg2_ac3_lpcm.vob", StreamKind::ac3, "-map 0:a:0 -c copy -f ac3"},
                      DemuxedCase{"elementary.m2v", StreamKind::video, "-map 0:v -c copy -f mpeg2video"}),
    [](const auto& param) { return std::to_string(param.index); });

}  // namespace
}  // namespace trovix
