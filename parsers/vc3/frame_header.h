// The header of a VC-3 coding unit, which is a frame or a field (SMPTE ST 2019-1 7.2).
#pragma once

#include <array>

#include "parsers/base/frame_stream_detector.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_VC3 {

constexpr uint32_t kMinHeaderSize = 640;
constexpr uint32_t kEndMarkerSize = 4;

enum FrameMode : uint8_t { kFirstField = 2, kSecondField = 3 };

/// SMPTE ST 12-1.
struct VC3TimeCode {
    uint8_t frames;
    uint8_t seconds;
    uint8_t minutes;
    uint8_t hours;
    bool colour_frame;
    bool drop_frame;
    bool field_mark;
    std::array<uint8_t, 8> binary_groups;
};

struct VC3HdrFields {
    uint32_t header_size;
    uint8_t frame_mode;
    bool macroblock_adaptive;
    bool has_crc;
    uint16_t active_lines;  ///< Of one field, in most field-coded streams.
    uint16_t samples_per_line;
    uint16_t coded_lines;
    uint8_t bit_depth_code;
    bool interlaced;
    uint32_t compression_id;
    bool frame_encoded;
    bool is_444;
    uint8_t colour_code;
    bool time_code_present;
    VC3TimeCode time_code;
    uint32_t frame_data_size;  ///< Without the header and the end marker.

    bool IsFieldCoded() const { return frame_mode >= kFirstField; }
};

class VC3Hdr : public SPL::HeaderOf<VC3HdrFields> {
public:
    bool Parse(ByteSpan data);

    void Reset() override { Restart(); }
};

class VC3Parser : public SPL::BaseParserSimple {
public:
    VC3Parser();

    bool IsSync(ByteSpan bytes) const override;
};

class VC3StreamDescriptor : public SPL::FrameStreamDetector<VC3Hdr> {
public:
    /// A second coding unit must have the compression id of the first.
    bool Detect(ByteSpan data, bool require_second_frame = false);
};

}  // namespace trovix::SPL_VC3
