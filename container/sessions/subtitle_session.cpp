// The decoder session of a subtitle stream instance: the subtitle shown at a time, drawn into the host's
// frame.
#include <trovix/module/subpicture_decoder.h>

#include "components/module_kinds.h"
#include "container/sessions/decoder_session.h"
#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

/// Subtitle units fed in one request without the decoder's reach moving on before the request fails.
constexpr int kStalledUnits = 64;

int64_t decoder_reach(bufstream& decoder) {
    int64_t reach = 0;
    if (exchange_record(decoder, SUBPICTURE_GET_REACH, reach) != 0) return 0;
    return reach;
}

uint32_t reset_subtitles(trovixContext&, stream_instance& stream, const tvx_seek_settings_t& seek) {
    DecoderSession& session = stream.session;
    session.mode_word = seek.decode_mode;
    session.aux_value = seek.pass_through;
    send_code(*session.decoder, DECODER_RESTART);
    send_code(*session.decoder, DECODER_SET_OPTIONS, session.mode_word | session.decode_flags);
    return TVX_OK;
}

/// Feeds one whole subtitle unit: TVX_OK, TVX_END at the end of the stream, or the fetch's failure.
uint32_t feed_unit(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    for (int stalled = 0; stalled < kStalledUnits * 16;) {
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) return TVX_END;
            return context.fail(fetched, "Error getting next subtitle sample");
        }
        if (!session.packet_time_sent && (stream.packet.flags & PACKET_START)) {
            int64_t time = stream.packet.time;
            exchange_record(decoder, SUBPICTURE_SET_PACKET_TIME, time);
            session.packet_time_sent = true;
        }
        const size_t taken = push_bytes(decoder, remaining_packet(stream));
        session.packet_consumed += taken;
        if (send_code(decoder, DECODER_STATUS) & DECODER_OUTPUT_READY) return TVX_OK;
        stalled = taken ? 0 : stalled + 1;
    }
    return context.fail(TVX_FAILED, "The subtitle decoder takes no more data");
}

uint32_t next_subtitle(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t& settings,
                       tvx_sample_info_t& info) {
    if (!settings.p_frame) return context.fail(TVX_INVALID, "Invalid p_frame parameter");
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    const int64_t wanted = settings.wanted_time;
    int64_t reach = decoder_reach(decoder);
    // Only units after which the reach stays where it was count: a time far ahead takes as many units as
    // lie before it.
    for (int stalled = 0; wanted >= reach;) {
        if (stalled >= kStalledUnits) break;  // the decoder's reach no longer moves: show what it has
        send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
        if (const uint32_t fed = feed_unit(context, stream)) return fed;
        const int64_t next = decoder_reach(decoder);
        stalled = next == reach ? stalled + 1 : 0;
        reach = next;
    }
    info.time = wanted;
    info.count = 1;
    info.stream_type = stream.item->format.stream_type;
    exchange_record(decoder, SUBPICTURE_SET_RENDER_TIME, info.time);
    decoder.auxinfo(&decoder, 0, SUBPICTURE_RENDER, settings.p_frame, sizeof(frame_desc));
    return TVX_OK;
}

}  // namespace

uint32_t open_subtitle_session(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    session.module = load_module<create_decoder_fn>(module_kinds::subtitle_sdec, {context.paths});
    if (!session.module) return context.fail(TVX_FAILED, "Unable to load decoder");
    if (stream.item->format.stream_type != STREAM_DVD_SUBPICTURE) {
        return context.fail(TVX_FAILED, "Unsupported subtitle format");
    }
    session.subtitle_reset = reset_subtitles;
    session.subtitle_next = next_subtitle;
    session.decoder.reset(session.module.entries(nullptr, 0, &stream.item->format));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    session.decode_flags = 0;
    return TVX_OK;
}

}  // namespace trovix
