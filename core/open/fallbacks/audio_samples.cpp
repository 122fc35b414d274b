// The sample paths of audio access that this version lacks: SR mode and pass-through.
#include "audio/audio_access.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {
namespace {
constexpr const char* kWholeFrames = "Audio in SR mode or passed through";
}  // namespace

Status set_audio_functions_sr(mpegInInfo& info) { return report_missing_access(info, kWholeFrames); }

}  // namespace trovix
