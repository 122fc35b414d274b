// Building the video index of index mode and finding entries in it. Entries are read and written through
// the index slots of the function table, so the same code serves the index in memory and in its file.
#pragma once

#include <trovix/importer_info.h>

#include <algorithm>

#include "instance/index/index_entries.h"
#include "platform/host/status.h"

namespace trovix {

/// The flags that an entry's `reference_entry` carries while the index is built.
enum IndexBuildFlags : uint32_t {
    kEntryKeyFrame = 0x1,    ///< Decoding can start at the picture.
    kEntryExtraField = 0x2,  ///< The picture repeats a field.
};

/// Counts the pictures that start in one packet: 1 for the first. Without packets every picture is a first.
class PacketOrdinal {
public:
    explicit PacketOrdinal(bool multiplexed) : multiplexed_(multiplexed) {}
    uint8_t next(int64_t packet_position) {
        if (!multiplexed_) return 1;
        ordinal_ = packet_position == last_ ? static_cast<uint8_t>(std::min(ordinal_ + 1, 255)) : 1;
        last_ = packet_position;
        return ordinal_;
    }

private:
    bool multiplexed_;
    int64_t last_ = -1;
    uint8_t ordinal_ = 0;
};

Status get_video_entry(mpegInInfo& info, int32_t number, video_index_entry& entry);
Status put_video_entry(mpegInInfo& info, int32_t number, const video_index_entry& entry);

/// Scans the whole video stream: one entry per picture, in display order, with times and references.
Status build_video_index(mpegInInfo& info);
/// The post-pass: times, reference links and the instance's frame count.
Status finish_video_index(mpegInInfo& info);
/// How long a picture is shown, by the extra-field flag of its entry.
int64_t index_frame_duration(const mpegInInfo& info, uint32_t entry_flags);
/// The time of entry 0, moved back from the first entry that has one; -1 when an entry cannot be read.
int64_t first_video_timestamp(mpegInInfo& info);
/// The first I entry at or after `number`; -1 when there is none.
int32_t find_next_key_index_entry(mpegInInfo& info, int32_t number);
/// Sorts the entries from `first` to `last` by temporal reference.
Status walk_video_index_entries(mpegInInfo& info, int32_t first, int32_t last);
/// The entry from which decoding of an entry starts: back along the references to one without any.
int32_t find_reference_entry(mpegInInfo& info, int32_t number);

}  // namespace trovix
