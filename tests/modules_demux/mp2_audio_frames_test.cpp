// The demuxer's reading of audio frame headers by their sync words, and the search for where one may begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "modules/mp2_demux/units/audio_frame.h"

namespace trovix::mp2 {
namespace {

struct SyncedHeader {
    const char* name;
    Codec codec;
    std::vector<uint8_t> bytes;  ///< The header's first bytes; the rest of the twelve are zero.
};

/// A header of every coding that a sync word begins.
const std::vector<SyncedHeader>& headers() {
    static const std::vector<SyncedHeader> all = {
        {"MPEG-1 layer II, 128 kbit/s at 48 kHz", Codec::mpeg_audio, {0xFF, 0xFD, 0x84, 0x00}},
        {"ADTS of 384 bytes at 44.1 kHz", Codec::aac_adts, {0xFF, 0xF1, 0x50, 0x80, 0x30, 0x1F, 0xFC}},
        {"LOAS of 19 bytes", Codec::aac_latm, {0x56, 0xE0, 0x10, 0x80}},
        {"AC-3 at 48 kHz", Codec::ac3, {0x0B, 0x77, 0x00, 0x00, 0x0E, 0x40, 0x40}},
        {"AC-3 with the bytes of its words swapped",
         Codec::ac3,
         {0x77, 0x0B, 0x00, 0x00, 0x40, 0x0E, 0x00, 0x40}},
        // 16 blocks, 1024 bytes, two channels at 48 kHz.
        {"DTS core", Codec::dts, {0x7F, 0xFE, 0x80, 0x01, 0xFC, 0x3C, 0x3F, 0xF0, 0xB4}},
        {"DTS-HD extension substream", Codec::dts, {0x64, 0x58, 0x20, 0x25, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
    };
    return all;
}

/// Bytes that begin no frame, among them the first bytes of the sync words followed by what makes none.
std::vector<uint8_t> decoys() {
    std::vector<uint8_t> bytes;
    for (const uint8_t first : {0xFF, 0x56, 0x0B, 0x77, 0x7F, 0x64}) {
        bytes.insert(bytes.end(), {first, 0x00, 0x11, 0x22, 0x33});
    }
    for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<uint8_t>(0x11 + i));
    return bytes;
}

TEST(Mp2AudioFrames, EveryCodingIsReadFromItsHeader) {
    for (const SyncedHeader& header : headers()) {
        std::vector<uint8_t> bytes = header.bytes;
        bytes.resize(kAudioHeaderBytes);
        const std::optional<AudioFrame> frame = read_audio_frame(bytes);
        ASSERT_TRUE(frame) << header.name;
        EXPECT_EQ(frame->codec, header.codec) << header.name;
    }
}

// Walking from one possible start to the next stops at every header between decoys, and at nothing that
// `read_audio_frame` would read as a frame in between.
TEST(Mp2AudioFrames, TheSearchForAPossibleStartPassesOverNoFrame) {
    std::vector<uint8_t> stream = decoys();
    std::vector<size_t> starts;
    for (const SyncedHeader& header : headers()) {
        starts.push_back(stream.size());
        stream.insert(stream.end(), header.bytes.begin(), header.bytes.end());
        const std::vector<uint8_t> between = decoys();
        stream.insert(stream.end(), between.begin(), between.end());
    }
    std::vector<size_t> frames;
    for (size_t at = 0; at < stream.size(); ++at) {
        if (at + kAudioHeaderBytes <= stream.size() && read_audio_frame(ByteSpan(stream).subspan(at)))
            frames.push_back(at);
    }
    ASSERT_EQ(frames, starts);

    std::vector<size_t> visited;
    for (size_t at = 0; at < stream.size(); at = next_possible_frame(stream, at)) visited.push_back(at);
    for (const size_t frame : frames) {
        EXPECT_TRUE(std::find(visited.begin(), visited.end(), frame) != visited.end())
            << "frame at " << frame;
    }
    // The decoys' bytes that begin no sync word are passed over.
    EXPECT_LT(visited.size(), stream.size() / 4);
}

TEST(Mp2AudioFrames, TheSearchEndsAtTheEndOfTheBytes) {
    const std::vector<uint8_t> none(100, 0x11);
    EXPECT_EQ(next_possible_frame(none, 0), none.size());
    EXPECT_EQ(next_possible_frame(none, 99), none.size());
    EXPECT_EQ(next_possible_frame(none, 100), none.size());
    const std::vector<uint8_t> last = {0x11, 0x11, 0xFF};
    EXPECT_EQ(next_possible_frame(last, 0), 2u);
    EXPECT_EQ(next_possible_frame(last, 2), 3u);
}

}  // namespace
}  // namespace trovix::mp2
