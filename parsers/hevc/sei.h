// Prefix and suffix SEI NAL units (ITU-T H.265 Annex D).
#pragma once

#include "parsers/h264/sei_message.h"
#include "parsers/hevc/sps.h"

namespace trovix::SPL_HEVC {

struct HEVCInitialCpbRemoval {
    uint32_t initial_cpb_removal_delay;
    uint32_t initial_cpb_removal_offset;
    uint32_t initial_alt_cpb_removal_delay;
    uint32_t initial_alt_cpb_removal_offset;
};

struct HEVCBufferingPeriod {
    uint32_t bp_seq_parameter_set_id;
    bool irap_cpb_params_present_flag;
    uint32_t cpb_delay_offset;
    uint32_t dpb_delay_offset;
    bool concatenation_flag;
    uint32_t au_cpb_removal_delay_delta_minus1;
    std::vector<HEVCInitialCpbRemoval> nal;
    std::vector<HEVCInitialCpbRemoval> vcl;
};

struct HEVCPicTiming {
    uint8_t pic_struct;
    uint8_t source_scan_type;
    bool duplicate_flag;
    uint32_t au_cpb_removal_delay_minus1;
    uint32_t pic_dpb_output_delay;
    uint32_t pic_dpb_output_du_delay;
    uint32_t num_decoding_units_minus1;
    bool du_common_cpb_removal_delay_flag;
    uint32_t du_common_cpb_removal_delay_increment_minus1;
    std::vector<uint32_t> num_nalus_in_du_minus1;
    std::vector<uint32_t> du_cpb_removal_delay_increment_minus1;

    /// Whether the picture is a single field, paired with another or not (Table D.2).
    bool IsField() const {
        return pic_struct == 1 || pic_struct == 2 || (pic_struct >= 9 && pic_struct <= 12);
    }
};

struct HEVCRecoveryPoint {
    int32_t recovery_poc_cnt;
    bool exact_match_flag;
    bool broken_link_flag;
};

class THEVCHdrSEI : public THEVCHdrNU {
public:
    /// The messages read before a failure stay. pic_timing is read with the SPS of the last buffering period
    /// that this object met, or else SPS 0.
    bool ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map);
    /// The same for a caller that knows which SPS is active.
    bool ParseBuffer(ByteSpan data, const HEVCSpsMap& sps_map, uint32_t active_sps_id);

    void Reset() override;

    bool HasPayloadType(uint32_t type) const;

    /// In the order met; a message that could not be read for want of an SPS is left out.
    std::vector<uint32_t> payload_types;
    uint64_t last_payload_size = 0;
    /// Each is the last message of its type that this object met, in whichever unit.
    HEVCBufferingPeriod buffering_period{};
    HEVCPicTiming pic_timing{};
    HEVCRecoveryPoint recovery_point{};

private:
    // These return whether the message could be read.
    bool ParseMessage(uint32_t type, SPL::BitstreamReader reader, const HEVCSpsMap& sps_map);
    bool ParseBufferingPeriod(SPL::BitstreamReader& reader, const HEVCSpsMap& sps_map);
    bool ParsePicTiming(SPL::BitstreamReader& reader, const THEVCHdrSPS& sps);

    uint32_t active_sps_id_ = 0;
};

}  // namespace trovix::SPL_HEVC
