// What the three DV modules share: the `dv_dec_struct` entries of trovix/module/decoder.h, each module
// taking the frames up to its own size (DV25, DV50 and DVCPRO HD, IEC 61834 and SMPTE 314M and 370M).
#pragma once

#include <trovix/module/video_decoder.h>

namespace trovix::vdec::dv {

/// The largest frames of each rate: 50-field systems, and 4 x that for 1080 lines.
enum FrameBytes : uint32_t { kDv25 = 144'000, kDv50 = 288'000, kDv100 = 576'000 };

/// A decoder for frames of at most `largest` bytes; null without memory.
void* new_decoder(FrameBytes largest);
void done_decoder(void* decoder);
/// DV_DECOMPRESSED when the picture was written, 0 for a frame that is short, not DV, larger than the
/// module takes, or damaged.
int32_t decompress(void* decoder, const uint8_t* frame, uint32_t size, uint8_t* plane, int32_t stride,
                   uint32_t width, uint32_t height, uint32_t fourcc);
/// 0 with the records filled from the frame's first DIF sequence; 1 for a frame too short to hold one, or
/// not DV. `word` gets the frame's kind (1 DV, 2 DVCPRO 25, 3 DVCPRO 50, 4 and 5 DVCPRO HD 720 and 1080).
int32_t get_info(const uint8_t* frame, uint32_t size, dv_frame_info* info, dv_extended_info* extended,
                 uint32_t* word);

}  // namespace trovix::vdec::dv
