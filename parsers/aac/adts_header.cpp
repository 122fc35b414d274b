/*
 * Reads an ADTS header and derives the channels, the duration and the header's size from its
 * fields. Parse takes the fixed 7 bytes first and, when asked for the whole frame, walks the first
 * raw data block for what the header cannot tell. Too few bytes ask for more data, while fields
 * that cannot be right make the header invalid. MergeFollowing later adds what the next frame
 * showed.
 */
#include "parsers/aac/adts_header.h"

#include "parsers/aac/tables.h"

namespace trovix::SPL_AAC {
namespace {

constexpr uint32_t kSyncWord = 0xFFF;
constexpr uint8_t kChannelConfiguration8 = 7;

}  // namespace

bool AACHdr::IsSyncWord(ByteSpan bytes) {
    // The size is tested first, so a single byte is no sync. FF F1 is read as 0xFFF1, and the
    // shift by 4 leaves 0xFFF.
    return bytes.size() >= 2 && big_endian<2>(bytes) >> 4 == kSyncWord;
}

bool AACHdr::Parse(ByteSpan data, bool fullFrame) {
    Reset();
    if (data.size() < kAdtsHeaderSize) return SetNeedMoreData();
    if (!IsSyncWord(data)) return SetInvalid();
    // The fields that ParseFields reads add up to 56 bits, just these 7 bytes.
    SPL::BitstreamReader reader(data.first(kAdtsHeaderSize));
    if (!ParseFields(reader)) return SetInvalid();

    uint8_t pce_channels = 0;
    if (fullFrame) {
        if (data.size() < aac_frame_length) return SetNeedMoreData();
        // The walk sees the frame and no more, from the first raw data block on.
        SPL::BitstreamReader frame(data.first(aac_frame_length));
        frame.SkipBits(uint64_t{HeaderBytes()} * 8);
        if (!raw.Parse(frame, profile, sampling_frequency_index)) return SetInvalid();
        sbr_present = raw.sbr_present;
        ps_present = raw.ps_present;
        if (raw.pce.IsValid()) pce_channels = raw.pce.GetChannelCount();
    }

    // Configuration 0 leaves the channels at 0 unless the walk found a program config element; the
    // size check below is then skipped.
    channels = channel_configuration == 0                        ? pce_channels
               : channel_configuration == kChannelConfiguration8 ? 8
                                                                 : channel_configuration;
    if (channels != 0 && aac_frame_length > uint32_t{channels} * kMaxBytesPerChannel) return SetInvalid();
    constexpr int64_t kBlockTicks = int64_t{kSamplesPerRawDataBlock} * SPL::kDurationUnitsPerSecond;
    // At 48000 Hz a block lasts 10240000000 / 48000 = 213333 units. ParseFields has already
    // refused a rate of 0, which would divide by zero here.
    duration = kBlockTicks / sample_rate * (number_of_raw_data_blocks_in_frame + 1);
    return SetValid();
}

bool AACHdr::ParseFields(SPL::BitstreamReader& reader) {
    const auto u8 = [&](uint32_t count) { return static_cast<uint8_t>(reader.ReadBits(count)); };
    reader.SkipBits(12);  // syncword
    ID = reader.ReadBit();
    layer = u8(2);
    if (layer != 0) return false;
    protection_absent = u8(1);
    profile = reader.ReadBits(2);
    sampling_frequency_index = u8(4);
    sample_rate = GetSamplingFrequency(sampling_frequency_index);
    if (sample_rate == 0) return false;
    private_bit = u8(1);
    channel_configuration = u8(3);
    original_copy = u8(1);
    home = u8(1);
    copyright_identification_bit = u8(1);
    copyright_identification_start = u8(1);
    aac_frame_length = static_cast<uint16_t>(reader.ReadBits(13));
    adts_buffer_fullness = static_cast<uint16_t>(reader.ReadBits(11));
    number_of_raw_data_blocks_in_frame = u8(2);
    // A frame holds at least its header.
    return aac_frame_length >= HeaderBytes();
}

uint32_t AACHdr::HeaderBytes() const {
    if (protection_absent) return kAdtsHeaderSize;
    // With protection, one block gives 7 + 2 = 9 bytes and three blocks give 7 + 6 = 13.
    return kAdtsHeaderSize + kAdtsCrcSize * (number_of_raw_data_blocks_in_frame + 1);
}

bool AACHdr::IsDifferent(const AACHdr& other) const {
    return !IsValid() || !other.IsValid() || sample_rate != other.sample_rate || channels != other.channels;
}

void AACHdr::MergeFollowing(const AACHdr& next) {
    if (next.sbr_present) sbr_present = 1;
    if (next.ps_present) ps_present = 1;
    if (reservoirAdjustedLength == 0) {
        // The casts wrap modulo 65536, so a falling fullness works too: from 100 to 90, with 2
        // channels and a frame of 400 bytes, the result is 400 - 80 = 320.
        const auto fullness_change = static_cast<uint16_t>(next.adts_buffer_fullness - adts_buffer_fullness);
        reservoirAdjustedLength = static_cast<uint16_t>(fullness_change * channels * 4 + aac_frame_length);
    }
}

}  // namespace trovix::SPL_AAC
