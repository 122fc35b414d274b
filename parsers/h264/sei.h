// SEI NAL units (ITU-T H.264 Annex D).
#pragma once

#include "parsers/h264/sei_message.h"
#include "parsers/h264/sps.h"

namespace trovix::SPL_H264 {

struct H264ClockTimestamp {
    bool clock_timestamp_flag;
    uint8_t ct_type;
    bool nuit_field_based_flag;
    uint8_t counting_type;
    bool full_timestamp_flag;
    bool discontinuity_flag;
    bool cnt_dropped_flag;
    uint8_t n_frames;
    bool seconds_flag;
    uint8_t seconds_value;
    bool minutes_flag;
    uint8_t minutes_value;
    bool hours_flag;
    uint8_t hours_value;
    uint32_t time_offset;  ///< The bits as read.
};

/// Table D-1.
enum PicStruct : int32_t {
    kNoPicStruct = -1,
    kPicStructFrame,
    kPicStructTopField,
    kPicStructBottomField,
    kPicStructTopBottom,
    kPicStructBottomTop,
    kPicStructTopBottomTop,
    kPicStructBottomTopBottom,
    kPicStructFrameDoubling,
    kPicStructFrameTripling,
};

/// NumClockTS of Table D-1; 0 for a reserved pic_struct.
uint32_t num_clock_ts(int32_t pic_struct);

struct H264PicTiming {
    bool present;
    uint32_t cpb_removal_delay;
    uint32_t dpb_output_delay;
    int32_t pic_struct = kNoPicStruct;
    uint32_t NumClockTS;
    float display_factor;  ///< How long the picture is shown, against one without repetition.
    std::array<H264ClockTimestamp, 3> clock_timestamps;
};

struct H264InitialCpbRemoval {
    uint32_t initial_cpb_removal_delay;
    uint32_t initial_cpb_removal_delay_offset;
};

struct H264BufferingPeriod {
    bool present;
    uint32_t seq_parameter_set_id;
    std::vector<H264InitialCpbRemoval> nal;
    std::vector<H264InitialCpbRemoval> vcl;
};

struct H264RecoveryPoint {
    bool present;
    uint32_t recovery_frame_cnt;
    bool exact_match_flag;
    bool broken_link_flag;
    uint8_t changing_slice_group_idc;
};

/// The user data tagged "UMID" that intra-only camera formats carry: seven packs of five bytes.
struct H264UmidRecord {
    bool present;
    std::array<uint8_t, 35> payload;

    /// Whether the third pack is the video source pack.
    bool HasSourcePack() const { return present && payload[10] == 0x60; }
    /// Whether each picture is one field of a frame twice as high.
    bool DoublesHeight() const { return present && payload[13] >> 5 == 0b110; }
};

struct H264SeiFields {
    H264PicTiming pic_timing;
    H264BufferingPeriod buffering_period;
    H264RecoveryPoint recovery_point;
    H264UmidRecord umid;
    /// In the order met; a message that could not be read for want of an SPS is left out.
    std::vector<uint32_t> payload_types;
};

class H264HdrSEI : public SPL::HeaderOf<H264SeiFields, H264NalUnit> {
public:
    /// True when the messages were walked to their end; those read before a failure stay. A strict parse ends
    /// at an empty message, and (true, but not valid) at a type above 39; it reads pic_timing only when the
    /// SPS has timing information. `sps` need not be valid.
    bool Parse(ByteSpan data, const H264HdrSeqParSet& sps,
               SPL::Strictness strictness = SPL::Strictness::kStrict);

    void Reset() override { Restart(); }

    bool HasPayloadType(uint32_t type) const;

private:
    /// Returns whether the message is one to record.
    bool ParseMessage(uint32_t type, SPL::BitstreamReader reader, const H264HdrSeqParSet& sps, bool strict);
    bool ParsePicTiming(SPL::BitstreamReader& reader, const H264SpsFields& sps);
    void ParseBufferingPeriod(SPL::BitstreamReader& reader, const H264SpsFields& sps);
    void ParseRecoveryPoint(SPL::BitstreamReader& reader);
    void ParseUserDataUnregistered(SPL::BitstreamReader& reader);
};

}  // namespace trovix::SPL_H264
