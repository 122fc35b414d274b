/*
 * Decodes the four bytes of an MPEG audio frame header and derives rates, frame size and duration
 * from the shared tables. Reserved codes are refused as soon as they are read, and the derived
 * values are computed last, each from those before it.
 */
#include "parsers/mpa/aes_header.h"

namespace trovix::SPL_AES {
namespace {

constexpr size_t kHeaderSize = 4;

uint8_t read8(SPL::BitstreamReader& reader, uint32_t count) {
    return static_cast<uint8_t>(reader.ReadBits(count));
}

}  // namespace

bool AESHdr::Parse(ByteSpan data) {
    BaseHeaderSimple::Reset();
    if (data.size() < kHeaderSize) return SetNeedMoreData();
    if (data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return SetInvalid();

    SPL::BitstreamReader reader(data.first(kHeaderSize));
    reader.SkipBits(11);  // syncword
    version = reader.ReadBits(2);
    layer = reader.ReadBits(2);
    protection_bit = read8(reader, 1);
    if (version == kReservedVersion || layer == kReservedLayer) return SetInvalid();

    bitrate_index = read8(reader, 4);
    sampling_frequency = read8(reader, 2);
    if (sampling_frequency == kReservedSamplingFrequency) return SetInvalid();
    padding_bit = read8(reader, 1);
    reader.SkipBits(1);  // private_bit
    mode = reader.ReadBits(2);
    mode_extension = read8(reader, 2);
    copyright = read8(reader, 1);
    original_copy = read8(reader, 1);
    emphasis = read8(reader, 2);

    sampleRate = static_cast<int32_t>(sample_rate_of(version, sampling_frequency));
    bitRate = 1000 * bit_rate_kbps_of(version, layer, bitrate_index);
    // For MPEG-1 Layer III at 128 kbit/s and 44100 Hz this gives 144 * 128000 / 44100 = 417 bytes,
    // or 418 with padding.
    frameSize = frame_bytes_of(version, layer, bitRate, static_cast<uint32_t>(sampleRate), padding_bit != 0);
    // Free format and the forbidden index both give a bit rate of 0 and end here. The check must
    // also stay ahead of the division by sampleRate.
    if (bitRate == 0 || sampleRate == 0 || frameSize == 0) return SetInvalid();

    duration = int64_t{samples_per_frame_of(version, layer)} * SPL::kDurationUnitsPerSecond / sampleRate;
    return SetValid();
}

bool AESHdr::IsDifferentFormat(const AESHdr& other) const {
    return !IsValid() || !other.IsValid() || version != other.version || layer != other.layer ||
           copyright != other.copyright || original_copy != other.original_copy;
}

}  // namespace trovix::SPL_AES
