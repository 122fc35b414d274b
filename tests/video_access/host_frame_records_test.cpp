// Scan-mode seeks that find frames through the host's frame records: coded frames that the host hands in
// itself, and a file read through the host's I/O whose length and frame count it states. With B pyramids a
// picture coded before the target may be shown after it and one coded after it shown before it, so the
// pictures that come out of the decoder ahead of the target are those shown before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "tests/importer/host_files.h"
#include "tests/support/media.h"
#include "tests/video_access/importer_host.h"

namespace trovix::test {
namespace {

/// The coded frames of a stream in coded order, each with the record that a host keeps of it.
struct HostStream {
    std::vector<Bytes> frames;
    std::vector<externalFrameInfo> records;

    static int32_t record_of(void* handle, int64_t frame, externalFrameInfo* record) {
        const auto& records = static_cast<HostStream*>(handle)->records;
        if (frame < 0 || size_t(frame) >= records.size()) return -1;
        *record = records[size_t(frame)];
        return 0;
    }
};

std::vector<std::string> probe_lines(const std::string& path, const std::string& entries) {
    const Bytes output = output_of("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                                   " -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(output.begin(), output.end()));
    std::vector<std::string> kept;
    for (std::string line; std::getline(lines, line);) {
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ',' || c == ' '; }),
                   line.end());
        if (!line.empty()) kept.push_back(line);
    }
    return kept;
}

/// The records of a stream's frames by ffprobe: each packet's place in display order from its time stamp,
/// its picture type from the frame shown there, and the last I frame coded at or before it as its key.
std::vector<externalFrameInfo> probed_records(const std::string& path) {
    std::vector<int64_t> stamps;
    for (const std::string& line : probe_lines(path, "packet=pts")) stamps.push_back(std::stoll(line));
    const std::vector<std::string> types = probe_lines(path, "frame=pict_type");
    std::vector<int64_t> sorted = stamps;
    std::sort(sorted.begin(), sorted.end());
    std::vector<externalFrameInfo> records(stamps.size());
    int64_t key = 0;
    for (size_t coded = 0; coded < stamps.size(); ++coded) {
        const auto shown = std::lower_bound(sorted.begin(), sorted.end(), stamps[coded]) - sorted.begin();
        const char type = types.at(size_t(shown)).at(0);
        if (type == 'I') key = int64_t(coded);
        externalFrameInfo& record = records[coded];
        record.temporal_offset = static_cast<int8_t>(shown - int64_t(coded));
        record.key_frame_offset = static_cast<int8_t>(key - int64_t(coded));
        record.flags = type == 'I' ? EXT_FRAME_I : type == 'P' ? EXT_FRAME_P : EXT_FRAME_B;
    }
    return records;
}

/// The access units of an H.264 byte stream whose every unit begins with a delimiter.
std::vector<Bytes> access_units(const Bytes& stream) {
    const Bytes delimiter{0, 0, 0, 1, 0x09};
    std::vector<size_t> starts;
    for (auto at = std::search(stream.begin(), stream.end(), delimiter.begin(), delimiter.end());
         at != stream.end(); at = std::search(at + 1, stream.end(), delimiter.begin(), delimiter.end()))
        starts.push_back(size_t(at - stream.begin()));
    starts.push_back(stream.size());
    std::vector<Bytes> units;
    for (size_t unit = 0; unit + 1 < starts.size(); ++unit)
        units.emplace_back(stream.begin() + int64_t(starts[unit]),
                           stream.begin() + int64_t(starts[unit + 1]));
    return units;
}

std::vector<Picture> ffmpeg_pictures(const std::string& path, const mpegInInfo& info) {
    const size_t size = size_t{info.width} * info.height * 3 / 2;
    const Bytes bytes = ffmpeg_output(path, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    std::vector<Picture> pictures;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        pictures.emplace_back(bytes.begin() + int64_t(at), bytes.begin() + int64_t(at + size));
    return pictures;
}

/// Every frame sought once into the host's frame, in an order of its own: those that come out wrong, or not
/// at all.
std::vector<int> wrong_after_seeks(ImporterHost& host, const std::vector<Picture>& expected) {
    HostFrame into;
    into.attach(host.info());
    std::vector<int> order(expected.size());
    for (size_t at = 0; at < order.size(); ++at) order[at] = int(at);
    std::shuffle(order.begin(), order.end(), std::mt19937(19));
    std::vector<int> wrong;
    for (const int shown : order) {
        if (mpegInSeekFrame(&host.info(), uint32_t(shown)) != 0 || into.picture() != expected[size_t(shown)])
            wrong.push_back(shown);
    }
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

// The records come from the transport stream, whose packets carry their times, for the frames of the byte
// stream taken out of it.
TEST(HostFrameRecords, ExternalFramesOfABPyramidSoughtAreFfmpegs) {
    const std::string source = fixture("avc_open_gop.ts");
    const std::string path = fixture("avc_open_gop.264");
    HostStream stream{.frames = access_units(read_file(path)), .records = probed_records(source)};
    ASSERT_EQ(stream.frames.size(), stream.records.size());

    ImporterHost host;
    mpegInInfo& info = host.info();
    info.use_external_frame = 1;  // AVC pictures go into a frame of the host's.
    info.external_frames = 1;
    info.user_handle = &stream;
    info.extFrameGetStreamInfo = [](void* handle, externalStreamInfo* described) {
        described->frame_count = int64_t(static_cast<HostStream*>(handle)->frames.size());
        described->stream_type = STREAM_AVC;
        return 0;
    };
    info.extFrameRead = [](void* handle, int64_t frame, int32_t* size) -> const uint8_t* {
        const auto& frames = static_cast<HostStream*>(handle)->frames;
        if (frame < 0 || size_t(frame) >= frames.size()) return nullptr;
        *size = int32_t(frames[size_t(frame)].size());
        return frames[size_t(frame)].data();
    };
    info.extFrameGetFrameInfo = HostStream::record_of;
    info.extFrameClose = [](void*) {};
    ASSERT_TRUE(host.open("frames of the host")) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_pictures(path, info);
    ASSERT_EQ(info.frame_count, expected.size());
    EXPECT_EQ(wrong_after_seeks(host, expected), std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

/// Files read for the importer, and the records of the frames of the one it opens.
struct SizedHost : HostFiles {
    std::vector<externalFrameInfo> records;

    static int32_t record_of(void* handle, int64_t frame, externalFrameInfo* record) {
        const auto& records = static_cast<SizedHost*>(static_cast<HostFiles*>(handle))->records;
        if (frame < 0 || size_t(frame) >= records.size()) return -1;
        *record = records[size_t(frame)];
        return 0;
    }
};

// Every access unit of the file has one size, so that the frame count and the length place each frame.
TEST(HostFrameRecords, HostSizedFramesOfABPyramidSoughtAreFfmpegs) {
    const std::string path = fixture("va_avc_pyramid_even.264");
    SizedHost files;  // Outlives the instance, which closes its files.
    files.records = probed_records(fixture("avc_open_gop.ts"));
    ImporterHost host;
    mpegInInfo& info = host.info();
    info.use_external_frame = 1;  // AVC pictures go into a frame of the host's.
    files.install(info, int64_t(read_file(path).size()));
    info.host_file_length = info.file_length;
    info.host_frame_count = uint32_t(files.records.size());
    info.extFrameGetFrameInfo = SizedHost::record_of;
    ASSERT_TRUE(host.open(path)) << testing::PrintToString(host.take_errors());
    const std::vector<Picture> expected = ffmpeg_pictures(path, info);
    ASSERT_EQ(info.frame_count, expected.size());
    EXPECT_EQ(wrong_after_seeks(host, expected), std::vector<int>{})
        << testing::PrintToString(host.take_errors());
}

}  // namespace
}  // namespace trovix::test
