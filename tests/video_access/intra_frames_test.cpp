// The whole-frame readers and picture headers of DV, Motion JPEG and JPEG 2000 over chunks that a test sets
// up: frames over several chunks, frames that do not fit or are cut short, and headers that are not sound.
#include <gtest/gtest.h>

#include "instance/context/context.h"
#include "tests/support/scripted_demuxer.h"
#include "tests/video_access/internal_instance.h"
#include "video/decode/decode_codecs.h"
#include "video/headers/picture_header.h"

namespace trovix::test {
namespace {

// A test adds its chunks, calls `start` and then runs a frame reader or header search on the bare
// instance, with the scripted demuxer in the place of a file.
class IntraFrames : public testing::Test {
protected:
    IntraFrames() {
        mpegInInfo& info = instance_.info();
        info.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM;
        info.context->demuxer = demuxer_;
    }
    // The reader is closed in the destructor's body, while both members still exist; after it
    // `demuxer_` is destroyed before `instance_`.
    ~IntraFrames() override { instance_.info().context->readers.video.close_stream_reader(); }

    /// Opens the reader on the chunks added so far, with a frame buffer of `capacity` bytes.
    void start(VideoCodec codec, size_t capacity = 1024) {
        mpegInInfo& info = instance_.info();
        instance_.video().format.codec = codec;
        // An ASSERT that fails here marks the test as failed but returns from `start` alone.
        ASSERT_TRUE(instance_.video().decoder.frame_buffer.allocate(info.context->host, capacity));
        ASSERT_EQ(info.context->readers.video.open_stream_reader(info, {}), kOk);
        ASSERT_TRUE(info.context->readers.video.seek_stream_reader(0));
    }
    void add(Bytes bytes, int64_t position, bool ends_frame) {
        demuxer_->add(std::move(bytes), position);
        // A chunk inside a frame loses all its flags, while one that ends a frame keeps those the
        // demuxer gave it and gains PACKET_END.
        if (!ends_frame) demuxer_->last().flags = 0;
        if (ends_frame) demuxer_->last().flags |= PACKET_END;
    }
    size_t held() { return instance_.video().decoder.frame_bytes; }

    BareInstance instance_;
    std::shared_ptr<ScriptedDemuxer> demuxer_ = std::make_shared<ScriptedDemuxer>();
};

TEST_F(IntraFrames, AFrameOverThreeChunksIsCopiedWhole) {
    add(Bytes(100, 1), 0, false);
    add(Bytes(200, 2), 100, false);
    add(Bytes(50, 3), 300, true);
    // This chunk belongs to the next frame: the copy has to stop at the end flag before it, with
    // 100 + 200 + 50 = 350 bytes.
    add(Bytes(10, 4), 350, true);
    start(VideoCodec::j2k);
    ASSERT_EQ(read_mj2_frame(instance_.info()), kOk);
    EXPECT_EQ(held(), 350u);
    const uint8_t* bytes = instance_.video().decoder.frame_buffer.data();
    // Bytes 99 and 100 lie on either side of the first seam, and byte 349 is the last of the third
    // chunk.
    EXPECT_EQ(bytes[99], 1);
    EXPECT_EQ(bytes[100], 2);
    EXPECT_EQ(bytes[349], 3);
}

TEST_F(IntraFrames, AFrameThatDoesNotFitIsRefused) {
    // The first chunk fits by itself; only the second takes the total past the capacity, so the
    // room has to be checked for each chunk.
    add(Bytes(600, 1), 0, false);
    add(Bytes(600, 2), 600, true);
    start(VideoCodec::mjpeg, 1000);
    EXPECT_EQ(read_mjpeg_frame(instance_.info()), kFailed) << "1200 bytes into a buffer of 1000";
    EXPECT_LE(held(), 1000u);
}

TEST_F(IntraFrames, AFrameThatTheDataCutsShortIsRefused) {
    // The 600 bytes would fit into the buffer of 1024; what is missing is a chunk with the end
    // flag.
    add(Bytes(600, 1), 0, false);
    start(VideoCodec::j2k);
    EXPECT_EQ(read_mj2_frame(instance_.info()), kFailed);
}

/// A JPEG image: SOI, the segments given, EOI.
Bytes jpeg(std::initializer_list<Bytes> segments) {
    Bytes bytes = {0xFF, 0xD8};
    // Segments are joined as given, with no check of their markers or lengths, so that a test can
    // pass unsound ones.
    for (const Bytes& segment : segments) bytes.insert(bytes.end(), segment.begin(), segment.end());
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// The length of 4 counts its own two bytes and the two after them. The marker 0xC4 lies within the
// range of the frame markers, so a search must not take it for one.
const Bytes kHuffmanTable = {0xFF, 0xC4, 0x00, 0x04, 0x00, 0x00};
/// A lossless frame (SOF3) of 320 x 240.
const Bytes kStartOfFrame3 = {0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0xF0, 0x01, 0x40, 0x01, 0x01, 0x11, 0x00};

TEST_F(IntraFrames, AJpegFrameMarkerAfterATableIsFound) {
    add(jpeg({kHuffmanTable, kStartOfFrame3}), 0, true);
    start(VideoCodec::mjpeg);
    mpegInInfo& info = instance_.info();
    ASSERT_EQ(next_picture_header_mjpeg(info, HeaderSearch::picture), kOk);
    // The frame segment stores the height before the width: 0x00F0 is 240 and 0x0140 is 320.
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 240u);
    EXPECT_EQ(info.picture_type, uint32_t{PICTURE_I});
}

TEST_F(IntraFrames, JpegHeadersWithoutAFrameOrWithAShortLengthAreRefused) {
    // The three chunks are separate cases at positions 0, 100 and 200. Seeking to the next one
    // makes it independent of where the failed search before it stopped.
    add(jpeg({kHuffmanTable}), 0, true);
    add(jpeg({{0xFF, 0xE0, 0x00, 0x01}, kStartOfFrame3}), 100, true);
    add({0x00, 0x00, 0x01, 0xB3}, 200, true);
    start(VideoCodec::mjpeg);
    mpegInInfo& info = instance_.info();
    EXPECT_EQ(next_picture_header_mjpeg(info, HeaderSearch::picture), kFailed) << "the image ends first";
    info.context->readers.video.seek_stream_reader(100);
    EXPECT_EQ(next_picture_header_mjpeg(info, HeaderSearch::picture), kFailed) << "a length below 2";
    info.context->readers.video.seek_stream_reader(200);
    EXPECT_EQ(next_picture_header_mjpeg(info, HeaderSearch::picture), kFailed) << "no start of image";
}

/// The first 473 bytes of a DV frame of 625 lines at 25 Mbit/s, as far as the header parse reads them.
Bytes dv_header(bool source_pack_50_fields) {
    Bytes bytes(473, 0xFF);
    bytes[0] = 0x1F;
    bytes[1] = 0x07;
    bytes[2] = 0x00;
    bytes[3] = 0xBF;  // 50 fields
    bytes[6] = 0x78;
    bytes[448] = 0x60;
    // Byte 3 says 50 fields whatever the argument; with false, this byte no longer agrees with it.
    bytes[451] = source_pack_50_fields ? 0x20 : 0x00;
    bytes[453] = 0x61;
    bytes[468] = 0xFF;  // no rate pack
    return bytes;
}

TEST_F(IntraFrames, ADvHeaderIsParsedOnlyWhenWholeAndConsistent) {
    mpegInInfo& info = instance_.info();
    EXPECT_EQ(parse_dv_header(info, dv_header(true)), kOk);
    EXPECT_EQ(info.width, 720u);
    EXPECT_EQ(info.height, 576u);
    // A frame of 625 lines has 12 sequences of 150 blocks of 80 bytes: 12 * 150 * 80 = 144000. The
    // size follows from the header, as only 473 bytes are passed in.
    EXPECT_EQ(instance_.video().format.dv_frame_size, 144000u);
    EXPECT_EQ(parse_dv_header(info, dv_header(false)), kFailed) << "the packs say 60 fields";
    // The span below only views the bytes, so they are kept in a named object. Its first 448 bytes
    // end at index 447, just before the first pack.
    const Bytes whole = dv_header(true);
    EXPECT_EQ(parse_dv_header(info, ByteSpan(whole).first(448)), kFailed) << "the packs lie beyond byte 448";
}

}  // namespace
}  // namespace trovix::test
