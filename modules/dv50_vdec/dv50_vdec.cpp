// The entry points of dv50_vdec, the DV decoder for DV25 and DVCPRO 50 frames (the `dv_dec_struct` of
// trovix/module/decoder.h).
#include <trovix/module/decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/dv_entries.h"

using namespace trovix;
namespace dv = trovix::vdec::dv;

TROVIX_EXPORT trovix_function DVDecGetAPIExt(int32_t selector) { return module_api_ext<11, 0>(selector); }

// kDv50 is what sets this module's decoder apart; the rest is shared DV code. The result goes back
// through DVDoneDec.
TROVIX_EXPORT void* DVNewDec() { return dv::new_decoder(dv::kDv50); }

TROVIX_EXPORT void DVDoneDec(void* decoder) { dv::done_decoder(decoder); }

// The three unnamed arguments have no effect on decoding.
TROVIX_EXPORT int32_t DVDecompressBuffer(void* decoder, const uint8_t* frame, uint32_t size, uint8_t* plane,
                                         int32_t stride, uint32_t width, uint32_t height, uint32_t,
                                         uint32_t fourcc, uint32_t, void*) {
    return dv::decompress(decoder, frame, size, plane, stride, width, height, fourcc);
}

// Needs no decoder, only the frame. The casts are unchecked: info must point to a dv_frame_info
// and extended to a dv_extended_info.
TROVIX_EXPORT int32_t DVGetInfoEx(const uint8_t* frame, uint32_t size, void* info, void* extended,
                                  uint32_t* word) {
    return dv::get_info(frame, size, static_cast<dv_frame_info*>(info),
                        static_cast<dv_extended_info*>(extended), word);
}
