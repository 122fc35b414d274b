// The sample paths of audio access.
#include "audio/audio_access.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {
namespace {
constexpr const char* kAudio = "Audio streams";
}  // namespace

Status set_audio_functions_decoder(mpegInInfo& info) { return report_missing_access(info, kAudio); }
Status set_audio_functions_sr(mpegInInfo& info) { return report_missing_access(info, kAudio); }
Status install_dts_pt_reader(mpegInInfo& info) { return report_missing_access(info, kAudio); }
int32_t SeekSamples(mpegInInfo& info, uint8_t*, int64_t, int32_t) {
    report_missing_access(info, kAudio);
    return kSamplesFailed;
}

}  // namespace trovix
