// The decoder sessions of compressed audio stream instances: AAC, AMR, AC-3/E-AC-3, MPEG audio and WMA.
#include <trovix/module/audio_decoder.h>

#include <algorithm>
#include <cstring>

#include "components/module_kinds.h"
#include "container/sessions/decoder_session.h"
#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

// Opens and resets the decoders of compressed audio streams. Opening maps the stream type to a
// codec, loads that codec's module, creates the decoder from the module's entry, sends it the
// stream's configuration and starts its frame parser. Only then is the matching decode_audio
// installed in the session, and later reads go through that pointer, delivering samples and, for
// some codecs, a header record. The module, decoder, mode flags and header block are shared
// through stream.session. After a seek, reset_audio_decoder brings the same decoder back to a
// state from which it can continue.
enum class AudioCodec { aac, amr, dolby, mpeg, wma };

// The AAC kinds are tested first because they span several stream types. A type not named here
// falls to MPEG audio, so a new codec needs its own case or it will be given the MPEG decoder.
AudioCodec audio_codec_of(uint32_t type) {
    if (is_aac_type(type) || type == STREAM_AAC) return AudioCodec::aac;
    switch (type) {
        case STREAM_AMR: return AudioCodec::amr;
        case STREAM_AC3:
        case STREAM_EAC3: return AudioCodec::dolby;
        case STREAM_WMA: return AudioCodec::wma;
        default: return AudioCodec::mpeg;
    }
}

/// The stream information that a delivery hands out: AAC 64 bytes, AC-3 2489, MPEG audio 84, the others none.
constexpr uint32_t kAacHeaderBytes = 64;
// Equals the end of the last metadata record below, 439 + 2050 = 2489. The records lie without
// gaps after the 51 bytes of frame information: 51 + 62 = 113, 113 + 86 = 199, and so on. Changing
// one size means moving the offsets after it and this total.
constexpr uint32_t kDolbyHeaderBytes = 2489;
constexpr uint32_t kMpegHeaderBytes = 84;
/// Where the six AC-3 metadata records go in the header block, and their sizes.
constexpr struct {
    uint32_t code;
    size_t offset, size;
} kDolbyMetadata[] = {{DD_DECODER_FIRST_METADATA, 51, 62},       {DD_DECODER_FIRST_METADATA + 1, 113, 86},
                      {DD_DECODER_FIRST_METADATA + 2, 199, 130}, {DD_DECODER_FIRST_METADATA + 3, 329, 44},
                      {DD_DECODER_FIRST_METADATA + 4, 373, 66},  {DD_DECODER_LAST_METADATA, 439, 2050}};

/// The AAC frame parser's record: every field unset but the transport, the SBR mode and the channel order.
aac_decoder_settings aac_parser_record(const stream_instance& stream, bool at_start) {
    aac_decoder_settings record;
    // All bits set stands for "not given", so the fields left alone below make no demand on the
    // decoder. Zeroing the record would instead state a value of 0 for each.
    std::memset(&record, 0xFF, sizeof record);
    // The transport is named only for LATM and only at set-up; a reset to position 0 passes
    // at_start as true and leaves it unset.
    if (stream.item->format.stream_type == STREAM_AAC_LATM && !at_start)
        record.transport = AAC_TRANSPORT_LATM;
    if (stream.item->aac_extension != AAC_SBR_NONE) record.decode_sbr = 1;
    record.wave_channel_order = 1;
    return record;
}

// Asks the decoder for the address of its frame record and copies the first bytes into the
// session's header block. If the query fails or gives null, the block keeps what it held. The size
// must fit both the record and the block.
void copy_frame_info(stream_instance& stream, size_t size) {
    const uint8_t* record = nullptr;
    if (query_address(*stream.session.decoder, DECODER_FRAME_INFO, record) != 0 || !record) return;
    std::memcpy(stream.session.header_block, record, size);
}

// Hands out a pointer into the session and not a copy, so the caller must use the header before
// the next delivery on this stream overwrites it.
void hand_out_header(stream_instance& stream, tvx_sample_info_t& info, uint32_t size) {
    info.header_size = size;
    info.header = stream.session.header_block;
}

// The codec is a template argument, so each instance has the plain signature that
// session.audio_decode stores and needs no codec lookup on a read.
template <AudioCodec codec>
uint32_t decode_audio(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t& settings,
                      tvx_sample_info_t& info) {
    // The samples come first because the header describes the frame just decoded. A nonzero
    // result, which includes running out of samples, goes back unchanged with no header filled in.
    if (const uint32_t result = get_audio_samples(context, stream, settings, info)) return result;
    switch (codec) {
        case AudioCodec::aac:
            copy_frame_info(stream, kAacHeaderBytes);
            hand_out_header(stream, info, kAacHeaderBytes);
            break;
        case AudioCodec::dolby: {
            // The first 48 bytes, a u16 and a byte: the decoder's frame record up to its offset 51.
            copy_frame_info(stream, 51);
            bufstream& decoder = *stream.session.decoder;
            for (const auto& metadata : kDolbyMetadata) {
                // The decoder writes each record straight to its place in the header block, behind
                // the frame information copied above.
                decoder.auxinfo(&decoder, 0, metadata.code, stream.session.header_block + metadata.offset,
                                static_cast<uint32_t>(metadata.size));
            }
            hand_out_header(stream, info, kDolbyHeaderBytes);
            break;
        }
        case AudioCodec::mpeg:
            copy_frame_info(stream, kMpegHeaderBytes);
            hand_out_header(stream, info, kMpegHeaderBytes);
            break;
        // These two hand out no header, so the header fields of info stay as get_audio_samples
        // left them.
        case AudioCodec::amr:
        case AudioCodec::wma: break;
    }
    return TVX_OK;
}

// Puts the codec's module into the session, from which open_audio_session then takes the entry
// that creates the decoder. The module has to stay loaded as long as that decoder is in use.
uint32_t load_audio_module(trovixContext& context, stream_instance& stream, AudioCodec codec) {
    using namespace module_kinds;
    const LoadRequest request{context.paths};  // silent: the session reports its own failure
    DecoderSession& session = stream.session;
    switch (codec) {
        case AudioCodec::aac: session.module = load_module<create_decoder_fn>(aac_adec, request); break;
        case AudioCodec::amr: session.module = load_module<create_decoder_fn>(amr_adec, request); break;
        case AudioCodec::mpeg: session.module = load_module<create_decoder_fn>(mpa_adec, request); break;
        case AudioCodec::wma: session.module = load_module<create_decoder_fn>(wma_adec, request); break;
        case AudioCodec::dolby: {
            DolbyModule dolby = load_ddp_module(request);
            // The second Dolby loader is tried only if the first finds nothing. What the chosen
            // module can do is noted in the session from the DolbyModule, before the session keeps
            // the module itself.
            if (!dolby) dolby = load_dd_module(request);
            session.is_ddp = dolby.is_ddp;
            session.ddp_new_entry = dolby.has_new_entry;
            session.module = dolby;
            break;
        }
    }
    if (session.module) return TVX_OK;
    return context.fail(TVX_FAILED, "Unable to load decoder");
}

/// Copies the stream's configuration into the decoder; the text tells when it is not taken whole.
uint32_t push_configuration(trovixContext& context, stream_instance& stream, const char* text) {
    const ByteSpan extra = extra_data(stream);
    if (extra.empty()) return TVX_OK;  // self-framed: the first frame configures the decoder
    // Here the whole configuration must be accepted, while the AAC set-up fails only if not a
    // single byte is taken.
    if (push_all_bytes(*stream.session.decoder, extra)) return TVX_OK;
    return context.fail(TVX_FAILED, text);
}

// Sends the codec's configuration in the order its decoder needs, starts the frame parser and
// finally installs the read function. A failure at any step returns early, with the message
// already recorded and audio_decode not yet set.
template <AudioCodec codec>
uint32_t set_up_decoder(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    // Combined before the switch, so it holds the flags as they were on entry. The AMR case
    // changes the flags and therefore has to build the word again.
    const uint32_t mode = session.mode_word | session.decode_flags;
    switch (codec) {
        case AudioCodec::aac:
            // The options go before the begin code, and the header bytes after it, so that the
            // bytes are read as configuration under the chosen mode.
            send_code(decoder, DECODER_SET_OPTIONS, mode);
            send_code(decoder, AUDIO_DECODER_BEGIN_CONFIGURATION);
            if (stream.item->format.stream_type == STREAM_AAC_LATM) {
                // The frames after the first may use its StreamMuxConfig without repeating it, and a decoder
                // that a seek starts among them would have none: each decoder learns it first.
                const ByteSpan config = stream.item->mux_config_frame.span();
                if (!config.empty() && push_bytes(decoder, config) == 0) {
                    return context.fail(TVX_FAILED, "Unable to find AAC audio header");
                }
            } else {
                const ByteSpan extra = extra_data(stream);
                // Without extra data nothing is pushed and set-up goes on, leaving the decoder to
                // learn its format from the stream's frames.
                if (!extra.empty() && push_bytes(decoder, extra) == 0) {
                    return context.fail(TVX_FAILED, "Unable to find AAC audio header");
                }
            }
            break;
        case AudioCodec::amr: {
            // Stored in the session and not only sent, so that later users of decode_flags see the
            // same value as the decoder. The reset precedes the options and the stream layout.
            session.decode_flags = 1;
            send_code(decoder, DECODER_RESET);
            send_code(decoder, DECODER_SET_OPTIONS, session.mode_word | session.decode_flags);
            // The frames carry no word of their band, whose frame sizes differ: the container's rate tells
            // it.
            audio_stream_layout layout{.channels = stream.item->merged.audio.channels,
                                       .sample_rate = stream.item->merged.audio.sample_rate};
            exchange_record(decoder, AUDIO_DECODER_SET_STREAM, layout);
            break;
        }
        case AudioCodec::dolby:
            send_code(decoder, DECODER_SET_OPTIONS, mode);
            send_code(decoder, AUDIO_DECODER_BEGIN_CONFIGURATION);
            if (const uint32_t pushed =
                    push_configuration(context, stream, "Unable to find Dolby Digital audio header")) {
                return pushed;
            }
            break;
        case AudioCodec::mpeg:
            send_code(decoder, DECODER_SET_OPTIONS, mode);
            send_code(decoder, AUDIO_DECODER_BEGIN_CONFIGURATION);
            if (const uint32_t pushed =
                    push_configuration(context, stream, "Unable to find MPEG audio header")) {
                return pushed;
            }
            break;
        case AudioCodec::wma: {
            audio_wma_format format{};
            const ByteSpan extra = extra_data(stream);
            // The format starts zeroed and takes at most 1008 bytes. With 18 bytes of extra data,
            // 18 are copied and the rest stays zero; longer data is cut, which keeps the copy
            // within the bound.
            std::memcpy(&format, extra.data(), std::min(extra.size(), size_t{1008}));
            // For WMA the reset code carries the format record and is the whole configuration:
            // neither the mode word nor a begin code is sent.
            if (exchange_record(decoder, DECODER_RESET, format) != 0) {
                return context.fail(TVX_FAILED, "Unsupported WMA audio");
            }
            break;
        }
    }
    uint32_t parsed = 0;
    if (codec == AudioCodec::aac) {
        // Set-up passes false for at_start, so a LATM stream has its transport named here, after
        // its configuration frame was pushed above.
        aac_decoder_settings record = aac_parser_record(stream, false);
        parsed = exchange_record(decoder, DECODER_INIT_FRAME_PARSER, record);
    } else {
        parsed = send_code(decoder, DECODER_INIT_FRAME_PARSER);
    }
    if (parsed != 0) return context.fail(TVX_FAILED, "Could not initialize audio frame parser");
    // Installed last, so a session with this pointer set has a configured decoder and a running
    // frame parser.
    session.audio_decode = decode_audio<codec>;
    return TVX_OK;
}

}  // namespace

// Expects stream.item to be set. The order is fixed: the module supplies the entry that creates
// the decoder, and set-up talks to that decoder.
uint32_t open_audio_session(trovixContext& context, stream_instance& stream) {
    const AudioCodec codec = audio_codec_of(stream.item->format.stream_type);
    if (const uint32_t loaded = load_audio_module(context, stream, codec)) return loaded;
    DecoderSession& session = stream.session;
    session.decoder.reset(session.module.entries(context.host.callbacks(), 0, nullptr));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    // Turns the codec known at run time into the template argument that set_up_decoder and
    // decode_audio need. A new AudioCodec value needs a case here as well as in the loader.
    switch (codec) {
        case AudioCodec::aac: return set_up_decoder<AudioCodec::aac>(context, stream);
        case AudioCodec::amr: return set_up_decoder<AudioCodec::amr>(context, stream);
        case AudioCodec::dolby: return set_up_decoder<AudioCodec::dolby>(context, stream);
        case AudioCodec::mpeg: return set_up_decoder<AudioCodec::mpeg>(context, stream);
        case AudioCodec::wma: return set_up_decoder<AudioCodec::wma>(context, stream);
    }
    return TVX_FAILED;
}

// Clears what the decoder remembers from before a seek. It chooses by stream type, since the codec
// is not kept in the session, so its tests must agree with audio_codec_of.
void reset_audio_decoder(stream_instance& stream, int64_t position) {
    // Uncompressed audio has no decoder: its state is the packet, which the seek has replaced.
    if (!stream.session.decoder) return;
    bufstream& decoder = *stream.session.decoder;
    const uint32_t type = stream.item->format.stream_type;
    // A range test: it relies on the AAC stream types between these two having consecutive values,
    // with no other codec's type among them.
    if (type >= STREAM_AAC_RAW && type <= STREAM_AAC_ADTS) {
        // At the start the frame parser is set up afresh, as the stream is read from its first
        // frame again. Elsewhere a plain reset drops the old data and keeps the parser's settings.
        if (position == 0) {
            aac_decoder_settings record = aac_parser_record(stream, true);
            // The record is sent only if it has an SBR mode to state; otherwise the parser starts
            // with no record at all.
            if (stream.item->aac_extension != AAC_SBR_NONE) {
                exchange_record(decoder, DECODER_INIT_FRAME_PARSER, record);
            } else {
                send_code(decoder, DECODER_INIT_FRAME_PARSER);
            }
        } else {
            send_code(decoder, DECODER_RESET);
        }
    } else if (type == STREAM_AC3 || type == STREAM_EAC3) {
        // Dolby takes two codes, the reset first and the restart after it.
        send_code(decoder, DECODER_RESET);
        send_code(decoder, DECODER_RESTART);
    } else if (type == STREAM_WMA) {
        // WMA has its own code for this, because DECODER_RESET is the one that brings in a format
        // record at set-up, and none is sent here.
        send_code(decoder, WMA_DECODER_RESET);
    } else {
        // AMR and MPEG audio end here, along with any type that audio_codec_of treats as MPEG by
        // default.
        send_code(decoder, DECODER_RESET);
    }
}

}  // namespace trovix
