// The demuxer modules of MP4/MOV, MXF, AVI/Matroska and ASF as the library sees them: loaded from the build's
// bin folder and driven through their exported entry points, each behind one small common face.
// The records of the contract are packed: the tests hand their fields to the assertions as values (`+field`),
// since an assertion binds a reference, which a packed field can't take.
#pragma once

#include <trovix/module/asf_demux.h>
#include <trovix/module/dmf_demux.h>
#include <trovix/module/mp4_demux.h>
#include <trovix/module/mxf_demux.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/stream/bufstream_handle.h"
#include "tests/support/media.h"

namespace trovix::test {

enum class AvModule { mp4, mxf, dmf, asf };

const char* name_of(AvModule module);

struct Mp4Entries {
    mp4_dmux_struct entries{};
    static const Mp4Entries& get();
};
struct MxfEntries {
    mpegin_mxf_dmux_struct importer{};
    mxf_dmux_struct container{};
    static const MxfEntries& get();
};
struct DmfEntries {
    dmf_dmux_struct entries{};
    static const DmfEntries& get();
};
struct AsfEntries {
    asf_dmux_struct entries{};
    static const AsfEntries& get();
};

/// The version text that a module's getter answers, empty when it answers none.
std::string version_of(AvModule module);

/// What every module tells of a stream, in the library's units.
struct AvStream {
    uint32_t index = 0;  ///< What the module's AddStream takes: a stream index, or ASF's stream number.
    uint32_t id = 0;
    uint32_t stream_type = STREAM_UNKNOWN;
    video_details video{};
    audio_details audio{};
    Bytes extra_data;
    double duration = 0;  ///< Seconds.
    /// Frames, or audio samples; -1 where the module's records don't tell.
    int64_t count = -1;
};

/// A packet whose payload was copied before the next was read.
struct AvPacket {
    demux_packet packet{};
    sample_timing timing{};
    Bytes payload;
};

class AvDemuxer;

/// One parser reading one stream.
class AvParser {
public:
    AvParser(AvDemuxer& demuxer, const AvStream& stream, bool elementary);
    AvParser(const AvParser&) = delete;
    AvParser& operator=(const AvParser&) = delete;
    ~AvParser();

    bool is_attached() const { return attached_; }
    uint32_t id() const { return parser_; }
    bufstream& packets() { return *packets_; }

    /// The next packet, or nothing after a read error; at the end `end_of_stream` is set.
    std::optional<AvPacket> next();
    /// The packets from here to the end, at most `most` of them.
    std::vector<AvPacket> read_to_end(size_t most = SIZE_MAX);
    std::optional<demux_stream_extent> extent();
    std::optional<demux_frame_location> locate(demux_frame_location location);

private:
    AvDemuxer& demuxer_;
    BufstreamPtr packets_;
    uint32_t parser_ = 0;
    bool attached_ = false;
};

/// One instance of a module with a file open.
class AvDemuxer {
public:
    /// With `io`, the file is read through the container family's host callbacks. Without `count_samples` an
    /// MXF file's streams are only described.
    AvDemuxer(AvModule module, const std::string& path, const tvx_file_io_t* io = nullptr,
              bool count_samples = true);
    AvDemuxer(const AvDemuxer&) = delete;
    AvDemuxer& operator=(const AvDemuxer&) = delete;
    ~AvDemuxer();

    AvModule module() const { return module_; }
    void* get() const { return demuxer_; }
    int32_t open_result() const { return open_result_; }
    bool is_open() const { return open_result_ == 0; }
    const std::vector<AvStream>& streams() const { return streams_; }
    /// The first stream of that kind; fails the test when there is none.
    const AvStream& first(bool video) const;

    /// The file's duration in seconds, as its information record gives it.
    double duration() const { return duration_; }
    int64_t file_size() const { return file_size_; }

    std::unique_ptr<AvParser> parser(const AvStream& stream, bool elementary = false) {
        return std::make_unique<AvParser>(*this, stream, elementary);
    }

private:
    void read_streams();

    AvModule module_;
    void* demuxer_ = nullptr;
    int32_t open_result_ = -1;
    std::vector<AvStream> streams_;
    double duration_ = 0;
    int64_t file_size_ = 0;
    /// What the stream records point to, copied so that the records may be read after they change.
    std::vector<mp4_stream_format> mp4_formats_;
};

/// A packet as ffprobe shows it.
struct ProbedPacket {
    int64_t size = 0;
    double pts = 0;  ///< Seconds; NaN for none.
    double dts = 0;
    bool key = false;
    bool discard = false;
};

/// The packets of one stream ("v:0", "a:0") in the file's order.
std::vector<ProbedPacket> ffprobe_packets(const std::string& path, const std::string& stream);

/// The payloads of one stream as `ffmpeg -c copy` writes them, one after the other.
Bytes copied_payloads(const std::string& path, const std::string& stream);

}  // namespace trovix::test
