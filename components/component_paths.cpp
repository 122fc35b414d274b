/*
 * Keeps one directory for each kind of module, chosen by stream or container type. A call to set
 * searches the decoder rules when the container type is CONTAINER_NONE and the demuxer rules
 * otherwise, then hands the slot found to store_directory. That converts the path to UTF-16 and
 * makes it end in a separator, so that readers of the table can append a file name directly.
 */
#include "components/component_paths.h"

#include <trovix/stream_types.h>

#include <optional>
#include <span>

#include "platform/os/os.h"

namespace trovix {
namespace {

// Counts the closing separator: a path that has one may be 2047 long, a path without one at most
// 2046.
constexpr int kLongestDirectory = 2047;

// Both ends of the range are included and compared as numbers, so a rule relies on how the
// constants of stream_types.h are ordered.
struct SlotRule {
    uint32_t first_type;
    uint32_t last_type;
    PathSlot slot;
    bool container_family_only = false;
};

constexpr SlotRule kDecoderSlots[] = {
    {STREAM_UNKNOWN, STREAM_UNKNOWN, PathSlot::common},
    {STREAM_MPEG1_VIDEO, STREAM_MPEG2_VIDEO, PathSlot::mpeg_video},
    {STREAM_MPEG4_VIDEO, STREAM_H263, PathSlot::mpeg4_video},
    {STREAM_AVC, STREAM_AVC, PathSlot::avc},
    {STREAM_MVC_VIEW, STREAM_MVC, PathSlot::mvc, true},
    {STREAM_HEVC, STREAM_HEVC, PathSlot::hevc},
    {STREAM_PRORES, STREAM_PRORES, PathSlot::prores},
    {STREAM_VC1, STREAM_VC1, PathSlot::vc1},
    {STREAM_DV, STREAM_DV, PathSlot::dv},
    {STREAM_J2K, STREAM_J2K, PathSlot::j2k},
    {STREAM_MJPEG, STREAM_MJPEG, PathSlot::mjpeg},
    {STREAM_VC3, STREAM_VC3, PathSlot::vc3, true},
    {STREAM_MPEG1_AUDIO, STREAM_MPEG2_AUDIO, PathSlot::mpeg_audio},
    {STREAM_AAC, STREAM_AAC_ADTS, PathSlot::aac},
    {STREAM_AC3, STREAM_EAC3, PathSlot::ac3},
    {STREAM_AMR, STREAM_AMR, PathSlot::amr},
    {STREAM_WMA, STREAM_WMA_LOSSLESS, PathSlot::wma},
    {STREAM_DTS, STREAM_DTS, PathSlot::dts, true},
    {STREAM_TELETEXT, STREAM_TELETEXT, PathSlot::subtitle},
    {STREAM_DVD_SUBPICTURE, STREAM_TIMED_TEXT, PathSlot::subtitle},
};

constexpr SlotRule kDemuxerSlots[] = {
    {CONTAINER_MPEG1_SYSTEM, CONTAINER_MPEG2_TRANSPORT, PathSlot::mpeg_demux},
    {CONTAINER_MXF, CONTAINER_MXF, PathSlot::mxf_demux},
    {CONTAINER_MP4, CONTAINER_MP4, PathSlot::mp4_demux},
    {CONTAINER_AVI, CONTAINER_MATROSKA, PathSlot::dmf_demux},
    {CONTAINER_ASF, CONTAINER_ASF, PathSlot::asf_demux},
};

// The first rule that fits wins. For the importer family, a rule marked container_family_only is
// passed over as if it were not in the table, so its types can end as unsupported.
std::optional<PathSlot> find_slot(std::span<const SlotRule> rules, uint32_t type, Family family) {
    for (const SlotRule& rule : rules) {
        const bool known = family == Family::container || !rule.container_family_only;
        if (known && type >= rule.first_type && type <= rule.last_type) return rule.slot;
    }
    return std::nullopt;
}

// The slot is emptied before any check, so a refused path does not leave the former directory in
// force. It is filled only at the end, when the text is complete.
Status store_directory(const Host& host, const Path& path, std::u16string& slot) {
    slot.clear();
    if (path.empty()) return kOk;
    if (path.length() > kLongestDirectory) {
        return host.fail("Unable to handle codec path with length (%d) > %d.",
                         static_cast<int>(path.length()), kLongestDirectory);
    }
    auto directory = path.is_wide() ? path.wide() : narrow_to_wide(path.narrow());
    if (!directory) return host.fail("Unable to convert multibyte codec path to unicode");
    if (!directory->ends_with(kPathSeparator)) {
        if (path.length() == kLongestDirectory) {
            return host.fail(
                "Codec path must contain a trailing slash and the path too long to append a slash");
        }
        *directory += kPathSeparator;
    }
    slot = std::move(*directory);
    return kOk;
}

}  // namespace

// Neither rule table names PathSlot::library, so set cannot change or clear this directory later.
ComponentPathTable::ComponentPathTable() {
    directories_[static_cast<size_t>(PathSlot::library)] = own_directory();
}

Status ComponentPathTable::set(const Host& host, Family family, uint32_t container_type, uint32_t stream_type,
                               const Path& path) {
    // For a demuxer the stream type is ignored.
    const bool is_decoder = container_type == CONTAINER_NONE;
    const auto slot = is_decoder ? find_slot(kDecoderSlots, stream_type, family)
                                 : find_slot(kDemuxerSlots, container_type, family);
    if (!slot) return host.fail(is_decoder ? "Unsupported stream type" : "Unsupported container type");
    return store_directory(host, path, directories_[static_cast<size_t>(*slot)]);
}

}  // namespace trovix
