// The audio steps of the open. This version of the library does not describe audio streams (their first
// header, their range or their index), so a file is opened without its audio: the audio stays listed in the
// stream tables and the record, and the open goes on with the video.
#include "audio/audio_access.h"
#include "core/open/open_file.h"

namespace trovix {
namespace {

/// A file with audio is opened without it, and the host is told once.
void go_on_without_audio(mpegInInfo& info) {
    const Host& host = info.context->host;
    const std::optional<StreamKind> kind = selected_audio_kind(info);
    if (kind == StreamKind::dts && !info.audio_passthrough) {
        host.fail("DTS audio only allowed in passthrough mode");
    } else {
        host.warn(
            "The audio stream is not decoded by this version of the library; the file is opened without it");
    }
    info.audio_present = 0;
}

}  // namespace

bool find_audio_for_open(mpegInInfo& info) {
    if (info.audio_present) go_on_without_audio(info);
    info.current_sample = -1;
    if (!info.audio_present) {
        set_total_samples(info, 0);
        close_audio_readers(info);
    }
    return true;
}

void finish_audio_open(mpegInInfo& info) {
    if (!info.audio_present || !info.context->options.decode_audio) return;
    if (init_audio_decoder(info) != kOk) info.audio_present = 0;
}

void probe_audio(mpegInInfo& info) {
    if (info.audio_present) go_on_without_audio(info);
}

Status reopen_audio(mpegInInfo& info) {
    // No open keeps audio, so there is none to open again.
    go_on_without_audio(info);
    close_audio_readers(info);
    return kOk;
}

}  // namespace trovix
