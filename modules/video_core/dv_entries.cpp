/*
 * Decodes single DV frames and reports their format, both from what the frame's own header says.
 * Each path parses that header first, and decoding then holds the stated length against the buffer
 * and the module's limit before a StillDecoder gets the bytes. The handle is a plain DvDecoder
 * pointer that the caller owns until it is given to done_decoder.
 */
#include "modules/video_core/dv_entries.h"

#include <memory>

#include "modules/video_core/still_frames.h"
#include "parsers/dv/dv_info.h"
#include "platform/host/status.h"

namespace trovix::vdec::dv {
namespace {

struct DvDecoder {
    explicit DvDecoder(FrameBytes limit) : largest(limit), decoder(AV_CODEC_ID_DVVIDEO) {}
    FrameBytes largest;
    StillDecoder decoder;
};

/// The header of a frame that holds at least its first DIF sequence (the video packs end at byte 473).
std::optional<SPL_DV::DVInfo> read_header(const uint8_t* frame, uint32_t size) {
    if (!frame) return std::nullopt;
    SPL_DV::DVInfo header;
    if (!header.ParseVideo({frame, size})) return std::nullopt;
    return header;
}

}  // namespace

void* new_decoder(FrameBytes largest) {
    return without_exceptions<void*>(nullptr, [&] { return new DvDecoder(largest); });
}

void done_decoder(void* decoder) { delete static_cast<DvDecoder*>(decoder); }

int32_t decompress(void* decoder, const uint8_t* frame, uint32_t size, uint8_t* plane, int32_t stride,
                   uint32_t width, uint32_t height, uint32_t fourcc) {
    auto* dv = static_cast<DvDecoder*>(decoder);
    const auto header = read_header(frame, size);
    // The length stated by the header decides, not `size`: with the kDv25 limit, a 144,000-byte
    // frame in a 150,000-byte buffer passes and its 6,000 trailing bytes never reach the decoder,
    // while a 288,000-byte frame is refused however large the buffer.
    if (!dv || !header || header->frame_bytes > size || header->frame_bytes > dv->largest) return 0;
    const auto output = describe_following_planes(plane, stride, width, height, fourcc);
    if (!output) return 0;
    // An exception gives the same 0 as a damaged frame.
    return without_exceptions<int32_t>(0, [&] {
        return dv->decoder.decode({frame, header->frame_bytes}, *output) ? int32_t{DV_DECOMPRESSED} : 0;
    });
}

int32_t get_info(const uint8_t* frame, uint32_t size, dv_frame_info* info, dv_extended_info* extended,
                 uint32_t* word) {
    // Unlike decompress, this does not need the whole frame, only enough for the header to parse.
    const auto header = read_header(frame, size);
    if (!header) return 1;
    if (info) {
        *info = {.width = header->width,
                 .height = header->height,
                 .frame_size = header->frame_bytes,
                 .frame_rate_numerator = header->frame_rate_numerator,
                 .frame_rate_denominator = header->frame_rate_denominator,
                 .scan_type = header->scan_type};
    }
    if (extended) *extended = {};
    if (word) *word = header->kind;
    return 0;
}

}  // namespace trovix::vdec::dv
