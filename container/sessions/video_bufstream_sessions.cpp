// The video sessions whose decoder is a bufstream: packets pushed in until a picture is out, a flush at the
// end of the input, one picture per view of MVC, and the configuration that a seek sends before it decodes.
#include <trovix/module/video_decoder.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "container/sessions/header_blocks.h"
#include "container/sessions/video_session_internal.h"
#include "parsers/vc1/sequence_layer.h"

namespace trovix {
namespace {

/// Of an HEVC flush, which goes on while the decoder says pictures are still to come.
constexpr int kLongFlushTries = 256;
constexpr uint32_t kStatusBothReady = uint32_t{DECODER_OUTPUT_READY} | uint32_t{VIDEO_STATUS_COMPLETE};

uint32_t status_of(stream_instance& stream, Codec codec) {
    const uint32_t code = codec == Codec::vc3 ? uint32_t{DECODER_STATUS} : uint32_t{VIDEO_STATUS};
    return send_code(*stream.session.decoder, code);
}

/// The empty pushes at the end of the input that bring one picture out: its status, or 0 without one.
/// `headers` collects the headers that come with it.
uint32_t flush_one_picture(stream_instance& stream, Codec codec, bool headers) {
    bufstream& decoder = *stream.session.decoder;
    send_code(decoder, DECODER_SET_OUTPUT, stream.session.aux_value);
    uint32_t status = 0;
    if (codec == Codec::hevc) {
        for (int tries = 0; tries < kLongFlushTries; ++tries) {
            const uint32_t more = push_end_of_input(decoder);
            status = status_of(stream, codec);
            if (more == 0 || (status & (uint32_t{DECODER_OUTPUT_READY} | uint32_t{VIDEO_STATUS_DRAINED})))
                break;
        }
        collect_headers(stream, codec, status);
    } else {
        for (int tries = 0; tries < kFlushTries; ++tries) {
            push_end_of_input(decoder);
            status = status_of(stream, codec);
            if (headers) collect_headers(stream, codec, status);
            if (status & DECODER_OUTPUT_READY) break;
        }
    }
    if (!(status & DECODER_OUTPUT_READY)) return 0;
    if (codec == Codec::vc3 && !(status & VIDEO_STATUS_COMPLETE)) return 0;
    return status;
}

/// The flush at the end of the input: TVX_OK with a picture, or TVX_END.
uint32_t flush_pictures(stream_instance& stream, Codec codec, tvx_sample_info_t& info) {
    const uint32_t status = flush_one_picture(stream, codec, true);
    if (!status) return TVX_END;
    deliver_picture(stream, codec, info, status);
    return TVX_OK;
}

/// `push_until_picture` found the end of the stream, or of what a seek needs.
constexpr uint32_t kInputEnded = 0xFFFFFFFE;

/// During a seek that ends the decoder's input at its picture: true when the packet about to go in begins a
/// picture that the seek does not need, the picture at the seek's time having gone in before it. A picture
/// coded after the one sought is none of its references. A packet within three quarters of a frame of that
/// time may hold its second field, and one without a time may too: both go in.
bool passes_the_target(stream_instance& stream) {
    DecoderSession& session = stream.session;
    if (!session.ends_input_here || session.packet_consumed != 0 || !(stream.packet.flags & PACKET_START) ||
        stream.packet.time == TROVIX_NO_TIME) {
        return false;
    }
    const double frame = stream.item->ticks_per_sample;
    const double distance = std::abs(static_cast<double>(stream.packet.time - session.input_end_target));
    if (!session.target_pushed) {
        session.target_pushed = distance < frame * 0.5;
        return false;
    }
    if (distance < frame * 0.75) return false;
    session.input_ended = true;
    return true;
}

/// Pushes the packets into the decoder and asks its status after each push, until a whole picture is out:
/// TVX_OK with its status, kInputEnded when the demuxer has ended the stream, or the fetch's failure. For the
/// first view (every codec but MVC has one) packet times are sent and headers collected.
uint32_t push_until_picture(trovixContext& context, stream_instance& stream, Codec codec, bool first_view,
                            uint32_t& status) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    for (int stalled = 0;;) {
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            return stream.stopped ? kInputEnded : fetched;
        }
        if (passes_the_target(stream)) return kInputEnded;
        if (first_view && !session.packet_time_sent && (stream.packet.flags & PACKET_START))
            set_decoder_timestamps(stream);
        if (session.frame_ends && session.packet_consumed == 0 && (stream.packet.flags & PACKET_START))
            send_code(decoder, VIDEO_HINT_FRAME_END, stream.packet.unit_size);
        const size_t taken = push_bytes(decoder, remaining_packet(stream));
        session.packet_consumed += taken;
        status = status_of(stream, codec);
        if (first_view) collect_headers(stream, codec, status);
        if ((status & kStatusBothReady) == kStatusBothReady) return TVX_OK;
        stalled = taken || (status & DECODER_OUTPUT_READY) ? 0 : stalled + 1;
        if (stalled >= kStalledRounds) {
            return context.fail(TVX_FAILED, "The video decoder takes no more data and gives no picture");
        }
    }
}

/// Decodes the next picture of a bufstream decoder.
template <Codec codec>
uint32_t next_picture(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t&,
                      tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver_picture(stream, codec, info, session.ready_status);
        return TVX_OK;
    }
    if (codec == Codec::mpeg2)
        std::memset(session.header_block + offsetof(MpegHeaderBlock, user_data), 0, sizeof(video_user_data));
    if (stream.stopped || session.input_ended) return flush_pictures(stream, codec, info);
    if constexpr (codec != Codec::hevc && codec != Codec::prores) {
        if (codec != Codec::mpeg4) send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
        uint32_t status = 0;
        const uint32_t pushed = push_until_picture(context, stream, codec, true, status);
        if (pushed == kInputEnded) return flush_pictures(stream, codec, info);
        if (pushed != TVX_OK) return pushed;
        session.ready_status = status;
        deliver_picture(stream, codec, info, status);
        return TVX_OK;
    }
    // HEVC and ProRes ask for the status before each push.
    for (int stalled = 0;;) {
        const uint32_t status = status_of(stream, codec);
        collect_headers(stream, codec, status);
        if ((status & kStatusBothReady) == kStatusBothReady) {
            session.ready_status = status;
            deliver_picture(stream, codec, info, status);
            return TVX_OK;
        }
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) return flush_pictures(stream, codec, info);
            return fetched;
        }
        if (passes_the_target(stream)) return flush_pictures(stream, codec, info);
        if (!session.packet_time_sent && (stream.packet.flags & PACKET_START)) set_decoder_timestamps(stream);
        const size_t taken = push_bytes(decoder, remaining_packet(stream));
        session.packet_consumed += taken;
        stalled = taken ? 0 : stalled + 1;
        if (stalled >= kStalledRounds) {
            return context.fail(TVX_FAILED, "The video decoder takes no more data and gives no picture");
        }
    }
}

}  // namespace

/// Decodes one picture per view, views in order; the first view's picture is the one described. At the end
/// of the input the views still missing are flushed out one by one. A seek has decoded every view of the
/// picture that it kept.
uint32_t next_mvc_picture(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t&,
                          tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver_picture(stream, Codec::mvc, info, session.ready_status);
        return TVX_OK;
    }
    const uint32_t views = view_count(stream);
    bool ended = stream.stopped;
    for (uint32_t view = 0; view < views; ++view) {
        const bool first = view == 0;
        uint32_t status = 0;
        if (!ended) {
            send_code(*session.decoder, DECODER_SET_OUTPUT, session.aux_value);
            const uint32_t pushed = push_until_picture(context, stream, Codec::mvc, first, status);
            if (pushed != TVX_OK && pushed != kInputEnded) return pushed;
            ended = pushed == kInputEnded;
        }
        if (ended) {
            status = flush_one_picture(stream, Codec::mvc, first);
            if (!status) return first ? TVX_END : TVX_OK;  // a view missing at the end leaves the others
        }
        if (first) {
            session.ready_status = status;
            deliver_picture(stream, Codec::mvc, info, status);
        }
    }
    return TVX_OK;
}

/// Writes the base view into the caller's frame description and each further view that the stream has into
/// the caller's description of it, where there is one.
uint32_t get_mvc_frame_info(trovixContext& context, stream_instance& stream,
                            const tvx_sample_settings_t& settings) {
    const uint32_t described = settings.view_frame_count;
    frame_desc* extra = settings.view_frames;
    const uint32_t failed = stream.stopped ? TVX_END : TVX_FAILED;
    if (get_video_frame_info(context, stream, settings) != TVX_OK) return failed;
    if (!extra) return TVX_OK;
    bufstream& decoder = *stream.session.decoder;
    const uint32_t further = std::min(view_count(stream) - 1, described);
    for (uint32_t view = 0; view < further; ++view) {
        if (decoder.auxinfo(&decoder, 0, VIDEO_COPY_PICTURE, &extra[view], sizeof(frame_desc)) != 0)
            return failed;
    }
    return TVX_OK;
}

namespace {

/// The packet begins with the parameter sets that the configuration would send.
bool packet_has_configuration(const stream_instance& stream, Codec codec) {
    const ByteSpan packet = remaining_packet(stream);
    if (packet.size() < 12 || packet[0] != 0 || packet[1] != 0 || packet[2] != 0 || packet[3] != 1)
        return false;
    if (codec == Codec::hevc) {
        // A video parameter set first, or after an access unit delimiter (two header bytes and one of
        // payload, ITU-T H.265 7.3.2.5), as transport streams carry it.
        constexpr uint8_t kVps = 32 << 1, kDelimiter = 35 << 1;
        if ((packet[4] & 0x7E) == kVps) return true;
        if ((packet[4] & 0x7E) != kDelimiter || packet[7] != 0 || packet[8] != 0) return false;
        if (packet[9] == 0 && packet[10] == 1) return (packet[11] & 0x7E) == kVps;
        return packet[9] == 1 && (packet[10] & 0x7E) == kVps;
    }
    const uint8_t type = packet[4] & 0x1F;
    if (type == 7) return true;
    if (type != 9 || packet[6] != 0 || packet[7] != 0) return false;
    if (packet[8] == 0 && packet[9] == 1) return (packet[10] & 0x1F) == 7;
    if (packet[8] == 1) return (packet[9] & 0x1F) == 7;
    return false;
}

}  // namespace

void take_seek_values(stream_instance& stream, const tvx_seek_settings_t& seek) {
    stream.session.mode_word = seek.decode_mode;
    stream.session.aux_value = seek.pass_through;
}

namespace {

uint32_t send_mode(stream_instance& stream) {
    return send_code(*stream.session.decoder, DECODER_SET_OPTIONS,
                     stream.session.mode_word | stream.session.decode_flags);
}

/// What the container says of a VC-1 or VC-3 stream in place of a pushed configuration.
void send_codec_bytes(stream_instance& stream) {
    const ByteSpan extra = extra_data(stream);
    if (extra.size() >= 9) return;
    stream.session.frame_ends = SPL_VC1::IsStructC(extra);
    bufstream& decoder = *stream.session.decoder;
    if (!extra.empty()) {
        decoder.auxinfo(&decoder, 0, VIDEO_SET_CODEC_BYTES, const_cast<uint8_t*>(extra.data()),
                        static_cast<uint32_t>(extra.size()));
    }
    const video_details& details = stream.item->container.video;
    uint32_t size = details.height << 16 | (details.width & 0xFFFF);
    exchange_record(decoder, VIDEO_SET_CODED_SIZE, size);
}

template <Codec codec>
uint32_t configure(trovixContext& context, stream_instance& stream, const tvx_seek_settings_t& seek) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    take_seek_values(stream, seek);
    if (codec == Codec::vc1) {
        send_code(decoder, DECODER_RESET);
        if (hook_refuses(stream, 0)) return kHookRefused;
        send_codec_bytes(stream);
        send_mode(stream);
        if (send_code(decoder, DECODER_INIT_FRAME_PARSER) != 0) {
            return context.fail(TVX_FAILED, "Could not find initialize frame parser");
        }
        send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
        send_code(decoder, VIDEO_VC1_START_SEQUENCE, 1);
        send_code(decoder, VIDEO_VC1_START_PICTURES, 1);
        return TVX_OK;
    }
    send_code(decoder, DECODER_RESTART);
    if (hook_refuses(stream, 0)) return kHookRefused;
    if (codec != Codec::prores) send_mode(stream);
    send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
    if (codec == Codec::prores) {
        status_of(stream, codec);
        return TVX_OK;
    }
    const CodecTraits traits = traits_of(codec);
    if (codec == Codec::avc || codec == Codec::hevc) {
        if (const uint32_t fetched = next_packet_if_used(stream)) return fetched;
        if (remaining_packet(stream).size() < 12 && codec == Codec::avc) return TVX_OK;
        if (packet_has_configuration(stream, codec)) return TVX_OK;
    }
    if (codec == Codec::avc || codec == Codec::hevc || codec == Codec::mpeg2) {
        const ByteSpan extra = extra_data(stream);
        // The parameter sets open the access unit of the packet that follows them: its time goes first, so
        // that the key picture that a seek lands on comes out with it.
        if (!extra.empty() && codec != Codec::mpeg2 && !session.packet_time_sent &&
            (stream.packet.flags & PACKET_START)) {
            set_decoder_timestamps(stream);
        }
        if (!extra.empty() && !push_all_bytes(decoder, extra))
            return context.fail(TVX_FAILED, traits.resend_text);
    }
    if (codec == Codec::hevc) {
        for (int poll = 0; poll < 3; ++poll) status_of(stream, codec);
    }
    return TVX_OK;
}

/// Opens a bufstream decoder: everything up to the configuration of the first seek.
template <Codec codec>
uint32_t open_bufstream_session(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    session.decoder.reset(create_decoder(context, stream, codec));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    bufstream& decoder = *session.decoder;
    const uint32_t own_flags = (stream.settings.flags & 0x1) ? 0 : 16;
    session.decode_flags = own_flags;
    if (codec == Codec::mpeg2 && context.kvb) session.decode_flags = own_flags + 32;
    if (codec == Codec::hevc) send_code(decoder, VIDEO_SET_THREADING, VIDEO_THREADING_FRAMES);
    send_code(decoder, DECODER_RESET);
    if (hook_refuses(stream, 1)) return kHookRefused;
    if (codec == Codec::prores) return TVX_OK;
    // HEVC is told its decoding mode before it parses the configuration, the others after.
    if (codec == Codec::hevc) send_mode(stream);
    send_code(decoder, VIDEO_PARSE_SEQUENCE);
    const CodecTraits traits = traits_of(codec);
    if (codec == Codec::vc1 || codec == Codec::vc3) {
        send_codec_bytes(stream);
    } else {
        const ByteSpan extra = extra_data(stream);
        // A stream without a configuration of its own carries its parameter sets in band.
        if (!extra.empty() && !push_all_bytes(decoder, extra))
            return context.fail(TVX_FAILED, traits.header_text);
    }
    if (codec == Codec::hevc) return TVX_OK;
    send_mode(stream);
    if (codec == Codec::mvc) send_code(decoder, VIDEO_SET_VIEW_COUNT, view_count(stream));
    if (send_code(decoder, DECODER_INIT_FRAME_PARSER) != 0) {
        return context.fail(TVX_FAILED, "Could not find initialize frame parser");
    }
    if (codec == Codec::avc) {
        struct {
            uint32_t first = 0;
            uint32_t second = 0xFFFFFFFF;
            uint64_t third = 0;
        } selection;
        exchange_record(decoder, VIDEO_SELECT_AVC_MESSAGES, selection);
    }
    return TVX_OK;
}

template <Codec codec>
constexpr BufstreamSession bufstream_session() {
    return {codec, open_bufstream_session<codec>, configure<codec>, next_picture<codec>};
}

}  // namespace

constexpr BufstreamSession kBufstreamSessions[8] = {
    bufstream_session<Codec::avc>(),   bufstream_session<Codec::mvc>(),    bufstream_session<Codec::hevc>(),
    bufstream_session<Codec::mpeg2>(), bufstream_session<Codec::mpeg4>(),  bufstream_session<Codec::vc1>(),
    bufstream_session<Codec::vc3>(),   bufstream_session<Codec::prores>(),
};

}  // namespace trovix
