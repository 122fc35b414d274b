/*
 * Reads an AudioSpecificConfig bit by bit: object type, frequency and channels, then the GA
 * configuration, then an optional SBR and PS extension behind it. SBR can be told up front by the
 * object type or afterwards by a sync word, and the sync word is looked for only when the object
 * type did not tell it. Values that are not kept must still be read, as they stand before others
 * in the bits.
 */
#include "parsers/aac/audio_specific_config.h"

#include "parsers/aac/tables.h"

namespace trovix::SPL_AAC {
namespace {

enum ObjectType : uint8_t {
    AOT_SBR = 5,
    AOT_PS = 29,
};

constexpr uint32_t kSyncExtensionType = 0x2B7;
constexpr uint32_t kPsSyncExtensionType = 0x548;

bool is_accepted(uint8_t audioObjectType) {
    return (audioObjectType >= 1 && audioObjectType <= 4) || audioObjectType == 6 || audioObjectType == 7;
}

}  // namespace

uint32_t read_sampling_frequency(SPL::BitstreamReader& reader, uint8_t& index) {
    index = static_cast<uint8_t>(reader.ReadBits(4));
    return index == kExplicitFrequencyIndex ? reader.ReadBits(24) : GetSamplingFrequency(index);
}

bool AACAudioSpecificConfig::Parse(SPL::BitstreamReader& reader, uint64_t length_bits) {
    Reset();
    const uint64_t start = reader.GetBitPosition();
    const auto alignment_offset = static_cast<uint8_t>(start % 8);
    // bits_to_decode() of the standard.
    const auto bits_to_decode = [&]() -> int64_t {
        if (length_bits == kRestOfReader) return reader.GetBitsLeft();
        // Signed, so that a reader past the end gives a negative count, which fails the tests for
        // room below instead of wrapping to a huge one.
        return static_cast<int64_t>(start + length_bits) - static_cast<int64_t>(reader.GetBitPosition());
    };
    extensionAudioObjectType = 0;
    sbrPresent = 0;
    psPresent = 0;
    audioObjectType = static_cast<uint8_t>(reader.ReadBits(5));
    samplingFrequency = read_sampling_frequency(reader, samplingFrequencyIndex);
    channelConfiguration = static_cast<uint8_t>(reader.ReadBits(4));
    // 1 to 6 are the channel count itself; 0 is replaced below by the count from the GA
    // configuration.
    channels = channelConfiguration < 7 ? channelConfiguration : 8;

    if (audioObjectType == AOT_SBR || audioObjectType == AOT_PS) {
        // Explicit signalling: the extension's frequency is that of the output, which is not kept.
        extensionAudioObjectType = AOT_SBR;
        sbrPresent = 1;
        psPresent = audioObjectType == AOT_PS;
        uint8_t extension_index = 0;
        read_sampling_frequency(reader, extension_index);
        // The type read first named only the extension; this one is the core's, which is_accepted
        // and ga.Parse go by.
        audioObjectType = static_cast<uint8_t>(reader.ReadBits(5));
    }
    if (!is_accepted(audioObjectType)) return Refuse(reader);

    AACGASpecificConfig ga;
    if (!ga.Parse(reader, channelConfiguration, audioObjectType, alignment_offset)) return SetNeedMoreData();
    if (channelConfiguration == 0) channels = ga.channels;

    // Backward-compatible signalling after the configuration of the core.
    if (extensionAudioObjectType != AOT_SBR && length_bits != kUnknownLength && bits_to_decode() >= 16 &&
        reader.ReadBits(11) == kSyncExtensionType) {
        extensionAudioObjectType = static_cast<uint8_t>(reader.ReadBits(5));
        if (extensionAudioObjectType == AOT_SBR) {
            sbrPresent = static_cast<uint8_t>(reader.ReadBit());
            if (sbrPresent) {
                uint8_t extension_index = 0;
                samplingFrequency = read_sampling_frequency(reader, extension_index);
            }
            // 12 bits are the 11 of the sync word and the flag after it.
            if (bits_to_decode() >= 12 && reader.ReadBits(11) == kPsSyncExtensionType) {
                psPresent = static_cast<uint8_t>(reader.ReadBit());
            }
        }
    }
    // Tested before the frequency, so that a configuration cut short asks for more data rather
    // than being called invalid.
    if (reader.HasError()) return SetNeedMoreData();
    // A reserved sampling frequency index, or an explicit frequency of 0, describes no stream.
    return samplingFrequency != 0 ? SetValid() : SetInvalid();
}

bool AACAudioSpecificConfig::ParseBytes(ByteSpan data) { return parse_bytes(*this, data); }

}  // namespace trovix::SPL_AAC
