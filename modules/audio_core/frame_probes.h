// Where the frames of each self-framed format begin, and what their headers say.
#pragma once

#include "modules/audio_core/frame_splitters.h"

namespace trovix::adec {

/// MPEG-1, MPEG-2 and MPEG-2.5 audio of every layer; free format, whose frames cannot be cut, is not found.
std::unique_ptr<FrameProbe> make_mpeg_audio_probe();
/// AAC in ADTS frames.
std::unique_ptr<FrameProbe> make_adts_probe();
/// AAC in LOAS frames: the configuration of the LATM multiplex is kept from the frame that carries it.
std::unique_ptr<FrameProbe> make_loas_probe();
/// AC-3 and E-AC-3 syncframes in either byte order; dependent substreams continue the unit before them.
std::unique_ptr<FrameProbe> make_ac3_probe();
/// AMR frames of the storage format (RFC 4867 5.3), narrow- or wide-band as `wideband` says when asked.
std::unique_ptr<FrameProbe> make_amr_probe(const bool& wideband);

/// Whether an E-AC-3 syncframe (bsid above 10) begins `frame`.
bool is_eac3_frame(ByteSpan frame);
/// Whether `frame` begins with the sync bytes of AC-3 in swapped byte order (77 0B).
bool is_byte_swapped_ac3(ByteSpan frame);

}  // namespace trovix::adec
