// What the AVC and HEVC picture searches keep between pictures: the parameter sets, the slice that came last
// and the picture order count. A seek of the video reader forgets the stream position; a full one forgets the
// parameter sets too.
#pragma once

#include <trovix/importer_info.h>

#include <optional>

#include "parsers/h264/order_count.h"
#include "parsers/hevc/pps.h"
#include "parsers/hevc/sps.h"
#include "platform/host/ticks.h"
#include "video/headers/nal_units.h"

namespace trovix {

/// The first field of a pair of AVC field pictures, while its second is looked for.
struct AvcPendingField {
    bool bottom = false;
    uint32_t frame_num = 0;
    uint32_t picture_type = 0;
    bool key = false;
    bool idr = false;
    int64_t order_count = 0;
    int64_t header_pts = kNoTime;
    int64_t picture_position = -1;
    int64_t picture_packet_position = -1;
};

/// An AVC picture as its first slice (of its first field) describes it.
struct AvcPicture {
    uint32_t picture_type = 0;
    bool key = false;
    bool idr = false;
    int64_t order_count = 0;
    int32_t temporal_reference = 0;  ///< From the last I picture, in frames (fields at the field rate).
    uint32_t picture_structure = 0;
    uint32_t top_field_first = 1;
    uint32_t repeat_first_field = 0;
    uint32_t progressive_frame = 1;
    bool field_pic = false;
    int32_t pic_struct = -1;  ///< Of its pic_timing message; -1 none.
};

/// What one unit was.
enum class AvcUnit {
    other,  ///< Not read, or not one the search follows.
    sei,
    sequence,     ///< A sequence parameter set, kept.
    picture_set,  ///< A picture parameter set, kept.
    delimiter,
    slice,        ///< A slice of the picture under way.
    first_field,  ///< The first field of a pair begins.
    picture,      ///< A picture begins, or its second field completes it: described.
};

/// What the units since the last picture said of the next one.
struct NalUnitMarks {
    bool parameter_set = false;  ///< A sequence, picture (or HEVC video) parameter set.
    bool sequence = false;
    bool picture_set = false;
    bool delimiter = false;
    bool sei = false;
    bool any() const { return parameter_set || delimiter || sei; }
};

struct AvcHeaderState {
    NalUnitReader units;
    SPL_H264::H264SpsMap sps;
    SPL_H264::H264PpsMap pps;
    std::optional<uint32_t> current_sps;  ///< Of the last slice.
    std::optional<SPL_H264::H264SliceFields> previous_slice;
    uint8_t previous_nal_ref_idc = 0;
    bool previous_idr = false;
    bool new_picture_pending = false;  ///< A parameter set or delimiter came since the last slice.
    bool delimiters_present = false;   ///< The stream has access unit delimiters.
    NalUnitMarks marks;
    bool recovery_key = false;  ///< A recovery point with recovery_frame_cnt 0 came before the next picture.
    int32_t pic_struct = -1;    ///< Of the last pic_timing message.
    bool umid = false;
    uint32_t sequence_height = 0;  ///< As the last SPS gives it, before any doubling for UMID field pairs.
    int64_t pending_pts = kNoTime;
    /// The time of the last pic_timing message's clock timestamp, which an elementary stream's pictures take.
    int64_t pic_timing_time = kNoTime;
    SPL_H264::AvcOrderCount order_count;
    /// The order count of the last I picture, from which temporal references count.
    int64_t key_order_count = 0;
    std::optional<AvcPendingField> first_field;
};

struct HevcHeaderState {
    NalUnitReader units;
    SPL_HEVC::HEVCSpsMap sps;
    SPL_HEVC::HEVCPpsMap pps;
    bool sps_parsed = false;
    NalUnitMarks marks;
    bool recovery_key = false;
    bool pic_timing_expected = false;
    int32_t pic_struct = 0;
    int64_t pending_pts = kNoTime;
    // The picture order count (ITU-T H.265 8.3.1): of the last picture with TemporalId 0 that may serve as
    // prevTid0Pic.
    bool order_started = false;
    int64_t previous_msb = 0;
    uint32_t previous_lsb = 0;
    int64_t key_order_count = 0;
};

/// The largest side of a picture that any level of ITU-T H.264 (Table A-1: 8 x MaxFS macroblocks squared)
/// or ITU-T H.265 (Table A.8: 8 x MaxLumaPs squared) allows, in luma samples.
constexpr uint64_t kLargestPictureSide = 16888;

/// Forgets the position in the stream after a seek of the video reader, and with `full` the parameter sets.
void reset_h264_parser(AvcHeaderState& state, bool full);
/// One unit that lies in memory (`unit` from its start code on, up to the next), read as the picture search
/// reads the video: the parameter sets go into `state`, and a unit that begins a picture (or completes a
/// field pair) fills `picture`. The instance's description of the stream is left alone.
AvcUnit parse_avc_nal_in_memory(const mpegInInfo& info, AvcHeaderState& state, ByteSpan unit,
                                size_t start_code_length, AvcPicture& picture);
void reset_hevc_parser(HevcHeaderState& state, bool full);

}  // namespace trovix
