// The uncompressed audio that the library converts itself.
#include "audio/pcm/pcm_access.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status set_audio_functions_pcm(mpegInInfo& info) { return report_missing_access(info, "PCM audio"); }
Status set_audio_functions_lpcm(mpegInInfo& info) { return report_missing_access(info, "LPCM audio"); }

}  // namespace trovix
