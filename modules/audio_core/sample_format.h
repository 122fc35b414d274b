// The sample formats in which the audio decoders deliver, and how each is packed from what libswresample
// writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/stream/audio_settings.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace trovix::adec {

using Bytes = std::vector<uint8_t>;

/// Interleaved, little-endian unless named otherwise.
enum class SampleKind : uint8_t { s8, u8, s16le, s16be, s24le, s24be, s32le, f32, f64 };

/// The kind that a settings record asks for; none for one that no decoder delivers.
std::optional<SampleKind> sample_kind_of(const SampleFormat& format);

uint32_t bytes_per_sample(SampleKind kind);

/// The packed format that libswresample writes for a kind; the 24-bit kinds are cut from 32 bits, as
/// FFmpeg's own 24-bit PCM writers do, and signed 8-bit is flipped from unsigned.
AVSampleFormat converted_format(SampleKind kind);

/// Appends `converted`, written in `converted_format(kind)`, as samples of `kind`.
void append_packed(SampleKind kind, std::span<const uint8_t> converted, Bytes& out);

/// Appends `count` samples of silence.
void append_silence(SampleKind kind, size_t count, Bytes& out);

}  // namespace trovix::adec
