// Finding the pictures of the video stream.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "core/host/ticks.h"
#include "video/video_format.h"

namespace trovix {

/// The picture that the last header search found; its header fields are in the instance's record.
struct PictureScan {
    bool key_frame = false;          ///< Decoding can start here.
    bool closed_group = false;       ///< A key picture after which nothing refers to earlier pictures.
    int32_t picture_order = 0;       ///< AVC and HEVC: the whole picture order count.
    int32_t vop_time_increment = 0;  ///< MPEG-4 Part 2.
    int64_t header_pts = kNoTime;
    int64_t picture_position = -1;         ///< Of the first header that belongs to the picture.
    int64_t picture_packet_position = -1;  ///< Where a seek finds that header again.
    bool count_until_gop = false;          ///< Cleared by every sequence and GOP header.
};

enum class HeaderSearch { picture = 0, sequence_header = 1, gop_header = 2 };

/// Sets the codec and its flag in the record, and has the video reader's seeks reset its header parser.
void set_video_codec(mpegInInfo& info, VideoCodec codec);

/// Reads on to the next picture of the stream's codec, or to the header asked for.
Status next_picture_header(mpegInInfo& info, HeaderSearch until = HeaderSearch::picture);

/// Limits the video reader's searches to the host's `demux_setting_b` MiB.
void set_header_search_limit(mpegInInfo& info);

/// The MPEG frame_rate_code nearest to a rate; 0 when there is none.
uint32_t frame_rate_code(double frames_per_second);

}  // namespace trovix
