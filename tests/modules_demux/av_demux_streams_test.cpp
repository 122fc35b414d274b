// What the MP4, MXF, AVI/Matroska and ASF demuxers tell of the streams of files that FFmpeg made, and the
// packets that they deliver, against what FFmpeg's own tools make of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/modules_demux/av_modules.h"

namespace trovix::test {
namespace {

struct FileCase {
    AvModule module;
    const char* file;
    uint32_t video_type;
    uint32_t audio_type;  ///< STREAM_UNKNOWN for a file without audio.
    /// The muxer that writes the stream as the module delivers it with its elementary output, if any.
    const char* elementary_video = nullptr;
    const char* elementary_audio = nullptr;
    /// Audio frames that FFmpeg's decoder swallows at the start.
    int64_t decoder_delay = 0;
    /// Audio samples that an edit list presents, where FFmpeg decodes more; 0 for as many as it decodes.
    int64_t presented = 0;
};

void PrintTo(const FileCase& file, std::ostream* out) { *out << name_of(file.module) << " " << file.file; }

const FileCase kFiles[] = {
    {AvModule::mp4, "avc_aac.mp4", STREAM_AVC, STREAM_AAC_ADTS, "h264", "adts", 0, 96000},
    {AvModule::mp4, "avc_aac_faststart.mp4", STREAM_AVC, STREAM_AAC_ADTS, "h264", "adts", 0, 96000},
    {AvModule::mp4, "avc_aac_no_edits.mp4", STREAM_AVC, STREAM_AAC_ADTS, "h264", "adts"},
    {AvModule::mp4, "prores_pcm.mov", STREAM_PRORES, STREAM_QUICKTIME_PCM},
    // Laid out from the table of samples after the first packet of each stream, edit list and all.
    {AvModule::mp4, "prores_pcm_cut.mov", STREAM_PRORES, STREAM_QUICKTIME_PCM},
    {AvModule::mp4, "vc3_pcm.mov", STREAM_VC3, STREAM_QUICKTIME_PCM},
    {AvModule::mp4, "avc_cut.mov", STREAM_AVC, STREAM_UNKNOWN, "h264"},
    {AvModule::mxf, "mpeg2_pcm.mxf", STREAM_MPEG2_VIDEO, STREAM_AES3_382M},
    // Frame-wrapped with an index table of every edit unit: laid out from it after the first packets.
    {AvModule::mxf, "avc_intra_pcm.mxf", STREAM_AVC, STREAM_AES3_382M},
    {AvModule::mxf, "mpeg2_timecode.mxf", STREAM_MPEG2_VIDEO, STREAM_AES3_382M},
    {AvModule::mxf, "dnxhd_pcm.mxf", STREAM_VC3, STREAM_AES3_382M},
    {AvModule::mxf, "d10.mxf", STREAM_MPEG2_VIDEO, STREAM_PCM},
    {AvModule::dmf, "mpeg4_pcm.avi", STREAM_MPEG4_VIDEO, STREAM_PCM},
    {AvModule::dmf, "mjpeg_pcm.avi", STREAM_MJPEG, STREAM_PCM},
    {AvModule::dmf, "dv_pcm.avi", STREAM_DV, STREAM_PCM},
    {AvModule::dmf, "avc_aac.mkv", STREAM_AVC, STREAM_AAC_ADTS, "h264", "adts"},
    {AvModule::dmf, "hevc_ac3.mkv", STREAM_HEVC, STREAM_AC3, "hevc"},
    {AvModule::asf, "wmv2_wma2.wmv", STREAM_UNKNOWN, STREAM_WMA, nullptr, nullptr, 1},
};

std::vector<FileCase> files_where(bool (*wanted)(const FileCase&)) {
    std::vector<FileCase> found;
    std::ranges::copy_if(kFiles, std::back_inserter(found), wanted);
    return found;
}

class AvFileTest : public testing::TestWithParam<FileCase> {
protected:
    const std::string path_ = fixture(GetParam().file);
    AvDemuxer demuxer_{GetParam().module, path_};

    bool has_audio() const { return GetParam().audio_type != STREAM_UNKNOWN; }
};

class AvAudioTest : public AvFileTest {};
class AvElementaryTest : public AvFileTest {};

double av_rate(const std::string& text) {
    const size_t slash = text.find('/');
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

double field_number(const std::map<std::string, std::string>& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? NAN : std::strtod(found->second.c_str(), nullptr);
}

bool is_parameter_set(const Bytes& unit, bool avc) {
    if (unit.empty()) return false;
    if (avc) return (unit[0] & 0x1F) == 7 || (unit[0] & 0x1F) == 8;
    const int type = unit[0] >> 1 & 0x3F;
    return type >= 32 && type <= 34;
}

/// The NAL units of an Annex B stream, without their start codes, which may be of three or four bytes. Each
/// run of them that parameter sets interrupt keeps them at its start.
std::vector<Bytes> nal_units_of(const Bytes& stream, bool avc) {
    std::vector<Bytes> units;
    size_t start = SIZE_MAX;
    for (size_t at = 0; at + 3 <= stream.size(); ++at) {
        if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1) continue;
        if (start != SIZE_MAX) units.emplace_back(stream.begin() + start, stream.begin() + at);
        start = at + 3;
    }
    if (start != SIZE_MAX) units.emplace_back(stream.begin() + start, stream.end());
    for (Bytes& unit : units) {
        while (!unit.empty() && unit.back() == 0) unit.pop_back();
    }
    for (size_t i = 1; i < units.size(); ++i) {
        for (size_t j = i; j > 0 && is_parameter_set(units[j], avc) && !is_parameter_set(units[j - 1], avc) &&
                           (units[j - 1][0] & 0x1F) == 6;
             --j) {
            std::swap(units[j], units[j - 1]);
        }
    }
    return units;
}

bool has_presentation_times(const std::vector<ProbedPacket>& packets) {
    return std::ranges::none_of(packets, [](const ProbedPacket& packet) { return std::isnan(packet.pts); });
}

/// The presentation times of the frames, in display order. Where the container has decoding times only,
/// the first frame is shown at the first of them.
std::vector<double> shown_times(const std::vector<ProbedPacket>& packets) {
    const bool presented = has_presentation_times(packets);
    std::vector<double> times;
    for (const ProbedPacket& packet : packets) {
        if (!packet.discard) times.push_back(presented ? packet.pts : packet.dts);
    }
    std::ranges::sort(times);
    return times;
}

TEST_P(AvFileTest, DescribesTheVideoAsFfprobeDoes) {
    ASSERT_TRUE(demuxer_.is_open()) << demuxer_.open_result();
    const auto probed = ffprobe_stream(path_, "v:0");
    const AvStream& video = demuxer_.first(true);
    if (GetParam().video_type != STREAM_UNKNOWN) {
        EXPECT_EQ(video.stream_type, GetParam().video_type);
    }
    EXPECT_EQ(video.video.width, field_number(probed, "width"));
    EXPECT_EQ(video.video.height, field_number(probed, "height"));
    const double rate = av_rate(probed.at("avg_frame_rate"));
    EXPECT_EQ(video.video.frame_period, std::llround(1e7 / rate));

    const std::vector<double> times = shown_times(ffprobe_packets(path_, "v:0"));
    const int64_t frames = std::ssize(times);
    if (video.count >= 0) {
        EXPECT_EQ(video.count, frames);
    }
    EXPECT_NEAR(video.duration, static_cast<double>(frames) / rate, 0.0015);
    const auto extent = demuxer_.parser(video)->extent();
    ASSERT_TRUE(extent);
    EXPECT_EQ(extent->count, frames);
    EXPECT_NEAR(extent->start_time, times.front() * 27e6, 27e3);
    EXPECT_NEAR(extent->end_time, (times.back() + 1 / rate) * 27e6, 27e3);
}

TEST_P(AvAudioTest, DescribesTheAudioAsFfmpegDecodesIt) {
    ASSERT_TRUE(demuxer_.is_open()) << demuxer_.open_result();
    const auto probed = ffprobe_stream(path_, "a:0");
    const AvStream& audio = demuxer_.first(false);
    EXPECT_EQ(audio.stream_type, GetParam().audio_type);
    EXPECT_EQ(audio.audio.sample_rate, field_number(probed, "sample_rate"));
    EXPECT_EQ(audio.audio.channels, field_number(probed, "channels"));

    const auto extent = demuxer_.parser(audio)->extent();
    ASSERT_TRUE(extent);
    const int64_t decoded =
        std::ssize(ffmpeg_output(path_, "-map 0:a:0 -f s16le")) / 2 / audio.audio.channels;
    const int64_t packet_samples =
        GetParam().decoder_delay == 0 ? 0 : (extent->count - decoded) / GetParam().decoder_delay;
    EXPECT_EQ(extent->count, GetParam().presented != 0 ? GetParam().presented
                                                       : decoded + GetParam().decoder_delay * packet_samples);
    if (GetParam().decoder_delay != 0) {
        EXPECT_EQ(packet_samples, 2048);
    }
    if (audio.count >= 0) {
        EXPECT_EQ(audio.count, extent->count);
    }
    EXPECT_NEAR(audio.duration, static_cast<double>(extent->count) / audio.audio.sample_rate, 0.0015);
    EXPECT_NEAR(static_cast<double>(extent->end_time - extent->start_time),
                static_cast<double>(extent->count) * 27e6 / audio.audio.sample_rate, 1);
}

TEST_P(AvFileTest, DeliversThePacketsAsTheFileHoldsThem) {
    ASSERT_TRUE(demuxer_.is_open()) << demuxer_.open_result();
    for (const bool video : {true, false}) {
        if (!video && !has_audio()) continue;
        SCOPED_TRACE(video ? "video" : "audio");
        const std::string name = video ? "v:0" : "a:0";
        const std::vector<AvPacket> packets = demuxer_.parser(demuxer_.first(video))->read_to_end();
        const std::vector<ProbedPacket> probed = ffprobe_packets(path_, name);
        const bool presented = has_presentation_times(probed);
        ASSERT_EQ(packets.size(), probed.size());
        Bytes payloads;
        for (size_t i = 0; i < packets.size(); ++i) {
            const demux_packet& packet = packets[i].packet;
            EXPECT_EQ(+packet.size, probed[i].size) << "packet " << i;
            EXPECT_EQ((packet.flags & PACKET_KEY_FRAME) != 0, probed[i].key) << "packet " << i;
            EXPECT_EQ(packet.decode_only != 0, probed[i].discard) << "packet " << i;
            EXPECT_EQ(packet.flags & (PACKET_START | PACKET_END), PACKET_START | PACKET_END);
            if (!probed[i].discard && presented) {
                EXPECT_NEAR(+packet.time, probed[i].pts * 27e6, 27e3) << "packet " << i;
            }
            payloads.insert(payloads.end(), packets[i].payload.begin(), packets[i].payload.end());
        }
        EXPECT_TRUE(payloads == copied_payloads(path_, name)) << "the bytes differ";
    }
}

TEST_P(AvElementaryTest, ElementaryOutputIsWhatFfmpegWritesForTheStream) {
    const std::pair<const char*, bool> outputs[] = {{GetParam().elementary_video, true},
                                                    {GetParam().elementary_audio, false}};
    for (const auto& [muxer, video] : outputs) {
        if (!muxer) continue;
        SCOPED_TRACE(muxer);
        const auto parser = demuxer_.parser(demuxer_.first(video), true);
        Bytes delivered;
        for (const AvPacket& packet : parser->read_to_end()) {
            delivered.insert(delivered.end(), packet.payload.begin(), packet.payload.end());
        }
        const Bytes written =
            ffmpeg_output(path_, std::string("-map 0:") + (video ? "v:0" : "a:0") + " -c copy -f " + muxer);
        if (std::string(muxer) == "h264" || std::string(muxer) == "hevc") {
            // FFmpeg puts the parameter sets of a key frame after its SEI, the demuxers before.
            const bool avc = std::string(muxer) == "h264";
            const std::vector<Bytes> units = nal_units_of(delivered, avc);
            const std::vector<Bytes> expected = nal_units_of(written, avc);
            ASSERT_EQ(units.size(), expected.size());
            for (size_t i = 0; i < units.size(); ++i)
                EXPECT_TRUE(units[i] == expected[i]) << "NAL unit " << i;
        } else {
            EXPECT_EQ(delivered.size(), written.size());
            EXPECT_TRUE(delivered == written);
        }
    }
}

TEST_P(AvFileTest, ParsersOfOneFileKeepTheirOwnPlaces) {
    ASSERT_TRUE(demuxer_.is_open());
    const AvStream& stream = has_audio() ? demuxer_.first(false) : demuxer_.first(true);
    const std::vector<AvPacket> alone = demuxer_.parser(stream)->read_to_end();
    const auto first = demuxer_.parser(stream);
    const auto second = demuxer_.parser(stream);
    const auto other = demuxer_.parser(demuxer_.first(true));
    // The second starts after the first has read a third, and the video parser reads in between.
    for (size_t i = 0; i < alone.size() / 3; ++i) ASSERT_TRUE(first->next());
    for (size_t i = 0; i < alone.size(); ++i) {
        const std::optional<AvPacket> from_second = second->next();
        ASSERT_TRUE(from_second);
        EXPECT_EQ(from_second->payload, alone[i].payload) << "second parser, packet " << i;
        ASSERT_TRUE(other->next());
        if (i + alone.size() / 3 < alone.size()) {
            const std::optional<AvPacket> from_first = first->next();
            ASSERT_TRUE(from_first);
            EXPECT_EQ(from_first->payload, alone[i + alone.size() / 3].payload) << "first parser";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AvFileTest, testing::ValuesIn(kFiles));
INSTANTIATE_TEST_SUITE_P(Files, AvAudioTest, testing::ValuesIn(files_where([](const FileCase& file) {
                             return file.audio_type != STREAM_UNKNOWN;
                         })));
INSTANTIATE_TEST_SUITE_P(Files, AvElementaryTest, testing::ValuesIn(files_where([](const FileCase& file) {
                             return file.elementary_video || file.elementary_audio;
                         })));

// An MXF demuxer that only describes the streams, as the importer's probe asks it to, tells of them what one
// that counts tells, with no counts, and delivers the same first packets: of a file whose index table places
// every element, of constant edit units, of one without an index table that is walked, and of GStreamer's,
// whose index table does not place the elements. A walked file is walked no further than its first packets.
class MxfDescription : public testing::TestWithParam<const char*> {};

TEST_P(MxfDescription, TellsTheStreamsAndTheirFirstPacketsWithoutCounts) {
    const std::string path = fixture(GetParam());
    AvDemuxer counted(AvModule::mxf, path);
    AvDemuxer described(AvModule::mxf, path, nullptr, false);
    ASSERT_TRUE(counted.is_open());
    ASSERT_TRUE(described.is_open());
    ASSERT_EQ(described.streams().size(), counted.streams().size());
    const bool walked = std::string(GetParam()).find("j2k") != std::string::npos;
    for (size_t n = 0; n < counted.streams().size(); ++n) {
        SCOPED_TRACE(n);
        const AvStream& whole = counted.streams()[n];
        const AvStream& first = described.streams()[n];
        EXPECT_EQ(first.id, whole.id);
        EXPECT_EQ(first.stream_type, whole.stream_type);
        EXPECT_GT(whole.count, 0);
        EXPECT_EQ(first.count, 0);
        EXPECT_EQ(first.duration, 0);
        EXPECT_EQ(first.extra_data, whole.extra_data);
        EXPECT_EQ(std::memcmp(&first.audio, &whole.audio, sizeof first.audio), 0);
        EXPECT_EQ(+first.video.width, +whole.video.width);
        EXPECT_EQ(+first.video.height, +whole.video.height);
        EXPECT_EQ(+first.video.frame_period, +whole.video.frame_period);

        const std::vector<AvPacket> expected = counted.parser(whole)->read_to_end();
        const std::vector<AvPacket> packets = described.parser(first)->read_to_end();
        ASSERT_GE(packets.size(), std::min<size_t>(expected.size(), 8));
        for (size_t p = 0; p < packets.size() && p < expected.size(); ++p) {
            ASSERT_EQ(packets[p].payload, expected[p].payload) << p;
            ASSERT_EQ(+packets[p].packet.time, +expected[p].packet.time) << p;
            ASSERT_EQ(+packets[p].packet.byte_position, +expected[p].packet.byte_position) << p;
        }
        if (walked) {
            EXPECT_LT(packets.size(), expected.size() / 2);
        } else {
            EXPECT_EQ(packets.size(), expected.size()) << "an index table places them all";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MxfDescription,
                         testing::Values("mpeg2_pcm.mxf", "dnxhr_pcm_noindex_long.mxf",
                                         "j2k_pcm_noindex_long.mxf", "j2k_pcm_gst_long.mxf"),
                         [](const auto& param) {
                             std::string name = param.param;
                             for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
