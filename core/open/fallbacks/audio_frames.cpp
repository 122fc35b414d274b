// Stepping through coded audio frames.
#include "audio/frames/audio_frames.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status get_next_audio_frame_mp2(mpegInInfo& info, CodedFrame&) {
    return report_missing_access(info, "Audio streams");
}
Status sync_audio_at_byte(mpegInInfo& info, int64_t) { return report_missing_access(info, "Audio streams"); }

}  // namespace trovix
