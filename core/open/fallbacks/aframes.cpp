// The audio frame fifo of SR mode and pass-through.
#include "audio/samples/aframe.h"
#include "core/open/fallbacks/missing_access.h"

namespace trovix {

Status create_aframe_fifo(mpegInInfo& info) { return report_missing_access(info, "Audio streams"); }
void free_aframe_fifo(mpegInInfo&) {}

}  // namespace trovix
