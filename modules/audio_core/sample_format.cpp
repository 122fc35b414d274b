#include "modules/audio_core/sample_format.h"

#include <bit>

namespace trovix::adec {
namespace {

static_assert(std::endian::native == std::endian::little, "the converter writes the host's byte order");

struct KindRow {
    SampleKind kind;
    SampleFormat format;
    AVSampleFormat converted;
    uint8_t bytes;
};

constexpr KindRow kKinds[] = {
    {SampleKind::s8, {8, 0}, AV_SAMPLE_FMT_U8, 1},
    {SampleKind::u8, {8, PCM_UNSIGNED}, AV_SAMPLE_FMT_U8, 1},
    {SampleKind::s16le, {16, 0}, AV_SAMPLE_FMT_S16, 2},
    {SampleKind::s16be, {16, PCM_BIG_ENDIAN}, AV_SAMPLE_FMT_S16, 2},
    {SampleKind::s24le, {24, 0}, AV_SAMPLE_FMT_S32, 3},
    {SampleKind::s24be, {24, PCM_BIG_ENDIAN}, AV_SAMPLE_FMT_S32, 3},
    {SampleKind::s32le, {32, 0}, AV_SAMPLE_FMT_S32, 4},
    {SampleKind::f32, {32, PCM_FLOAT}, AV_SAMPLE_FMT_FLT, 4},
    {SampleKind::f64, {64, PCM_FLOAT}, AV_SAMPLE_FMT_DBL, 8},
};

const KindRow& row_of(SampleKind kind) { return kKinds[static_cast<size_t>(kind)]; }

}  // namespace

std::optional<SampleKind> sample_kind_of(const SampleFormat& format) {
    for (const KindRow& row : kKinds) {
        if (row.format.bits == format.bits && row.format.flags == format.flags) return row.kind;
    }
    return std::nullopt;
}

uint32_t bytes_per_sample(SampleKind kind) { return row_of(kind).bytes; }

AVSampleFormat converted_format(SampleKind kind) { return row_of(kind).converted; }

void append_packed(SampleKind kind, std::span<const uint8_t> converted, Bytes& out) {
    switch (kind) {
        case SampleKind::s8:
            for (const uint8_t sample : converted) out.push_back(sample ^ 0x80);
            return;
        case SampleKind::s16be:
            for (size_t at = 0; at + 1 < converted.size(); at += 2) {
                out.push_back(converted[at + 1]);
                out.push_back(converted[at]);
            }
            return;
        case SampleKind::s24le:
            for (size_t at = 0; at + 3 < converted.size(); at += 4) {
                out.insert(out.end(), converted.begin() + at + 1, converted.begin() + at + 4);
            }
            return;
        case SampleKind::s24be:
            for (size_t at = 0; at + 3 < converted.size(); at += 4) {
                out.push_back(converted[at + 3]);
                out.push_back(converted[at + 2]);
                out.push_back(converted[at + 1]);
            }
            return;
        default: out.insert(out.end(), converted.begin(), converted.end()); return;
    }
}

void append_silence(SampleKind kind, size_t count, Bytes& out) {
    out.insert(out.end(), count * bytes_per_sample(kind), kind == SampleKind::u8 ? 0x80 : 0);
}

}  // namespace trovix::adec
