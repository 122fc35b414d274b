// The start of a ProRes frame (SMPTE RDD 36 5.1).
#pragma once

#include <array>

#include "parsers/base/stream_detector.h"
#include "parsers/base/video_header.h"

namespace trovix::SPL_ProRes {

constexpr uint32_t kFrameIdentifier = 0x69637066;  // "icpf"

enum InterlaceMode : uint8_t { kProgressive, kTopFieldFirst, kBottomFieldFirst };

struct ProResAtomFields {
    uint32_t frame_size;
    uint32_t type;
};

class ProResFrameContainerAtom : public SPL::HeaderOf<ProResAtomFields> {
public:
    bool Parse(SPL::BitstreamReader& reader);

    void Reset() override { Restart(); }
};

struct ProResFrameFields {
    uint16_t header_size;
    uint16_t version;
    uint32_t creator_id;
    uint16_t width;
    uint16_t height;
    uint8_t chroma_format;
    uint8_t interlace_mode;
    uint8_t aspect_ratio_information;
    uint8_t frame_rate_code;
    uint8_t colour_primaries;
    uint8_t transfer_characteristic;
    uint8_t matrix_coefficients;
    uint8_t source_format;
    uint8_t alpha_channel_type;
    bool load_luma_quantization_matrix;
    bool load_chroma_quantization_matrix;
    std::array<uint8_t, 64> luma_quantization_matrix;
    std::array<uint8_t, 64> chroma_quantization_matrix;
};

/// Follows the container atom.
class ProResFrameHeader : public SPL::HeaderOf<ProResFrameFields> {
public:
    static constexpr size_t kFixedFieldsSize = 20;

    bool Parse(SPL::BitstreamReader& reader);
    /// Reads up to the matrices, and needs no more than that.
    bool ParseFixedFields(SPL::BitstreamReader& reader);

    void Reset() override { Restart(); }

    bool IsProgressive() const { return interlace_mode == kProgressive; }
};

class ProResStreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// Whether `data` begins with a frame. The result is all there is: the detected flag stays clear.
    bool Detect(ByteSpan data);

    void Reset() override;

    ProResFrameContainerAtom atom;
    ProResFrameHeader header;
    const uint8_t* header_end = nullptr;  ///< Behind the last field read.
};

}  // namespace trovix::SPL_ProRes
