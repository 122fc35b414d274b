// The audio steps of the open: the first header, the range, the decoder and the position on sample 0.
#include <algorithm>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "importer/open/open_file.h"

namespace trovix {
namespace {

/// Bytes of the audio frame buffer per sample of a frame: room for every channel at the widest sample.
constexpr size_t kAudioFrameBufferBytesPerSample = 128;

/// A file whose audio cannot be read is opened without it; the reason has been told.
void go_on_without_audio(mpegInInfo& info) {
    info.audio_present = 0;
    set_total_samples(info, 0);
    close_audio_readers(info);
}

/// DTS is only ever passed through.
bool refuse_decoded_dts(mpegInInfo& info) {
    if (selected_audio_kind(info) != StreamKind::dts || info.audio_passthrough) return false;
    info.context->host.fail("DTS audio only allowed in passthrough mode");
    return true;
}

/// The name of the audio whose samples the library makes itself, or that comes in container blocks without
/// frames of its own: there are no coded frames to hand out. Null for the others.
const char* unframed_audio_name(uint32_t audio_type) {
    switch (audio_type) {
        case AUDIO_LPCM:
        case AUDIO_TWOS_PCM:
        case AUDIO_QUICKTIME_PCM:
        case AUDIO_AIFF_PCM: return "PCM";
        case AUDIO_AES3_302M: return "SMPTE 302M";
        case AUDIO_AES3_331M:
        case AUDIO_AES3_382M: return "AES3";
        case AUDIO_HDMV_LPCM: return "HDMV LPCM";
        case AUDIO_ALAW: return "A-law";
        case AUDIO_MULAW: return "mu-law";
        case AUDIO_MS_ADPCM: return "Microsoft ADPCM";
        case AUDIO_IMA_ADPCM: return "IMA ADPCM";
        case AUDIO_WMA: return "WMA";
        default: return nullptr;
    }
}

}  // namespace

bool refuse_unframed_pass_through(mpegInInfo& info) {
    const char* name = info.audio_passthrough ? unframed_audio_name(info.audio_type) : nullptr;
    if (!name) return false;
    info.context->host.fail("%s audio cannot be passed through, only decoded", name);
    info.audio_type = AUDIO_NONE;
    return true;
}

namespace {

Status describe_audio(mpegInInfo& info) {
    if (refuse_decoded_dts(info) || !make_audio_state(info)) return kFailed;
    const Status described = init_audio_stream(info);
    if (described == kOk && refuse_unframed_pass_through(info)) return kFailed;
    return described;
}

}  // namespace

bool find_audio_for_open(mpegInInfo& info) {
    info.current_sample = -1;
    if (info.audio_present && describe_audio(info) != kOk) info.audio_present = 0;
    if (info.audio_present) {
        if (find_audio_samples(info) != kOk) {
            // Scan mode goes on to index mode, or says why it does not; an index that cannot be built leaves
            // the file without its audio.
            if (info.context->options.index_mode) info.audio_present = 0;
            set_total_samples(info, 0);
        }
        if (info.context->abort_flag) return false;
    }
    if (!info.audio_present || info.audio_type == AUDIO_NONE) go_on_without_audio(info);
    return true;
}

void finish_audio_open(mpegInInfo& info) {
    if (!info.audio_present || !info.context->options.decode_audio) return;
    // A file without a known end has no total, and is read to the end of its data.
    if (init_audio_decoder(info) != kOk || (info.total_samples <= 0 && !info.open_ended)) {
        go_on_without_audio(info);
        return;
    }
    // The frame buffer is made here, so that a lack of memory shows at the open and not at the first request.
    const size_t frame_bytes = size_t(std::max(info.samples_per_frame, 1)) * kAudioFrameBufferBytesPerSample;
    if (audio_of(info).sample_buffer.prepare(info.context->host, frame_bytes).empty()) {
        go_on_without_audio(info);
        return;
    }
    // The first request reads from sample 0.
    if (SeekSamples(info, nullptr, 0, 0) < 0) go_on_without_audio(info);
}

Status probe_audio(mpegInInfo& info) {
    if (!info.audio_present || describe_audio(info) == kOk) return kOk;
    info.audio_present = 0;
    return kFailed;
}

Status reopen_audio(mpegInInfo& info) {
    // What the last open found of the audio is kept with its state; only the decoder is made again.
    if (!info.context->audio || info.audio_type == AUDIO_NONE) {
        go_on_without_audio(info);
        return kOk;
    }
    // A re-open must find the samples of the last open: without them it fails, and the file is opened anew.
    if (info.total_samples <= 0 && !info.open_ended) return kFailed;
    set_audio_frame_functions(info);
    restore_first_header_fields(info);
    info.current_sample = -1;
    finish_audio_open(info);
    return kOk;
}

}  // namespace trovix
