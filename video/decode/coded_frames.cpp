// Reading one whole coded frame of DV, Motion JPEG or Motion JPEG 2000 into the decoder's frame buffer, as
// their decoders take it.
#include <algorithm>
#include <cstring>

#include "parsers/dv/dv_info.h"
#include "video/decode/decode_codecs.h"
#include "video/decode/video_decoder.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kDvStartMask = 0xFFFFFF00;
constexpr uint32_t kDvStartValue = SPL_DV::kFrameStartCode << 8;

/// Appends the chunks of the frame that the reader stands in, up to the one that ends it, to the frame
/// buffer. Fails at a reader error before that chunk, when nothing was read, and when the frame does not fit;
/// a frame that does not fit is passed over whole, so that the reader stands at the next one.
Status read_chunked_frame(mpegInInfo& info) {
    stream_reader& reader = info.context->readers.video;
    VideoDecoder& decoder = video_of(info).decoder;
    HostBuffer& buffer = decoder.frame_buffer;
    bool fits = true;
    decoder.frame_time = kNoTime;
    for (;;) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty()) break;
        const demux_packet& packet = reader.packet();
        if ((packet.flags & PACKET_START) != 0) decoder.frame_time = packet.time;
        const bool last = (packet.flags & PACKET_END) != 0;
        fits = fits && decoder.frame_bytes <= buffer.size() &&
               bytes.size() <= buffer.size() - decoder.frame_bytes;
        if (fits) {
            std::memcpy(buffer.data() + decoder.frame_bytes, bytes.data(), bytes.size());
            decoder.frame_bytes += bytes.size();
        }
        if (!reader.advance_video_pointer(bytes.size())) {
            reader.error = true;
            return host_of(info).fail("Could not advance video pointer in read_mj2_frame");
        }
        if (last) return fits ? kOk : kFailed;
    }
    // A frame that the end of the data cuts short is not given to the decoder.
    return kFailed;
}

}  // namespace

Status read_mj2_frame(mpegInInfo& info) { return read_chunked_frame(info); }

Status read_mjpeg_frame(mpegInInfo& info) { return read_chunked_frame(info); }

Status read_raw_dv_frame(mpegInInfo& info) {
    stream_reader& reader = info.context->readers.video;
    VideoDecoder& decoder = video_of(info).decoder;
    decoder.frame_bytes = 0;
    const size_t size = video_of(info).format.dv_frame_size;
    if (size == 0 || size > decoder.frame_buffer.size()) return kFailed;
    // A frame begins with its header block; a reader that a header search left inside one goes on to the
    // next.
    if ((reader.peek(4).size() < 4 || (big_endian<4>(reader.peek(4)) & kDvStartMask) != kDvStartValue)) {
        reader.next_start_code(kDvStartMask, kDvStartValue);
    }
    // The frame takes the time of the first of its packets that has one.
    decoder.frame_time = kNoTime;
    std::span<uint8_t> rest = decoder.frame_buffer.span().first(size);
    while (!rest.empty()) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty()) break;
        if (decoder.frame_time < 0) decoder.frame_time = reader.packet().time;
        const size_t count = std::min(rest.size(), bytes.size());
        std::memcpy(rest.data(), bytes.data(), count);
        reader.advance_video_pointer(count);
        rest = rest.subspan(count);
    }
    decoder.frame_bytes = size - rest.size();
    return rest.empty() && !reader.error ? kOk : kFailed;
}

}  // namespace trovix
