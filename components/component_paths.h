// The directories in which modules are looked for.
#pragma once

#include <array>
#include <string>

#include "platform/host/host.h"
#include "platform/os/path.h"

namespace trovix {

enum class PathSlot {
    library,  ///< The library's own directory.
    common,
    mpeg_video,
    mpeg4_video,
    avc,
    hevc,
    prores,
    vc1,
    dv,
    j2k,
    mjpeg,
    mvc,
    vc3,
    mpeg_audio,
    aac,
    ac3,
    amr,
    wma,
    dts,
    subtitle,
    mpeg_demux,
    mp4_demux,
    mxf_demux,
    dmf_demux,
    asf_demux,
};

/// Which exported family a table belongs to: the container family knows more decoders.
enum class Family { importer, container };

class ComponentPathTable {
public:
    ComponentPathTable();

    /// Empty when it is not set; otherwise it ends in the path separator.
    const std::u16string& operator[](PathSlot slot) const { return directories_[static_cast<size_t>(slot)]; }

    /// Sets, or with an empty path clears, the directory for a demuxer (by `container_type`) or for a decoder
    /// or all modules (by `stream_type`). A path that is refused leaves its slot empty.
    Status set(const Host& host, Family family, uint32_t container_type, uint32_t stream_type,
               const Path& path);

private:
    std::array<std::u16string, static_cast<size_t>(PathSlot::asf_demux) + 1> directories_;
};

}  // namespace trovix
