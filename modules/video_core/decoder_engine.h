// What a decoder object does with the calls of its bufstream, whichever codec it decodes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace trovix::vdec {

/// The bytes that an engine's `take` consumes before it looks for a picture again.
inline constexpr size_t kPieceBytes = 64 << 10;

/// Takes `bytes` in pieces, so that a large offer is not decoded far ahead of the pictures asked for: after
/// each piece goes to `push`, `step` runs until it answers false or `has_picture` is true, and no piece
/// follows once it is. Answers the bytes taken.
template <class Push, class HasPicture, class Step>
size_t take_in_pieces(std::span<const uint8_t> bytes, Push push, HasPicture has_picture, Step step) {
    size_t taken = 0;
    while (taken < bytes.size() && !has_picture()) {
        const auto piece = bytes.subspan(taken, std::min(kPieceBytes, bytes.size() - taken));
        push(piece);
        taken += piece.size();
        while (!has_picture() && step()) {
        }
    }
    return taken;
}

/// The contract of trovix/module/video_decoder.h in the terms of one C++ object. Every function may throw
/// std::bad_alloc; the bufstream answers as for a failure then.
class DecoderEngine {
public:
    virtual ~DecoderEngine() = default;

    /// Takes coded bytes and answers how many.
    virtual uint32_t take(std::span<const uint8_t> bytes) = 0;
    /// The input has ended: answers 1 while pictures are still to come, else 0.
    virtual uint32_t end_input() = 0;
    /// Bytes that `take` would take now, at the least.
    virtual uint32_t room() const = 0;
    /// The information codes of trovix/module/decoder.h and video_decoder.h.
    virtual uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size) = 0;
};

}  // namespace trovix::vdec
