// Raw AAC frames in the ADTS form (ISO/IEC 14496-3, 1.A.2), which is how the library reads them.
#pragma once

#include <optional>

#include "modules/demux_core/track.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

constexpr size_t kAdtsHeaderBytes = 7;
constexpr int64_t kAacFrameSamples = 1024;

struct AdtsFormat {
    uint32_t sample_rate = 0;  ///< Of the core, without SBR.
    Bytes frame_template;      ///< See Framing::adts_template; empty for frames that are ADTS already.
};

/// From an AudioSpecificConfig; nothing for one that an ADTS header cannot express.
std::optional<AdtsFormat> adts_format_of_config(ByteSpan config);
/// Nothing unless the bytes begin with an ADTS header.
std::optional<AdtsFormat> adts_format_of_frame(ByteSpan frame);

void append_adts_frame(ByteSpan frame_template, ByteSpan raw_frame, Bytes& output);

}  // namespace trovix::demux
