#include "modules/audio_core/latm_config.h"

#include <algorithm>

#include "parsers/aac/ga_specific_config.h"
#include "parsers/aac/stream_mux_config.h"

namespace trovix::adec {
namespace {

constexpr uint32_t kLoasSync = 0x2B7;
constexpr uint8_t kEscapedObjectType = 31;
constexpr uint8_t kExplicitFrequency = 15;

/// audioObjectType with its escape (GetAudioObjectType() of 1.6.2.1).
uint8_t read_object_type(SPL::BitstreamReader& reader) {
    const auto type = static_cast<uint8_t>(reader.ReadBits(5));
    return type == kEscapedObjectType ? static_cast<uint8_t>(32 + reader.ReadBits(6)) : type;
}

void skip_sampling_frequency(SPL::BitstreamReader& reader) {
    if (reader.ReadBits(4) == kExplicitFrequency) reader.SkipBits(24);
}

bool is_general_audio(uint8_t type) { return (type >= 1 && type <= 4) || type == 6 || type == 7; }

/// Reads an AudioSpecificConfig of a general audio object type to its end. Unlike a configuration in a
/// descriptor of known length, one in a version 0 StreamMuxConfig has no room for the backward-compatible
/// SBR extension, so nothing beyond GASpecificConfig is read.
bool skip_audio_specific_config(SPL::BitstreamReader& reader) {
    const uint64_t begin = reader.GetBitPosition();
    uint8_t type = read_object_type(reader);
    skip_sampling_frequency(reader);
    const auto channel_configuration = static_cast<uint8_t>(reader.ReadBits(4));
    if (type == 5 || type == 29) {  // Explicit SBR: the extension's frequency, then the core's type.
        skip_sampling_frequency(reader);
        type = read_object_type(reader);
    }
    if (!is_general_audio(type)) return false;
    SPL_AAC::AACGASpecificConfig ga;
    return ga.Parse(reader, channel_configuration, type, static_cast<uint8_t>(begin % 8));
}

/// The bits [begin, end) of `bytes`, from the first byte on, with zeros after the last.
Bytes bits_of(ByteSpan bytes, uint64_t begin, uint64_t end) {
    SPL::BitstreamReader reader(bytes);
    reader.SkipBits(begin);
    Bytes out;
    for (uint64_t at = begin; at < end; at += 8) {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(8, end - at));
        out.push_back(static_cast<uint8_t>(reader.ReadBits(count) << (8 - count)));
    }
    return out;
}

}  // namespace

std::optional<Bytes> latm_audio_specific_config(ByteSpan frame) {
    SPL::BitstreamReader reader(frame);
    if (reader.ReadBits(11) != kLoasSync) return std::nullopt;
    reader.SkipBits(13);                        // audioMuxLengthBytes
    if (reader.ReadBit()) return std::nullopt;  // useSameStreamMux
    const bool version_1 = reader.ReadBit();
    if (version_1 && reader.ReadBit()) return std::nullopt;  // audioMuxVersionA
    if (version_1) SPL_AAC::read_latm_value(reader);         // taraBufferFullness
    reader.SkipBits(1 + 6 + 4 + 3);  // allStreamsSameTimeFraming, numSubFrames, numProgram, numLayer
    // Version 1 gives the length of the configuration; in version 0 its syntax alone ends it.
    const uint32_t length = version_1 ? SPL_AAC::read_latm_value(reader) : 0;
    const uint64_t begin = reader.GetBitPosition();
    if (version_1) {
        reader.SkipBits(length);
    } else if (!skip_audio_specific_config(reader)) {
        return std::nullopt;
    }
    if (reader.HasError() || reader.GetBitPosition() == begin) return std::nullopt;
    return bits_of(frame, begin, reader.GetBitPosition());
}

}  // namespace trovix::adec
