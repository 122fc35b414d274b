// The header of an ADTS frame: adts_fixed_header() and adts_variable_header() of ISO/IEC 14496-3, 1.A.2.2
// (and ISO/IEC 13818-7).
#pragma once

#include "parsers/aac/raw_data_block.h"

namespace trovix::SPL_AAC {

constexpr uint32_t kAdtsHeaderSize = 7;
constexpr uint32_t kAdtsCrcSize = 2;
/// 6144 bits a channel, the most that one raw data block may take.
constexpr uint32_t kMaxBytesPerChannel = 768;
constexpr uint32_t kSamplesPerRawDataBlock = 1024;

class AACHdr : public SPL::BaseHeaderSimple {
public:
    /// The header at the start of `data`. With `fullFrame` the whole frame must be there, and its first raw
    /// data block is walked for the channels of a program config element and for SBR and parametric stereo.
    bool Parse(ByteSpan data, bool fullFrame = false);

    /// Whether either is not valid, or they differ in sample rate or channels.
    bool IsDifferent(const AACHdr& other) const;
    uint32_t GetFrameLength() const { return aac_frame_length; }
    /// Folds in what the frame after this one showed: SBR, parametric stereo, and once the frame length with
    /// the change of the bit reservoir.
    void MergeFollowing(const AACHdr& next);

    /// The 12 bits 0xFFF at `bytes`, which hold at least 2.
    static bool IsSyncWord(ByteSpan bytes);

    uint32_t ID = 0;  ///< 1 MPEG-2, 0 MPEG-4.
    uint8_t layer = 0;
    uint8_t protection_absent = 0;
    uint32_t profile = 0;  ///< The audio object type less 1.
    uint8_t sampling_frequency_index = 0;
    uint8_t private_bit = 0;
    uint8_t channel_configuration = 0;
    uint8_t original_copy = 0;
    uint8_t home = 0;
    uint8_t copyright_identification_bit = 0;
    uint8_t copyright_identification_start = 0;
    uint16_t aac_frame_length = 0;  ///< Of the whole frame, header included.
    uint16_t reservoirAdjustedLength = 0;
    uint16_t adts_buffer_fullness = 0;
    uint8_t number_of_raw_data_blocks_in_frame = 0;
    uint32_t sample_rate = 0;
    uint8_t channels = 0;
    int64_t duration = 0;  ///< Of the frame, in units of 100 ns.
    uint8_t sbr_present = 0;
    uint8_t ps_present = 0;
    AACRaw raw;

private:
    bool ParseFields(SPL::BitstreamReader& reader);
    /// The header's size: with protection, the CRC and the positions of the further raw data blocks follow.
    uint32_t HeaderBytes() const;
};

}  // namespace trovix::SPL_AAC
