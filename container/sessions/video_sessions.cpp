// The video decoder sessions: which codec a stream instance has, the module that decodes it, and the session
// that drives its decoder object (through its bufstream, or, for DV, Motion JPEG and JPEG 2000, a coded frame
// at a time).
#include <trovix/module/video_decoder.h>

#include "components/module_kinds.h"
#include "container/sessions/video_session_internal.h"
#include "video/detection/detect_video_stream.h"

namespace trovix {
namespace {

// The stream type alone does not decide the codec: a STREAM_AVC item with a view_count of 2 or
// more goes to the MVC decoder, with 1 to the AVC one. A type without a case of its own becomes
// MPEG-2, so a new type that needs another decoder must be listed here.
Codec codec_of(const stream_instance& stream) {
    switch (stream.item->format.stream_type) {
        case STREAM_AVC: return stream.item->view_count >= 2 ? Codec::mvc : Codec::avc;
        case STREAM_MVC: return Codec::mvc;
        case STREAM_HEVC: return Codec::hevc;
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263: return Codec::mpeg4;
        case STREAM_VC1: return Codec::vc1;
        case STREAM_VC3: return Codec::vc3;
        case STREAM_PRORES: return Codec::prores;
        case STREAM_DV: return Codec::dv;
        case STREAM_J2K: return Codec::j2k;
        case STREAM_MJPEG: return Codec::mjpeg;
        default: return Codec::mpeg2;
    }
}

// Fills session.dv for DV and session.module for the other codecs; the open that follows relies on
// the one filled.
uint32_t load_decoder_module(trovixContext& context, stream_instance& stream, Codec codec) {
    using namespace module_kinds;
    const LoadRequest request{context.paths};  // silent: the session reports its own failure
    DecoderSession& session = stream.session;
    switch (codec) {
        case Codec::avc:
            session.module = load_first_module<create_decoder_fn>(avc_vdec_editions, request);
            break;
        case Codec::mvc:
            session.module = load_first_module<create_decoder_fn>(mvc_vdec_editions, request);
            break;
        case Codec::hevc:
            session.module = load_first_module<create_decoder_fn>(hevc_vdec_editions, request);
            break;
        case Codec::mpeg2: session.module = load_module<create_decoder_fn>(mp2v_vdec, request); break;
        case Codec::mpeg4: session.module = load_module<create_decoder_fn>(mp4v_vdec, request); break;
        case Codec::vc1: session.module = load_module<create_decoder_fn>(vc1_vdec, request); break;
        case Codec::vc3: session.module = load_module<create_decoder_fn>(vc3_vdec, request); break;
        case Codec::prores: session.module = load_module<create_decoder_fn>(prores_vdec, request); break;
        case Codec::j2k: session.module = load_module<create_decoder_fn>(j2k_vdec, request); break;
        case Codec::mjpeg: session.module = load_module<create_decoder_fn>(mjpg_vdec, request); break;
        case Codec::dv: {
            const uint32_t rate = dv_data_rate(stream.item->merged.video.profile);
            // A rate of 25 gives last = 2, so entries 0, 1 and 2 are tried in turn; 50 gives
            // entries 0 and 1; 100 gives entry 0 alone. The loop stops at the first module that
            // loads.
            const size_t last = rate <= 25 ? 2 : rate <= 50 ? 1 : 0;
            for (size_t i = 0; i <= last && !session.dv; ++i) {
                session.dv = load_module<dv_dec_struct>(dv_vdec_by_rate[i], request);
            }
            break;
        }
    }
    // The test has to look at the handle that the switch filled: for DV session.module is not
    // touched here.
    const bool loaded =
        codec == Codec::dv ? static_cast<bool>(session.dv) : static_cast<bool>(session.module);
    if (loaded) return TVX_OK;
    return context.fail(TVX_FAILED,
                        codec == Codec::mpeg4 ? "Unable to create decoder" : "Unable to load decoder");
}

using DecoderHook = int32_t (*)(void* user, void* decoder, uint32_t first);

}  // namespace

/// The host's hook on the decoder: true when it refuses.
bool hook_refuses(stream_instance& stream, uint32_t first) {
    // Without a hook nothing is refused. The setting is cast to DecoderHook, so the host's
    // function must have exactly that signature.
    auto* hook = reinterpret_cast<DecoderHook>(stream.settings.decoder_hook);
    return hook && hook(stream.settings.decoder_hook_user, stream.session.decoder.get(), first) != 0;
}

// Needs session.module loaded already. DV does not fit here, since its module is kept in
// session.dv.
bufstream* create_decoder(trovixContext& context, stream_instance& stream, Codec codec) {
    const callback_record* callbacks = context.host.callbacks();
    const DecoderModule& module = stream.session.module;
    switch (codec) {
        case Codec::prores: return create_prores_decoder(module, callbacks);
        case Codec::mvc: return module.entries(nullptr, 0, nullptr);
        case Codec::mpeg4: return module.entries(callbacks, 1, nullptr);
        default: return module.entries(callbacks, 0, nullptr);
    }
}

// The module is loaded before any open function runs, and a failed load ends the call with nothing
// opened.
uint32_t open_video_session(trovixContext& context, stream_instance& stream) {
    const Codec codec = codec_of(stream);
    if (const uint32_t loaded = load_decoder_module(context, stream, codec)) return loaded;
    DecoderSession& session = stream.session;
    // These three take whole coded frames and leave before the table, so none of the bufstream
    // callbacks below are set for them.
    switch (codec) {
        case Codec::dv:
        case Codec::mjpeg:
        case Codec::j2k: return open_frame_session(context, stream, codec);
        default: break;
    }
    // The first row of the codec wins. The callbacks and flags are set before row.open, so they
    // are in place for whatever the open does.
    for (const BufstreamSession& row : kBufstreamSessions) {
        if (row.codec != codec) continue;
        session.video_config = row.configure;
        // MVC takes its picture and frame-info functions from here, whatever its row names.
        session.video_frame = codec == Codec::mvc ? next_mvc_picture : row.next;
        session.video_info = codec == Codec::mvc ? get_mvc_frame_info : get_video_frame_info;
        // A decoded seek reads this flag to decide whether the decoder's input may stop at the
        // target picture.
        session.ends_input_at_target = codec == Codec::avc || codec == Codec::hevc;
        // A true value left from an earlier session would make the next fetch seek again before it
        // decodes.
        session.input_ended = false;
        return row.open(context, stream);
    }
    // Reached when no row has the codec, not when the stream type is unlisted: codec_of has
    // already turned that into MPEG-2.
    return context.fail(TVX_FAILED, "Unknown stream type");
}

}  // namespace trovix
