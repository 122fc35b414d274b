#include "modules/video_core/decoder_stream.h"

#include "modules/common/decoder_bufstream.h"
#include "modules/video_core/picture_decoder.h"

namespace trovix::vdec {

bufstream* create_video_decoder(DecoderKind kind) {
    return without_exceptions<bufstream*>(
        nullptr, [&] { return make_decoder_bufstream(std::make_unique<PictureDecoder>(profile_of(kind))); });
}

}  // namespace trovix::vdec
