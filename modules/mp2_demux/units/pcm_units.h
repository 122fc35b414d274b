// The uncompressed audio of DVDs, Blu-ray discs and SMPTE 302M, one PES payload a unit.
#pragma once

#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

/// What the audio header in front of a payload says.
struct PcmFormat {
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint16_t bits = 0;           ///< Per sample, as coded.
    uint32_t group_bytes = 0;    ///< Of the smallest run of whole samples of every channel.
    uint32_t group_samples = 0;  ///< Per channel in such a run.
    bool big_endian = true;
};

/// `header` is the private header that the packet reader took off the payload. Nothing when it is not one.
std::optional<PcmFormat> read_pcm_format(Codec codec, ByteSpan header);
/// The same from the audio header that a unit begins with.
std::optional<PcmFormat> read_pcm_audio_header(Codec codec, ByteSpan audio_header);

/// The audio header of a unit: the last three bytes of DVD LPCM's private header, the whole of the others.
ByteSpan pcm_audio_header(Codec codec, ByteSpan header);

/// Null for a coding that is not PCM.
std::unique_ptr<UnitFramer> make_pcm_framer(Codec codec, bool is_elementary);

}  // namespace trovix::mp2
