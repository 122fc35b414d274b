// The decode operations of the codecs other than MPEG-1/2: those whose decoders give their pictures in
// display order (AVC, HEVC, ProRes, MPEG-4 Part 2, VC-1), and those whose frames are decoded whole (Motion
// JPEG, Motion JPEG 2000, DV). For the first group `wanted` is a picture type.
#pragma once

#include <trovix/importer_info.h>

#include "instance/context/function_table.h"
#include "platform/io/bytes.h"

namespace trovix {

Status decode_next_picture_h264(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_hevc(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_prores(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_mpeg4(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_vc1(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_j2k(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_mjpeg(mpegInInfo& info, int32_t wanted, bool deliver);
Status decode_next_picture_dv(mpegInInfo& info, int32_t wanted, bool deliver);

Status start_decode_h264(mpegInInfo& info, const start_request& request);
Status start_decode_hevc(mpegInInfo& info, const start_request& request);
Status start_decode_prores(mpegInInfo& info, const start_request& request);
Status start_decode_mpeg4(mpegInInfo& info, const start_request& request);
Status start_decode_vc1(mpegInInfo& info, const start_request& request);
Status start_decode_j2k(mpegInInfo& info, const start_request& request);
/// Motion JPEG and DV: nothing to restart.
Status start_decode_generic(mpegInInfo& info, const start_request& request);

// The frame readers of the whole-frame codecs: each appends the next coded frame to the decoder's frame
// buffer and answers kOk; a frame that is cut short, that does not fit, or the end of the data fails.
Status read_mj2_frame(mpegInInfo& info);
Status read_mjpeg_frame(mpegInInfo& info);
Status read_raw_dv_frame(mpegInInfo& info);
/// Takes the DIF header data of a DV frame, of which it needs the first 473 bytes; kFailed for bytes that are
/// not a usable frame header.
Status parse_dv_header(mpegInInfo& info, ByteSpan frame);

}  // namespace trovix
