// SR mode, which reads whole groups of pictures ahead on a thread: what it answers until this version has
// it. An open in SR mode fails when its GOP reader is made.
#include "core/instance/context.h"
#include "video/gop/gop_reader.h"
#include "video/pending/pending_codecs.h"
#include "video/video_state.h"

namespace trovix {

Status read_gop(mpegInInfo& info, int, int64_t, bool, int32_t, bool) {
    return not_supported_yet(info, "Reading whole groups of pictures (SR mode)");
}
Status switch_to_next_gop(mpegInInfo& info, int) {
    return not_supported_yet(info, "Reading whole groups of pictures (SR mode)");
}
void clear_gop_record(gop_record& record) { record = gop_record{}; }
void move_gop_record(mpegInInfo& info, int from_slot) {
    GopReader& gop = video_of(info).gop;
    gop.gop_slots[1 - from_slot] = gop.gop_slots[from_slot];
}
bool take_gop_from_fifo(mpegInInfo&) { return false; }
void forget_read_gops(mpegInInfo&) {}
Status create_gop_reader(mpegInInfo& info) {
    return not_supported_yet(info, "Reading whole groups of pictures (SR mode)");
}
void destroy_gop_reader(mpegInInfo&) {}
void wait_for_read_ahead(mpegInInfo&) {}
void select_video_functions_sr(mpegInInfo&) {}
void select_video_functions_avc_sr_raw(mpegInInfo&) {}
Status build_video_index_sr(mpegInInfo& info) {
    return not_supported_yet(info, "Indexing whole groups of pictures (SR mode)");
}

}  // namespace trovix
