// A picture on its way out of a decoder, with the records that describe it.
#pragma once

#include <trovix/module/decoder.h>

#include "modules/video_core/backend_decoder.h"

namespace trovix::vdec {

struct DecodedPicture {
    FramePtr frame;  ///< Null for a coded frame that could not be decoded.
    bool damaged = false;
    bool passed_over = false;    ///< Left undecoded at the caller's word: valid, without pixels.
    uint32_t header_status = 0;  ///< VIDEO_STATUS_NEW_SEQUENCE and VIDEO_STATUS_NEW_GOP, for its unit.
    video_picture_record record{};
    uint32_t picture_kind = 0;  ///< A `video_picture_type`.
    decoder_time time{.time = TROVIX_NO_TIME};
    Bytes user_data;
    std::shared_ptr<const SequenceHeaders> sequence;  ///< Those in force when it was decoded.
    std::optional<video_gop_record> gop;
};

}  // namespace trovix::vdec
