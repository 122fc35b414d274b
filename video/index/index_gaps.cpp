// Closing the runs of unset entries that an index can have after it was built or loaded.
#include <algorithm>
#include <vector>

#include "video/index/video_index.h"
#include "video/video_state.h"

namespace trovix {

// Squeezes out the unset entries behind the first set one in two passes: the first counts
// removals, the second moves entries down and corrects their references. Unset entries at the
// front stay in place and are only counted.
Status remove_video_index_gaps(mpegInInfo& info, uint32_t known_closed) {
    VideoTimeline& timeline = video_of(info).timeline;
    VideoIndexStore& store = info.context->video_index;
    timeline.added_video_frames = 0;
    timeline.leading_unset_entries = 0;
    const int32_t stored = static_cast<int32_t>(std::min<uint32_t>(store.count, INT32_MAX));
    video_index_entry entry;
    int32_t leading = 0;
    for (; leading < stored; ++leading) {
        if (get_video_entry(info, leading, entry) != kOk) return kFailed;
        if (entry.picture_type != kUnsetPictureType) break;
    }
    timeline.leading_unset_entries = leading;
    const auto closed_up_to = static_cast<int32_t>(std::min<uint32_t>(known_closed, INT32_MAX));
    // Entries below `known_closed` are taken as free of gaps, so only those from there on are
    // checked. One unset entry among them leads to the full pass from `leading`.
    if (closed_up_to > leading) {
        bool unset = false;
        for (int32_t number = closed_up_to; number < stored && !unset; ++number) {
            if (get_video_entry(info, number, entry) != kOk) return kFailed;
            unset = entry.picture_type == kUnsetPictureType;
        }
        if (!unset) return kOk;
    }

    // The entries that are removed in front of each one, for moving references down with the entries.
    std::vector<int32_t> removed_before(static_cast<size_t>(stored - leading) + 1, 0);
    int32_t removed = 0;
    for (int32_t number = leading; number < stored; ++number) {
        // For I, unset, P, unset, B from entry 0 the counts are 0, 0, 1, 1, 2. A reference from B
        // to entry 2 becomes 2 - 1 = 1, where P ends up.
        removed_before[static_cast<size_t>(number - leading)] = removed;
        if (get_video_entry(info, number, entry) != kOk) return kFailed;
        if (entry.picture_type == kUnsetPictureType) ++removed;
    }
    removed_before.back() = removed;
    if (removed == 0) return kOk;

    int32_t written = leading;
    for (int32_t number = leading; number < stored; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return kFailed;
        if (entry.picture_type == kUnsetPictureType) continue;
        if (entry.picture_type != PICTURE_I && entry.reference_entry >= leading &&
            entry.reference_entry < stored) {
            entry.reference_entry -= removed_before[static_cast<size_t>(entry.reference_entry - leading)];
        }
        // `written` never passes `number`, so a move overwrites only entries that were already
        // read.
        if (written != number && put_video_entry(info, written, entry) != kOk) return kFailed;
        ++written;
    }
    // The tail can still hold the old copies of moved entries, so default entries replace them.
    for (int32_t number = written; number < stored; ++number) {
        if (put_video_entry(info, number, video_index_entry{}) != kOk) return kFailed;
    }
    // Lowered last, so a failed read or write returns with the old count. The leading unset
    // entries stay included.
    store.count = static_cast<uint32_t>(written);
    return kOk;
}

}  // namespace trovix
