/*
 * Builds an AudioDecoder over the codec that `make` returns and wraps it as a bufstream, answering
 * null when an exception is thrown.
 */
#include "modules/audio_core/decoder_stream.h"

#include "modules/audio_core/audio_decoder.h"
#include "modules/common/decoder_bufstream.h"

namespace trovix::adec {

bufstream* create_audio_decoder(std::unique_ptr<AudioCodec> (*make)()) {
    return without_exceptions<bufstream*>(nullptr, [&] {
        ffmpeg::silence_backend();
        return make_decoder_bufstream(std::make_unique<AudioDecoder>(make()));
    });
}

}  // namespace trovix::adec
