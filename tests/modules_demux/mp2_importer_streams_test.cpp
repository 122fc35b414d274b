// The importer's side of the MPEG demuxer on files that FFmpeg made: the streams it finds and their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "tests/modules_demux/mp2_module.h"

namespace trovix::test {
namespace {

/// A stream as ffprobe names it: its id (a PID, or 0x1E0-style ids and sub-stream ids) and its codec.
struct NamedStream {
    uint32_t program;
    uint32_t id;
    std::string codec;

    auto operator<=>(const NamedStream&) const = default;
};

void PrintTo(const NamedStream& stream, std::ostream* out) {
    *out << "{program " << stream.program << ", 0x" << std::hex << stream.id << std::dec << ", "
         << stream.codec << "}";
}

std::string codec_name(const mpeg_stream_info& info) {
    switch (info.kind) {
        case MPEG_KIND_VIDEO:
            switch (info.iso_stream_type) {
                case ISO_STREAM_MPEG1_VIDEO: return "mpeg1video";
                case ISO_STREAM_MPEG2_VIDEO: return "mpeg2video";
                case ISO_STREAM_MPEG4_VIDEO: return "mpeg4";
                case ISO_STREAM_AVC: return "h264";
                case ISO_STREAM_VC1: return "vc1";
                default: return "video " + std::to_string(info.iso_stream_type);
            }
        case MPEG_KIND_HEVC: return "hevc";
        case MPEG_KIND_MPEG_AUDIO:
            switch (info.iso_stream_type) {
                case ISO_STREAM_AAC_ADTS: return "aac";
                case ISO_STREAM_AAC_LATM: return "aac_latm";
                default: return "mp2";  // The layer is not told; every fixture has layer II.
            }
        case MPEG_KIND_AC3: return "ac3";
        case MPEG_KIND_EAC3: return "eac3";
        case MPEG_KIND_DTS: return "dts";
        case MPEG_KIND_DVD_LPCM: return "pcm_dvd";
        case MPEG_KIND_SUBPICTURE: return "dvd_subtitle";
        case MPEG_KIND_DVD_PCI:
        case MPEG_KIND_DVD_DSI: return "dvd_nav_packet";
        default: return "kind " + std::to_string(info.kind);
    }
}

/// FFmpeg shows a PES stream id with 0x100 added, a sub-stream by its own id, and both halves of the
/// navigation packets as one stream.
uint32_t ffprobe_id(const mpeg_file_info& file, const mpeg_stream_info& info) {
    if (file.file_kind == MPEG_FILE_TRANSPORT) return info.pid;
    if (file.file_kind == MPEG_FILE_ELEMENTARY) return 0;
    if (info.kind == MPEG_KIND_DVD_PCI || info.kind == MPEG_KIND_DVD_DSI) return 0x1BF;
    return info.pid > 0xFF ? info.sub_stream_id : 0x100 | info.stream_id;
}

std::set<NamedStream> module_streams(const ImporterDemuxer& demuxer) {
    const mpeg_file_info file = demuxer.file_info();
    std::set<NamedStream> streams;
    for (const ImporterDemuxer::Entry& entry : demuxer.streams()) {
        mpeg_program_info program{};
        EXPECT_EQ(importer_entries().mpegDemuxGetProgramInfo(demuxer.get(), &program, entry.program), 0);
        const uint32_t number = file.file_kind == MPEG_FILE_TRANSPORT ? program.program_number : 0;
        streams.insert({number, ffprobe_id(file, entry.info), codec_name(entry.info)});
    }
    return streams;
}

/// From ffprobe's flat output: the streams of the programs of a transport stream, else all streams.
std::set<NamedStream> ffprobe_streams(const std::string& path) {
    const Bytes text = output_of(
        "ffprobe -v fatal -show_entries program=program_num:stream=id,codec_name -of flat '" + path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::map<std::string, NamedStream> found;  // By the line's prefix up to the field.
    uint32_t program = 0;
    const bool has_programs = std::string(text.begin(), text.end()).starts_with("programs.");
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('='), dot = line.rfind('.', equals);
        const std::string key = line.substr(0, dot), field = line.substr(dot + 1, equals - dot - 1);
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        if (field == "program_num") program = std::stoul(value);
        if (has_programs != key.starts_with("programs.") || key.find(".stream.") == std::string::npos)
            continue;
        NamedStream& stream = found[key];
        stream.program = has_programs ? program : 0;
        if (field == "codec_name") stream.codec = value;
        if (field == "id") stream.id = value.starts_with("0x") ? std::stoul(value, nullptr, 16) : 0;
    }
    std::set<NamedStream> streams;
    for (const auto& [key, stream] : found) streams.insert(stream);
    return streams;
}

struct FileCase {
    const char* name;
    mpeg_file_kind kind;
    uint32_t packet_size;
};

void PrintTo(const FileCase& file, std::ostream* out) { *out << file.name; }

const FileCase kFiles[] = {
    {"program_streams.vob", MPEG_FILE_PROGRAM, 0},
    {"system_mpeg1.mpg", MPEG_FILE_SYSTEM, 0},
    {"dvd_title.vob", MPEG_FILE_PROGRAM, 0},
    {"transport_188.ts", MPEG_FILE_TRANSPORT, 188},
    {"transport_192.m2ts", MPEG_FILE_TRANSPORT, 192},
    {"transport_hevc_eac3.ts", MPEG_FILE_TRANSPORT, 188},
    {"transport_programs.ts", MPEG_FILE_TRANSPORT, 188},
    {"transport_wrap.ts", MPEG_FILE_TRANSPORT, 188},
    {"elementary.m2v", MPEG_FILE_ELEMENTARY, 0},
    {"elementary.264", MPEG_FILE_ELEMENTARY, 0},
    {"elementary.mp2", MPEG_FILE_ELEMENTARY, 0},
    {"elementary.ac3", MPEG_FILE_ELEMENTARY, 0},
    {"elementary.aac", MPEG_FILE_ELEMENTARY, 0},
};

class ImporterFiles : public testing::TestWithParam<FileCase> {};

TEST_P(ImporterFiles, StreamsAreThoseThatFfprobeShows) {
    const std::string path = fixture(GetParam().name);
    const ImporterDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    const mpeg_file_info file = demuxer.file_info();
    EXPECT_EQ(copy_of(file.file_kind), GetParam().kind);
    EXPECT_EQ(file.transport_packet_size, GetParam().packet_size);
    EXPECT_EQ(copy_of(file.file_size), read_file(path).size());
    EXPECT_EQ(module_streams(demuxer), ffprobe_streams(path));
}

/// How ffmpeg writes a stream's bytes as they are.
std::string raw_format_of(const std::string& codec) {
    if (codec == "aac") return "adts";
    if (codec == "pcm_dvd") return "data";
    if (codec == "aac_latm") return "latm";
    return codec;
}

/// The bytes of the stream's payloads as FFmpeg has them: the audio header of DVD LPCM belongs to them.
Bytes demuxed_bytes(const ImporterDemuxer& demuxer, const ImporterDemuxer::Entry& entry) {
    ImporterParser parser(demuxer, entry.info.pid);
    Bytes bytes;
    for (const auto& [packet, payload] : parser.read_to_end()) {
        if (entry.info.kind == MPEG_KIND_DVD_LPCM && (packet.flags & PACKET_START)) {
            EXPECT_EQ(copy_of(packet.header_size), 7);
            bytes.insert(bytes.end(), packet.header + 4, packet.header + 7);
        }
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

TEST_P(ImporterFiles, PayloadsAreTheBytesOfFfmpegsCopy) {
    const std::string path = fixture(GetParam().name);
    const ImporterDemuxer demuxer(path);
    ASSERT_TRUE(demuxer.is_open());
    const mpeg_file_info file = demuxer.file_info();
    for (const ImporterDemuxer::Entry& entry : demuxer.streams()) {
        const std::string codec = codec_name(entry.info);
        if (codec == "dvd_nav_packet") continue;
        SCOPED_TRACE(codec + " " + std::to_string(entry.info.pid));
        const uint32_t id = ffprobe_id(file, entry.info);
        const std::string map = file.file_kind == MPEG_FILE_ELEMENTARY ? "0:0" : "0:i:" + std::to_string(id);
        const Bytes expected = ffmpeg_output(path, "-map " + map + " -c copy -f " + raw_format_of(codec));
        const Bytes demuxed = demuxed_bytes(demuxer, entry);
        ASSERT_EQ(demuxed.size(), expected.size());
        EXPECT_TRUE(demuxed == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ImporterFiles, testing::ValuesIn(kFiles));

}  // namespace
}  // namespace trovix::test

namespace trovix::test {
namespace {

/// How elementary AC-3 is laid out from the syncframes of a plain stream: which frames get a 16-byte block
/// before them, and how many frames there are.
struct PrefixCase {
    const char* name;
    bool (*has_block)(size_t frame);
    size_t frames;  ///< 0: all of them.
    uint8_t expected;
};

// The stream information tells of a block before each frame only where the first frame begins at byte 16 and
// each of the next ones 16 bytes past the end of the one before; a plain stream, one whose first frame alone
// has a block, or whose blocks stop after a few frames, has none. A whole stream of two such frames is
// enough.
TEST(ElementaryAc3, StreamInformationTellsOfABlockBeforeEveryFrame) {
    const Bytes plain = read_file(fixture("ac3_surround.ac3"));
    constexpr size_t kFrameBytes = 1792;  // 448 kbit/s at 48 kHz (ATSC A/52 table 5.18)
    ASSERT_EQ(plain.size() % kFrameBytes, 0u);
    const PrefixCase cases[] = {
        {"every frame", [](size_t) { return true; }, 0, AC3_FRAME_PREFIX_BYTES},
        {"two frames, the whole stream", [](size_t) { return true; }, 2, AC3_FRAME_PREFIX_BYTES},
        {"none", [](size_t) { return false; }, 0, 0},
        {"the first frame only", [](size_t frame) { return frame == 0; }, 0, 0},
        {"the first two frames", [](size_t frame) { return frame < 2; }, 0, 0},
        {"all but the first", [](size_t frame) { return frame > 0; }, 0, 0},
    };
    const ScratchFolder folder;
    for (const PrefixCase& row : cases) {
        SCOPED_TRACE(row.name);
        const size_t frames = row.frames ? row.frames : plain.size() / kFrameBytes;
        Bytes laid_out;
        for (size_t frame = 0; frame < frames; ++frame) {
            if (row.has_block(frame)) laid_out.insert(laid_out.end(), 16, uint8_t{0x5A});
            const auto first = plain.begin() + static_cast<ptrdiff_t>(frame * kFrameBytes);
            laid_out.insert(laid_out.end(), first, first + kFrameBytes);
        }
        const std::string path = folder.file(std::string(row.name) + ".ac3");
        write_file(path, laid_out);
        const ImporterDemuxer demuxer(path);
        ASSERT_TRUE(demuxer.is_open());
        const std::vector<ImporterDemuxer::Entry> streams = demuxer.streams();
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].info.kind, MPEG_KIND_AC3);
        EXPECT_EQ(streams[0].info.frame_prefix_bytes, row.expected);
        const uint64_t first_position = demuxer.file_info().first_position;  // A packed record's field.
        EXPECT_EQ(first_position, 0u);
    }
}

TEST(Module, ExportsEveryEntryPointOfBothFamiliesAndItsVersion) {
    const Mp2Module& module = Mp2Module::get();
    EXPECT_TRUE(module.missing_entries.empty()) << module.missing_entries.front();
    ASSERT_NE(module.get_api_ext, nullptr);
    EXPECT_EQ(module.get_api_ext(2), nullptr);
    const auto query = reinterpret_cast<api_query_fn>(module.get_api_ext(API_EXT_QUERY));
    ASSERT_NE(query, nullptr);
    char version[API_ANSWER_BYTES] = {};
    ASSERT_EQ(query(API_QUERY_VERSION, version), 0);
    int major = -1, minor = -1;
    EXPECT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2);
    EXPECT_EQ(major, 11) << "the version that the library accepts";
    EXPECT_NE(query(API_QUERY_PLATFORM + 7, version), 0);
}

}  // namespace
}  // namespace trovix::test
