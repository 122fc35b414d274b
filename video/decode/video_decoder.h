// The instance's video decoder and the operations that drive it.
#pragma once

#include <trovix/importer_info.h>

#include "core/host/status.h"
#include "core/stream/bufstream_handle.h"

namespace trovix {

struct VideoDecoder {
    BufstreamPtr stream;

    /// MPEG-1/2 with reordering: the I or P picture that is decoded but not yet shown.
    int32_t held_frame_number = -1;
    bool held_ready = false;
    int32_t held_gop_number = -1;  ///< SR mode names it by these two.
    int32_t held_temporal_reference = -1;

    bool decode_only_request = false;  ///< Sent with the coded pictures.
    bool decode_only = false;          ///< Of the picture that came out.
    bool seek_stepping = false;
    bool video_ended = false;
};

Status init_video_decoder(mpegInInfo& info);
/// Harmless when there is none.
void release_video_decoder(mpegInInfo& info);
/// Collects the stream's first sequence-level headers, which restart the decoder after a seek.
Status find_first_video_header(mpegInInfo& info);

/// Restores the record's picture fields from the held picture without publishing it.
void restore_held_picture_info(mpegInInfo& info);

}  // namespace trovix
