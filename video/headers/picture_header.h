// Finding the pictures of the video stream.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"
#include "platform/host/ticks.h"
#include "video/video_format.h"

namespace trovix {

/// The first field of a pair of field pictures, while its second is looked for.
struct PendingField {
    bool pending = false;
    int32_t temporal_reference = 0;
    uint32_t picture_type = 0;
    int64_t picture_position = -1;
    int64_t picture_packet_position = -1;
    int64_t header_pts = kNoTime;
};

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
    PendingField first_field;

    // What next_picture_with_time keeps.
    int64_t picture_clock = kNoTime;  ///< Of the last picture read, extrapolated where it has no time stamp.
    int64_t gop_time = kNoTime;       ///< Of the last GOP time code.
    int32_t previous_gop_length = 0;
    bool field_phase = false;
    int32_t previous_temporal_reference = 0;
    bool previous_repeat_first_field = false;
};

enum class HeaderSearch { picture = 0, sequence_header = 1, gop_header = 2 };

/// Sets the codec and its flag in the record, and has the video reader's seeks reset its header parser.
void set_video_codec(mpegInInfo& info, VideoCodec codec);

/// Reads on to the next picture of the stream's codec, or to the header asked for. kFailed also at the end
/// of the data before a picture.
Status next_picture_header(mpegInInfo& info, HeaderSearch until = HeaderSearch::picture);

/// The MPEG-1/2 reader behind next_picture_header.
Status next_picture_header_mpeg2(mpegInInfo& info, HeaderSearch until);

// The header readers of the other codecs.
Status next_picture_header_h264(mpegInInfo& info, HeaderSearch until);
Status next_picture_header_hevc(mpegInInfo& info, HeaderSearch until);
Status next_picture_header_prores(mpegInInfo& info, HeaderSearch until);
Status next_picture_header_mpeg4(mpegInInfo& info, HeaderSearch until);
Status next_picture_header_j2k(mpegInInfo& info, HeaderSearch until);
Status next_picture_header_mjpeg(mpegInInfo& info, HeaderSearch until);
Status find_dv_header(mpegInInfo& info, HeaderSearch until);

/// Limits the video reader's searches to the host's `demux_setting_b` MiB.
void set_header_search_limit(mpegInInfo& info);

/// The MPEG frame_rate_code nearest to a rate; 0 when there is none.
uint32_t frame_rate_code(double frames_per_second);

/// Frames per second of an MPEG frame_rate_code: 1 to 9 (9 is 48), 0 for any other.
double rate_of_frame_rate_code(uint32_t code);

/// The code that a sequence header's frame_rate_code counts as: one above 8 by its remainder modulo 8.
uint32_t sequence_frame_rate_code(uint32_t frame_rate_code);

}  // namespace trovix
