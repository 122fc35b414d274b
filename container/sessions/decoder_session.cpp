/*
 * Matches a stream instance to the decoder session for its stream type and moves coded packets
 * through that decoder. For audio, get_audio_samples asks feed_audio_decoder for one decoded run
 * at a time. The feed pushes packet bytes, and the decoder writes into stream.coded, from which
 * the samples are copied out. What a request does not take stays there as the carry, which must be
 * used up before the next feed overwrites the buffer. packet_consumed is the shared cursor into
 * the current packet, and out_frame_bytes converts between bytes and sample frames, so
 * decoder_auxinfo must keep it in step with the decoder's output format.
 */
#include "container/sessions/decoder_session.h"

#include <trovix/module/audio_decoder.h>
#include <trovix/module/video_decoder.h>

#include <algorithm>
#include <cstring>

#include "container/streams/stream_instance.h"

namespace trovix {
namespace {

/// Audio goes to the decoder in pieces of at most this many bytes.
constexpr size_t kAudioPushBytes = 0x10000;
/// Offers in one call that the decoder neither takes nor answers before the packet is skipped.
constexpr int kAudioRefusals = 4;
/// Decoded sample frames that the frame buffer of an audio instance holds: more than any coded frame gives.
constexpr size_t kFrameBufferSamples = 8192;

enum class SessionKind { none, video, audio, subtitle, pcm };

// A type that is not listed gives none, which makes open_stream_decoder fail with "Unknown stream
// type". A new stream type therefore has to be added here before any session can open for it.
SessionKind session_kind(uint32_t type) {
    switch (type) {
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO:
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263:
        case STREAM_AVC:
        case STREAM_MVC:
        case STREAM_HEVC:
        case STREAM_PRORES:
        case STREAM_VC1:
        case STREAM_DV:
        case STREAM_J2K:
        case STREAM_MJPEG:
        case STREAM_VC3: return SessionKind::video;
        case STREAM_MPEG1_AUDIO:
        case STREAM_MPEG2_AUDIO:
        case STREAM_AAC:
        case STREAM_AAC_RAW:
        case STREAM_AAC_LATM:
        case STREAM_AAC_ADTS:
        case STREAM_AC3:
        case STREAM_EAC3:
        case STREAM_AMR:
        case STREAM_WMA: return SessionKind::audio;
        case STREAM_PCM:
        case STREAM_DVD_LPCM:
        case STREAM_HDMV_LPCM:
        case STREAM_AES3_302M:
        case STREAM_AES3_382M:
        case STREAM_AES3_331M:
        case STREAM_TWOS_PCM:
        case STREAM_QUICKTIME_PCM:
        case STREAM_IMA_ADPCM:
        case STREAM_MS_ADPCM:
        case STREAM_AIFF_PCM:
        case STREAM_ALAW:
        case STREAM_MULAW: return SessionKind::pcm;
        case STREAM_DVD_SUBPICTURE: return SessionKind::subtitle;
        default: return SessionKind::none;
    }
}

// Has to run before each round of decoding: it points the output at the start of the frame buffer
// and offers its full size. The same size field is read afterwards as the number of bytes
// produced, so a value left from the round before would shrink the room offered.
uint32_t start_audio_pass(stream_instance& stream) {
    DecoderSession& session = stream.session;
    session.output.buffer = stream.coded.data();
    session.output.size = static_cast<uint32_t>(stream.coded.size());
    return exchange_record(*session.decoder, DECODER_SET_OUTPUT, session.output);
}

// Gives 0 while no output format is set, which also avoids a division by zero. A trailing part of
// a frame is dropped: 4100 bytes at 8 bytes a frame are 512 frames.
int32_t frames_in(const DecoderSession& session, uint32_t bytes) {
    return session.out_frame_bytes ? static_cast<int32_t>(bytes / session.out_frame_bytes) : 0;
}

/// The sample frames of the frame buffer from `offset` on into the destination.
void copy_frames(const stream_instance& stream, uint8_t* destination, size_t offset, uint32_t frames) {
    const size_t bytes = size_t{frames} * stream.session.out_frame_bytes;
    std::memcpy(destination, stream.coded.data() + offset, bytes);
}

}  // namespace

// A negative packet size counts as 0, and a cursor at or past the end gives an empty span, so the
// subtraction below cannot wrap around.
ByteSpan remaining_packet(const stream_instance& stream) {
    const auto size = static_cast<size_t>(std::max(stream.packet.size, 0));
    if (!stream.packet.data || stream.session.packet_consumed >= size) return {};
    return {stream.packet.data + stream.session.packet_consumed, size - stream.session.packet_consumed};
}

// A fetch clears packet_time_sent whatever its result, because the flag speaks only of the packet
// that was current before. While bytes remain, neither the packet nor the flag is touched.
uint32_t next_packet_if_used(stream_instance& stream) {
    if (!remaining_packet(stream).empty()) return TVX_OK;
    const uint32_t fetched = get_next_stream_packet(stream);
    stream.session.packet_time_sent = false;
    return fetched;
}

ByteSpan extra_data(const stream_instance& stream) {
    const stream_format& format = stream.item->format;
    if (!format.extra_data || format.extra_data_size == 0) return {};
    return {format.extra_data, format.extra_data_size};
}

// An empty span answers false, so a caller for whom the configuration is optional has to test for
// it first.
bool push_all_bytes(bufstream& decoder, ByteSpan bytes) {
    // A configuration that was taken only in part would leave the decoder half set up.
    return !bytes.empty() && push_until_refused(decoder, bytes) == bytes.size();
}

void set_decoder_timestamps(stream_instance& stream) {
    decoder_time time{};
    time.time = stream.packet.time;
    time.first_value = stream.packet.value;
    // Offset 86 is not a multiple of four, so the value is copied bytewise instead of being read
    // through a uint32_t pointer. The offset depends on the packet's layout and must follow any
    // change to it.
    std::memcpy(&time.second_value, reinterpret_cast<const uint8_t*>(&stream.packet) + 86, 4);
    exchange_record(*stream.session.decoder, DECODER_SET_TIME, time);
    stream.session.packet_time_sent = true;
}

// When the decoder has no answer, info keeps what the caller put there, so defaults must be set
// before the call.
void query_picture_info(stream_instance& stream, tvx_sample_info_t& info) {
    const decoder_time* answer = nullptr;
    if (query_address(*stream.session.decoder, VIDEO_GET_PICTURE_TIME, answer) != 0 || !answer) return;
    info.time = answer->time;
    info.first_value = answer->first_value;
    info.marked = answer->second_value;
}

uint32_t get_video_frame_info(trovixContext&, stream_instance& stream,
                              const tvx_sample_settings_t& settings) {
    // Without a destination frame there is nothing to write, and that counts as success.
    if (!settings.p_frame) return TVX_OK;
    bufstream& decoder = *stream.session.decoder;
    if (decoder.auxinfo(&decoder, settings.pass_through, VIDEO_COPY_PICTURE, settings.p_frame,
                        sizeof(frame_desc)) == 0) {
        return TVX_OK;
    }
    // A refused copy after the input has stopped is reported as the end of the stream, not as an
    // error.
    if (stream.stopped) return TVX_END;
    return stream.context->fail(TVX_FAILED, "The decoder could not write the picture into the frame");
}

// Works in rounds of setting the output, pushing a piece of the packet and asking for the status,
// until a round yields bytes. The decoded run begins at offset 0 of stream.coded and is valid
// until the next call.
int32_t feed_audio_decoder(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    // With no more input, each call signals the end of input and collects what the decoder still
    // holds. The count is taken from the output size alone, and 0 tells the caller that the
    // decoder is drained.
    if (stream.stopped) {
        start_audio_pass(stream);
        push_end_of_input(decoder);
        send_code(decoder, DECODER_STATUS);
        return stream.at_end ? -1 : frames_in(session, session.output.size);
    }
    uint32_t produced = 0;
    int refusals = 0;
    for (;;) {
        if (stream.at_end) return -1;
        if (stream.stopped) return 0;
        if (remaining_packet(stream).empty()) {
            if (get_next_stream_packet(stream) != kPacket || remaining_packet(stream).empty()) {
                return stream.at_end ? -1 : 0;
            }
            // Only a packet that starts a unit brings a time. Continuation packets add no entry,
            // as get_audio_samples takes one entry for each decoded run.
            if (stream.packet.flags & PACKET_START)
                session.timestamps.push_back({stream.packet.time, stream.packet.value});
        }
        start_audio_pass(stream);
        const ByteSpan bytes = remaining_packet(stream);
        const size_t taken = push_bytes(decoder, bytes.first(std::min(bytes.size(), kAudioPushBytes)));
        // The cursor moves before the status is looked at, so a return with output leaves the rest
        // of the packet for the next call to resume from.
        session.packet_consumed += taken;
        const uint32_t status = send_code(decoder, DECODER_STATUS);
        if (status & DECODER_OUTPUT_READY) {
            produced += session.output.size;
            if (produced > 0) return frames_in(session, produced);
        } else if (status & AUDIO_DECODER_FAILED) {
            stream.at_end = true;
            return -1;
        }
        // A round that takes nothing and gives nothing makes no progress, whether or not the decoder calls
        // its empty output ready.
        if (taken == 0) {
            // The counter runs over the whole call and is not reset by a round that takes bytes.
            // With a limit of 4, four empty rounds are retried and the fifth gives up the packet.
            if (refusals < kAudioRefusals) {
                ++refusals;
                continue;
            }
            context.host.warn("Audio frame not accepted by decoder, skipping frame.");
            // Marking the whole packet as consumed makes the next round fetch a new one.
            session.packet_consumed = static_cast<size_t>(std::max(stream.packet.size, 0));
            refusals = 0;
        }
    }
}

uint32_t get_audio_samples(trovixContext& context, stream_instance& stream,
                           const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    auto* destination = static_cast<uint8_t*>(settings.destination);
    const uint32_t wanted = settings.num_samples;
    uint32_t delivered = 0;
    info.time = -1;
    // If samples are still carried after this step, the request is already full and the loop below
    // does not run. That keeps a feed from overwriting them.
    if (session.carry_samples > 0) {
        const uint32_t frames = std::min(session.carry_samples, wanted);
        copy_frames(stream, destination, session.carry_offset, frames);
        session.carry_samples -= frames;
        session.carry_offset =
            session.carry_samples ? session.carry_offset + frames * session.out_frame_bytes : 0;
        delivered = frames;
    }
    while (delivered < wanted) {
        // Taken before the feed, because the feed itself may set stopped. Only a feed that began
        // in the stopped state has flushed the decoder, so only its 0 means the end.
        const bool flushing = stream.stopped;
        const int32_t decoded = feed_audio_decoder(context, stream);
        if (decoded <= 0) {
            // The input ended during this feed: the next one has the decoder give what it still holds.
            if (decoded == 0 && stream.stopped && !flushing) continue;
            if (decoded == 0 && stream.stopped) {
                // No more samples will come for the times still queued.
                session.timestamps.clear();
                break;
            }
            // What was copied already is delivered; the failure shows at the next request.
            if (delivered > 0) break;
            return TVX_FAILED;
        }
        // An empty queue leaves the default time of -1, which the test below ignores.
        PacketTime entry;
        if (!session.timestamps.empty()) {
            entry = session.timestamps.front();
            session.timestamps.pop_front();
        }
        if (info.time < 0 && entry.time >= 0) {
            // The time belongs to the first sample of this run, while info.time describes the
            // first sample of the request, so it is moved back by what was delivered before. With
            // 512 frames delivered at 562.5 ticks each, it becomes 288000 ticks earlier.
            info.time = entry.time - static_cast<int64_t>(delivered * stream.item->ticks_per_sample);
            info.first_value = entry.value;
        }
        const uint32_t frames = std::min(static_cast<uint32_t>(decoded), wanted - delivered);
        copy_frames(stream, destination + size_t{delivered} * session.out_frame_bytes, 0, frames);
        delivered += frames;
        // The surplus stays where it was decoded. If 1000 frames are wanted and 1536 decoded at 4
        // bytes each, 536 are carried from offset 4000.
        if (static_cast<uint32_t>(decoded) > frames) {
            session.carry_samples = static_cast<uint32_t>(decoded) - frames;
            session.carry_offset = frames * session.out_frame_bytes;
        }
    }
    info.count = delivered;
    info.flags = session.out_format;
    info.stream_type = stream.item->format.stream_type;
    if (delivered > 0) return TVX_OK;
    return stream.stopped ? TVX_END : TVX_FAILED;
}

uint32_t open_stream_decoder(trovixContext& context, stream_instance& stream) {
    const uint32_t type = stream.item->format.stream_type;
    uint32_t result = TVX_FAILED;
    switch (session_kind(type)) {
        case SessionKind::video: result = open_video_session(context, stream); break;
        case SessionKind::audio: result = open_audio_session(context, stream); break;
        case SessionKind::subtitle: result = open_subtitle_session(context, stream); break;
        case SessionKind::pcm: result = open_decoder_pcm(context, stream); break;
        case SessionKind::none: return context.fail(TVX_FAILED, "Unknown stream type");
    }
    // Only audio needs the frame buffer allocated below; other kinds are complete once their
    // session has opened.
    if (result != TVX_OK || !stream.item->is_audio) return result;
    // Reserves at least 8 bytes a channel, the widest sample that decoder_auxinfo can select, so a
    // later change of sample format still fits. For stereo that is 16 bytes a frame, or 131072
    // bytes in all.
    const size_t frame_bytes =
        std::max<size_t>(stream.session.out_frame_bytes, 8 * size_t{stream.session.out_channels});
    if (!stream.coded.allocate(context.host, std::max<size_t>(frame_bytes, 8) * kFrameBufferSamples)) {
        return context.fail(TVX_NO_MEMORY, "Could not allocate memory for an audio frame buffer");
    }
    stream.coded_used = 0;
    return TVX_OK;
}

void close_stream_decoder(stream_instance& stream) {
    DecoderSession& session = stream.session;
    session.frame_buffer.reset();
    session.frame_used = 0;
    // Decoders go before the modules that hold their code: the bufstream decoder before module,
    // and the DV decoder through a function of dv before dv is cleared.
    session.decoder.reset();
    if (session.dv_decoder) {
        session.dv->DVDoneDec(session.dv_decoder);
        session.dv_decoder = nullptr;
    }
    session.dv = {};
    session.module = {};
}

uint32_t decoder_auxinfo(trovixContext& context, stream_instance& stream, uint32_t offset, uint32_t id,
                         void* buffer, int32_t size) {
    DecoderSession& session = stream.session;
    if (!session.decoder) return context.fail(TVX_FAILED, "Stream has no decoder");
    const uint32_t type = stream.item->format.stream_type;
    const bool dolby_settings = (type == STREAM_AC3 || type == STREAM_EAC3) && id == DECODER_SET_SETTINGS;
    if (dolby_settings) {
        // The size accepted depends on which decoder was loaded: 445 bytes for the one that is not
        // DD+, 673 for DD+ made through the new entry, 1024 for other DD+.
        const int32_t expected = !session.is_ddp ? 445 : session.ddp_new_entry ? 673 : 1024;
        if (size != expected) {
            return context.fail(TVX_FAILED, session.is_ddp
                                                ? "Invalid DD+ decoder settings size"
                                                : "Invalid DD+ decoder settings, DD decoder is loaded");
        }
    }
    // An output mode outside the table would leave no size of a sample frame to deliver by.
    constexpr uint8_t kDolbyModeCount = 6;
    if (dolby_settings && buffer && static_cast<const uint8_t*>(buffer)[0] >= kDolbyModeCount) {
        return context.fail(TVX_FAILED, "Unsupported audio output mode %d",
                            static_cast<int>(static_cast<const uint8_t*>(buffer)[0]));
    }
    bufstream& decoder = *session.decoder;
    // Any non-zero answer is handed back as it is, before the session's output format is changed,
    // so a refused request leaves the bookkeeping alone.
    if (const uint32_t answer = decoder.auxinfo(&decoder, offset, id, buffer, static_cast<uint32_t>(size))) {
        return answer;
    }
    if (!buffer) return TVX_OK;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const uint16_t item_channels = stream.item->merged.audio.channels;
    if (is_aac_type(type) && id == DECODER_INIT_FRAME_PARSER && size == sizeof(aac_decoder_settings)) {
        aac_decoder_settings settings;
        std::memcpy(&settings, bytes, sizeof settings);
        const uint32_t channels = settings.channels;
        const auto format = static_cast<int32_t>(settings.sample_format);
        // Zero channels only sets the flag and keeps the old channel count. A count that is
        // neither zero nor listed below, such as 3, changes nothing.
        if (channels == 0) session.audio_output_off = true;
        if (channels == 1 || channels == 2 || channels == 6 || channels == 8) {
            session.audio_output_off = false;
            session.out_channels = static_cast<uint16_t>(channels);
        }
        static constexpr struct {
            uint32_t bits, format;
        } kAacFormats[] = {{8, 0}, {8, 4}, {16, 0}, {16, 2}, {24, 0}, {24, 2}, {32, 1}, {64, 1}};
        // A format outside the table leaves the previous sample size in force. Index 3, for
        // example, gives 16 bits with format code 2.
        if (format >= 0 && format < 8) {
            session.out_bits = kAacFormats[format].bits;
            session.out_format = kAacFormats[format].format;
        }
    } else if (dolby_settings) {
        static constexpr struct {
            uint32_t bits, format;
        } kDolbyModes[kDolbyModeCount] = {{16, 0}, {16, 0}, {32, 1}, {64, 1}, {24, 0}, {32, 0}};
        // Stays within the table because larger modes were refused before the request reached the
        // decoder.
        const uint8_t mode = bytes[0];
        session.out_bits = kDolbyModes[mode].bits;
        session.out_format = kDolbyModes[mode].format;
        // The 673-byte settings hold the channel count in byte 9, with 0 meaning the stream's own
        // count. In the other sizes a non-zero byte 1 selects the stream's count, and otherwise
        // byte 4 gives it.
        if (size == 673) {
            session.out_channels = bytes[9] ? bytes[9] : item_channels;
        } else {
            session.out_channels = bytes[1] ? item_channels : bytes[4];
        }
    } else {
        return TVX_OK;
    }
    // For example, 24 bits in 6 channels make 18 bytes. carry_offset was counted in the old frame
    // size, so it loses its meaning when this value changes.
    const uint32_t frame_bytes = session.out_bits / 8 * session.out_channels;
    // Samples decoded in the format before are not delivered in the new one.
    if (frame_bytes != session.out_frame_bytes) {
        session.carry_samples = 0;
        session.carry_offset = 0;
    }
    session.out_frame_bytes = frame_bytes;
    return TVX_OK;
}

}  // namespace trovix
