/*
 * Wraps a decoder engine in a bufstream; for a plain kind, the engine is a PictureDecoder set up
 * from that codec's table row.
 */
#include "modules/video_core/decoder_stream.h"

#include "modules/common/decoder_bufstream.h"
#include "modules/video_core/picture_decoder.h"

namespace trovix::vdec {

bufstream* create_video_decoder(DecoderKind kind) {
    return create_video_decoder([kind] { return std::make_unique<PictureDecoder>(profile_of(kind)); });
}

bufstream* create_video_decoder(const std::function<std::unique_ptr<DecoderEngine>()>& make) {
    // make() runs inside the guard, so its exceptions also become null.
    return without_exceptions<bufstream*>(nullptr, [&] { return make_decoder_bufstream(make()); });
}

}  // namespace trovix::vdec
