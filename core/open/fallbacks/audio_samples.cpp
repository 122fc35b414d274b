// The sample paths of audio access that this version lacks: SR mode, pass-through, DTS and the audio frame
// at a byte position.
#include "audio/audio_access.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {
namespace {
constexpr const char* kWholeFrames = "Audio in SR mode or passed through";
}  // namespace

Status set_audio_functions_sr(mpegInInfo& info) { return report_missing_access(info, kWholeFrames); }
Status install_dts_pt_reader(mpegInInfo& info) { return report_missing_access(info, "DTS audio"); }
Status seek_audio_byte(mpegInInfo& info, int64_t) {
    return report_missing_access(info, "The audio frame at a byte position");
}

}  // namespace trovix
