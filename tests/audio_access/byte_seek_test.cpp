// The audio byte seek of the splitter and the transport-stream forms, over an instance opened through the
// exported functions.
#include <gtest/gtest.h>

#include <sstream>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "tests/audio_access/audio_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

struct PacketTime {
    int64_t position;
    int64_t pts;  ///< 90 kHz.
};

/// The audio packets that carry a position and a time stamp, as FFmpeg reads them.
std::vector<PacketTime> packet_times(const std::string& path) {
    const Bytes csv = output_of(
        "ffprobe -v fatal -select_streams a:0 -show_entries packet=pts,pos -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(csv.begin(), csv.end()));
    std::vector<PacketTime> packets;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.substr(comma + 1).starts_with("N/A")) continue;
        packets.push_back({std::stoll(line.substr(comma + 1)), std::stoll(line.substr(0, comma))});
    }
    return packets;
}

TEST(AudioByteSeek, StandsOnTheFirstFrameAfterTheByteAndReadsOnFromThere) {
    for (const char* name : {"mp2_mono.ts", "ac3_stereo.mpg", "eac3_surround.ts"}) {
        SCOPED_TRACE(name);
        const std::string path = fixture(name);
        const std::vector<PacketTime> packets = packet_times(path);
        ASSERT_GT(packets.size(), 4u);
        for (const bool index_mode : {false, true}) {
            AudioHost host;
            ASSERT_TRUE(host.open(path, index_mode)) << host.last_error();
            mpegInInfo& info = host.info();
            const PacketTime& middle = packets[packets.size() / 2];
            ASSERT_EQ(seek_audio_byte(info, middle.position - 1), kOk) << host.last_error();
            // The frame that the byte falls into is passed over; a frame of the next packet that the demuxer
            // can start at (a pack of a program stream) plays next.
            const AudioState& audio = audio_of(info);
            EXPECT_GT(audio.seek_target_time, 300.0 * packets[packets.size() / 2 - 1].pts);
            EXPECT_LE(audio.seek_target_time, 300.0 * packets[packets.size() / 2 + 1].pts);
            std::vector<uint8_t> samples(size_t{4096} * info.bytes_per_sample_frame);
            EXPECT_EQ(mpegInGetNextSample(&info, samples.data(), 4096), 4096) << host.last_error();

            host.errors.clear();
            EXPECT_EQ(seek_audio_byte(info, audio.stream.audio_end_byte + 1), kEnd);
            EXPECT_EQ(host.last_error(), "Seek position is past the end of the file");
        }
    }
}

}  // namespace
}  // namespace trovix::test
