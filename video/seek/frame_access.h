// Stepping and seeking to frames.
#pragma once

#include <trovix/importer_info.h>

#include <array>

#include "platform/host/status.h"
#include "platform/host/ticks.h"

namespace trovix {

/// Where the last step or seek left the video. The splitter answers with the first four.
struct Playback {
    int64_t key_time = kNoTime;
    int64_t key_position = 0;
    int64_t target_time = kNoTime;
    int64_t target_position = 0;
    int64_t split_time = kNoTime;
    int64_t delivered_time = kNoTime;
    int64_t sr_clock = 0;  ///< SR mode: the display time of the current frame.
    /// Index mode: the frame of the key picture from which the last seek decoded.
    int32_t key_frame = -1;
    /// The decoder does not stand at the current frame (a substitute was shown, or a step failed), so the
    /// next step seeks.
    bool resync_pending = false;
    /// Substitutes for the frames in front of the first decodable picture are being delivered.
    bool leading_mode = false;
    /// How many pictures of each temporal reference or picture type a search passed.
    std::array<uint32_t, 1024> decode_counts{};
};

/// These three deliver a picture. After a failed seek there is no current frame.
Status next_frame(mpegInInfo& info);
Status seek_frame(mpegInInfo& info, int32_t frame);
/// What the next step asks the decoder for: MPEG-1/2 pictures by temporal reference; the decoders of the
/// other codecs, and MPEG-2 without reordering, give them in display order.
int32_t next_wanted_picture(const mpegInInfo& info);
/// Moves the delivered time on by one frame, and a field more for a repeated first field; a time too late to
/// move (taken from a damaged index) stays.
void advance_delivered_time(mpegInInfo& info);
Status seek_video_time(mpegInInfo& info, int64_t time);
/// AVC whose pictures go into the host's frame in display order: decodes frame 0 once, into no frame, so that
/// a video that cannot be decoded is found at open. No frame is current afterwards.
Status prime_avc_decoding(mpegInInfo& info);
/// Finds the picture at a byte position and leaves its times in the playback state.
Status byte_to_timestamp(mpegInInfo& info, int64_t byte, uint32_t mode);

/// The 27 MHz time at which a frame is shown.
int64_t frame_time(const mpegInInfo& info, int32_t frame);
/// The frame whose time lies nearest to a time, the later one of two as near; the inverse of frame_time.
int32_t frame_at_time(const mpegInInfo& info, int64_t time);
/// The last frame that begins at or before a time (by frame_time).
int32_t frame_begun_at(const mpegInInfo& info, int64_t time);
/// SR mode: moves to the entry of the next frame. kNoData when its time lies in no entry; kEnd, without a
/// message, when a file without known totals has no group after the last.
Status advance_sr_clock(mpegInInfo& info);

}  // namespace trovix
