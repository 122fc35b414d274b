// What the demuxer modules over libavformat share behind their entry points: one open file and its parsers.
#pragma once

#include <map>

#include "modules/demux_core/track_parser.h"
#include "modules/demux_core/track_scan.h"
#include "platform/host/host.h"

namespace trovix::demux {

enum class OpenResult { opened, unreadable, refused };

class DemuxInstance {
public:
    DemuxInstance(const callback_record* callbacks, FileAccess access, FileFormat format)
        : host_(callbacks), origin_{.access = access, .format = format} {}
    virtual ~DemuxInstance() = default;

    /// Scans the file and closes it again: each parser opens it for itself. Reports its failures.
    OpenResult open(Path name);
    void close();

    FileOrigin& origin() { return origin_; }
    int64_t file_size() const { return file_size_; }
    void set_file_size(int64_t size) { file_size_ = size; }
    /// Empty while no file is open.
    std::vector<Track>& tracks() { return tracks_; }
    Track* track(size_t index) { return index < tracks_.size() ? &tracks_[index] : nullptr; }
    /// That of the longest track, in ticks.
    int64_t duration() const;

    /// The parser's id; 0 while no file is open.
    uint32_t new_parser(bool elementary);
    void free_parser(uint32_t id) { parsers_.erase(id); }
    TrackParser* parser(uint32_t id);

protected:
    const Host& host() const { return host_; }
    /// Chooses among the module's formats.
    virtual FileFormat identify(ByteSource&) { return origin_.format; }
    /// What states the packets of some streams, so that the scan need not read them; before the scan.
    virtual PacketTable packet_table(ByteSource&) { return {}; }
    /// Builds the module's own records for the tracks that were just found, and may leave some out.
    virtual void describe(ByteSource&) {}

private:
    Host host_;
    FileOrigin origin_;
    int64_t file_size_ = 0;
    std::vector<Track> tracks_;
    std::map<uint32_t, TrackParser> parsers_;
    uint32_t last_parser_id_ = 0;
};

}  // namespace trovix::demux
