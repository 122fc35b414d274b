/*
 * Scans a file into a list of tracks and hands out numbered parsers for it. Opening first drops
 * the previous tracks and parsers, then identifies the format, parses the headers, scans the
 * packets and lets the module describe the result; the byte source and the format context last no
 * longer than that call. A failure that open() returns has been reported to the host and leaves no
 * tracks, so new_parser() then refuses as well.
 */
#include "modules/demux_core/demux_instance.h"

#include <algorithm>

#include "modules/demux_core/stream_description.h"
#include "modules/demux_core/track_scan.h"

namespace trovix::demux {

OpenResult DemuxInstance::open(Path name) {
    close();
    origin_.name = std::move(name);
    const auto file = open_byte_source(origin_.access, origin_.name);
    if (!file) {
        host_.fail("Unable to open file");
        return OpenResult::unreadable;
    }
    origin_.format = identify(*file);
    const auto context = FormatContext::open(*file, origin_);
    if (!context) {
        host_.fail("The file's headers are missing or damaged");
        return OpenResult::refused;
    }
    auto tracks = scan_tracks(*context, origin_.format, packet_table(*file));
    if (!tracks) {
        host_.fail("Unable to read from file");
        return OpenResult::unreadable;
    }
    tracks_ = std::move(*tracks);
    file_size_ = file->size();
    describe(*file);
    // Checked after describe(), which may leave out tracks that the scan found.
    if (tracks_.empty()) {
        close();
        host_.fail("No streams found in file");
        return OpenResult::refused;
    }
    for (const Track& found : tracks_) {
        if (has_known_codec(found)) continue;
        const AVCodecID codec =
            context->streams()[static_cast<size_t>(found.backend_index)]->codecpar->codec_id;
        host_.warn("Unsupported codec %s in stream %d", avcodec_get_name(codec), found.backend_index);
    }
    return OpenResult::opened;
}

void DemuxInstance::close() {
    parsers_.clear();
    tracks_.clear();
    file_size_ = 0;
}

int64_t DemuxInstance::duration() const {
    int64_t longest = 0;
    for (const Track& candidate : tracks_) longest = std::max(longest, candidate.duration());
    return longest;
}

uint32_t DemuxInstance::new_parser(bool elementary) {
    // Ids start at 1, as 0 means failure, and go on counting after close(), so an id from an
    // earlier file finds no parser.
    if (tracks_.empty() || last_parser_id_ == UINT32_MAX) return 0;
    parsers_.try_emplace(++last_parser_id_, origin_, elementary);
    return last_parser_id_;
}

TrackParser* DemuxInstance::parser(uint32_t id) {
    const auto found = parsers_.find(id);
    return found != parsers_.end() ? &found->second : nullptr;
}

}  // namespace trovix::demux
