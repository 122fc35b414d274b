// The header of an MPEG audio frame (ISO/IEC 11172-3 2.4.1.3 and 2.4.2.3; ISO/IEC 13818-3 for the lower
// rates, and the MPEG-2.5 extension).
#pragma once

#include "parsers/base/video_header.h"
#include "parsers/mpa/mpa_tables.h"

namespace trovix::SPL_AES {

struct AESHdrFields {
    uint32_t version;  ///< `MpegVersion`.
    uint32_t layer;    ///< `LayerCode`.
    uint32_t mode;     ///< 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
    uint8_t mode_extension;
    uint8_t protection_bit;
    uint8_t padding_bit;
    uint8_t copyright;
    uint8_t original_copy;
    uint8_t emphasis;
    uint8_t bitrate_index;
    uint8_t sampling_frequency;
    uint32_t bitRate;  ///< Bits per second.
    int32_t sampleRate;
    uint32_t frameSize;  ///< Bytes of the frame, header included.
    int64_t duration;    ///< Of the frame, in 100-ns units.
};

/// `Reset` clears the outcome only: a header whose last parse failed keeps the fields of an earlier frame.
class AESHdr : public SPL::HeaderOf<AESHdrFields> {
public:
    static constexpr uint8_t kMonoMode = 3;

    /// Parses the 4-byte header at `data`. Free format is refused, for its frames cannot be cut.
    bool Parse(ByteSpan data);

    /// Either is not valid, or they differ in version, layer, copyright or original_copy.
    bool IsDifferentFormat(const AESHdr& other) const;

    uint32_t GetFrameLength() const { return frameSize; }
};

}  // namespace trovix::SPL_AES
