// Mapping frame numbers through the host's frame records, for video that the host supplies frame by frame.
#include "video/setup/video_setup.h"
#include "video/video_state.h"

namespace trovix {
namespace {

using FrameInfoCallback = int32_t (*)(void*, int64_t, externalFrameInfo*);

/// The host's record of a stored frame; false, reported, when its callback fails.
bool frame_record(mpegInInfo& info, int32_t frame, externalFrameInfo& record) {
    const FrameInfoCallback callback = info.extFrameGetFrameInfo;
    if (!callback) {
        // A missing callback is reported like one that answered -1.
        host_of(info).fail("Frame info function returned %d for frame %d", -1, int{frame});
        return false;
    }
    const int32_t answer = callback(info.user_handle, frame, &record);
    if (answer == 0) return true;
    host_of(info).fail("Frame info function returned %d for frame %d", int{answer}, int{frame});
    return false;
}

bool is_intra(const externalFrameInfo& record) { return (record.flags & EXT_FRAME_TYPE_MASK) == EXT_FRAME_I; }

}  // namespace

// A temporal offset is display position less stored position, so this looks for the stored frame
// whose number plus offset equals `frame`. With offsets 0, +2, -1, -1 stored from key frame 0 on,
// display position 3 resolves to stored frame 1, as 1 + 2 = 3. On success `record` describes the
// returned frame.
int32_t coded_frame_for_display(mpegInInfo& info, int32_t frame, externalFrameInfo& record) {
    if (!frame_record(info, frame, record)) return -1;
    if (record.temporal_offset == 0) return frame;
    const int32_t key = frame + record.key_frame_offset;
    externalFrameInfo candidate{};
    if (!frame_record(info, key, candidate)) return -1;
    if (key + candidate.temporal_offset == frame) {
        record = candidate;
        return key;
    }
    for (int64_t position = int64_t{key} + 1; position < int64_t{info.frame_count}; ++position) {
        if (!frame_record(info, static_cast<int32_t>(position), candidate)) return -1;
        if (position + candidate.temporal_offset == frame) {
            record = candidate;
            return static_cast<int32_t>(position);
        }
        if (is_intra(candidate)) break;
    }
    return -1;
}

int32_t reference_frame_external(mpegInInfo& info, int32_t frame, const externalFrameInfo& frame_record_in,
                                 externalFrameInfo& key_record) {
    int32_t key = frame + frame_record_in.key_frame_offset;
    if (key == frame) {
        key_record = frame_record_in;
    } else if (!frame_record(info, key, key_record)) {
        return -1;
    }
    // A key frame compares equal to itself and returns here. Key 0 has no earlier group to fall
    // back on.
    const bool shown_after_key = frame + frame_record_in.temporal_offset >= key + key_record.temporal_offset;
    if (shown_after_key || key < 1) return key;
    // The frame is shown before its key frame: it belongs to the previous group.
    externalFrameInfo previous{};
    // The frame stored just before the key leads to the previous group's key. If key 12 is shown
    // at 14 and frame 13 at 12, record 11 with a key offset of -11 gives 0.
    if (!frame_record(info, key - 1, previous)) return -1;
    key = (key - 1) + previous.key_frame_offset;
    if (!frame_record(info, key, key_record)) return -1;
    return key;
}

}  // namespace trovix
