// The bufstream that a decoder module's creation entry hands out, over a decoder object of the module's own.
#pragma once

#include <trovix/bufstream.h>

#include <concepts>
#include <memory>
#include <span>

#include "platform/host/status.h"

namespace trovix {

/// What a decoder object does for its bufstream. None of it may throw past the bufstream, which catches.
template <class Decoder>
concept BufstreamDecoder = requires(Decoder& decoder, const Decoder& held, std::span<const uint8_t> bytes,
                                    uint32_t value, void* data) {
    /// Takes coded bytes and answers how many.
    { decoder.take(bytes) } -> std::same_as<uint32_t>;
    /// The input has ended; the answer is that of the copy with a null buffer.
    { decoder.end_input() } -> std::same_as<uint32_t>;
    /// Bytes that `take` would take now, at the least.
    { held.room() } -> std::same_as<uint32_t>;
    /// An information code of trovix/module/; BUFSTREAM_NOT_SERVED for one that it does not know.
    { decoder.command(value, value, data, value) } -> std::same_as<uint32_t>;
};

namespace decoder_bufstream_detail {

template <class Decoder>
struct Object {
    bufstream stream{};
    std::unique_ptr<Decoder> decoder;
};

/// Runs `body` on the object's decoder; `otherwise` for one that was released, and for an exception.
template <class Decoder, class Body>
uint32_t with_decoder(bufstream* self, uint32_t otherwise, Body&& body) {
    if (!self || !self->owner) return otherwise;
    Decoder* decoder = static_cast<Object<Decoder>*>(self->owner)->decoder.get();
    if (!decoder) return otherwise;
    return without_exceptions(otherwise, [&] { return body(*decoder); });
}

}  // namespace decoder_bufstream_detail

/// A bufstream that owns `decoder`; null without memory. `release` frees the decoder, `destroy` the object.
template <BufstreamDecoder Decoder>
bufstream* make_decoder_bufstream(std::unique_ptr<Decoder> decoder) {
    using namespace decoder_bufstream_detail;
    using Held = Object<Decoder>;
    return without_exceptions<bufstream*>(nullptr, [&] {
        auto object = std::make_unique<Held>();
        object->decoder = std::move(decoder);
        object->stream = bufstream{
            .available =
                [](bufstream* self) {
                    return with_decoder<Decoder>(self, 0, [](Decoder& held) { return held.room(); });
                },
            .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
            .commit = [](bufstream*, uint32_t) { return 0u; },
            .copy =
                [](bufstream* self, uint8_t* buffer, uint32_t count) {
                    return with_decoder<Decoder>(self, 0, [&](Decoder& held) -> uint32_t {
                        if (!buffer) return count == 0 ? held.end_input() : 0;
                        return held.take({buffer, count});
                    });
                },
            .block_size = [](bufstream*) { return 0u; },
            .auxinfo =
                [](bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
                    return with_decoder<Decoder>(self, BUFSTREAM_NOT_SERVED, [&](Decoder& held) {
                        return held.command(value, code, data, size);
                    });
                },
            .reserved = [](bufstream*) { return BUFSTREAM_NOT_SERVED; },
            .release =
                [](bufstream* self, uint32_t) {
                    if (self && self->owner) static_cast<Held*>(self->owner)->decoder.reset();
                },
            .destroy =
                [](bufstream* self) {
                    if (self) delete static_cast<Held*>(self->owner);
                },
            .owner = object.get(),
            .is_writer = 1,
        };
        return &object.release()->stream;
    });
}

}  // namespace trovix
