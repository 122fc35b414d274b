#include "modules/video_core/decoder_stream.h"

#include "core/host/status.h"
#include "modules/video_core/picture_decoder.h"

namespace trovix::vdec {
namespace {

struct DecoderObject {
    bufstream stream{};
    std::unique_ptr<DecoderEngine> decoder;
};

/// Runs `body` on the object's decoder; `otherwise` for one that was released, and for an exception.
template <class Body>
uint32_t with_decoder(bufstream* self, uint32_t otherwise, Body&& body) {
    if (!self || !self->owner) return otherwise;
    DecoderEngine* decoder = static_cast<DecoderObject*>(self->owner)->decoder.get();
    if (!decoder) return otherwise;
    return without_exceptions(otherwise, [&] { return body(*decoder); });
}

uint32_t copy_in(bufstream* self, uint8_t* buffer, uint32_t count) {
    return with_decoder(self, 0, [&](DecoderEngine& decoder) -> uint32_t {
        if (!buffer) return count == 0 ? decoder.end_input() : 0;
        return decoder.take({buffer, count});
    });
}

uint32_t answer(bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
    return with_decoder(self, BUFSTREAM_NOT_SERVED,
                        [&](DecoderEngine& decoder) { return decoder.command(value, code, data, size); });
}

}  // namespace

bufstream* create_video_decoder(DecoderKind kind) {
    return create_video_decoder([kind] { return std::make_unique<PictureDecoder>(profile_of(kind)); });
}

bufstream* create_video_decoder(const std::function<std::unique_ptr<DecoderEngine>()>& make) {
    return without_exceptions<bufstream*>(nullptr, [&] {
        auto object = std::make_unique<DecoderObject>();
        object->decoder = make();
        object->stream = bufstream{
            .available =
                [](bufstream* self) {
                    return with_decoder(self, 0, [](DecoderEngine& decoder) { return decoder.room(); });
                },
            .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
            .commit = [](bufstream*, uint32_t) { return 0u; },
            .copy = copy_in,
            .block_size = [](bufstream*) { return 0u; },
            .auxinfo = answer,
            .reserved = [](bufstream*) { return BUFSTREAM_NOT_SERVED; },
            .release =
                [](bufstream* self, uint32_t) {
                    if (self && self->owner) static_cast<DecoderObject*>(self->owner)->decoder.reset();
                },
            .destroy =
                [](bufstream* self) {
                    if (self) delete static_cast<DecoderObject*>(self->owner);
                },
            .owner = object.get(),
            .is_writer = 1,
        };
        return &object.release()->stream;
    });
}

}  // namespace trovix::vdec
