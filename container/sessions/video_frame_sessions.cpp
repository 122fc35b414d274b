// The video sessions of DV, Motion JPEG and JPEG 2000: one coded frame at a time, collected from the packets
// and decoded through the module's frame entry points (or, for JPEG 2000, pushed whole into its bufstream).
#include <trovix/module/video_decoder.h>

#include <cstring>

#include "container/sessions/video_session_internal.h"
#include "platform/os/os.h"
#include "video/output/picture_buffers.h"

namespace trovix {
namespace {

// Gathers packet payloads into `session.frame_buffer` until one coded frame is whole, then has
// that frame decoded for the caller. `open_frame_session` sizes the buffer and sets `video_config`
// and `video_frame`, the two pointers through which the session is then configured and read. The
// frame functions share `collect_frame`, which keeps its place in `frame_used` and
// `packet_consumed`. A frame that a seek already collected is marked by `sample_ready` and used
// once before more packets are read.
constexpr size_t kDvFrameBufferBytes = 576000;
// A hard limit of 8 MiB for Motion JPEG and JPEG 2000, which collect without growing the buffer;
// the DV size is only where that buffer starts.
constexpr size_t kJpegFrameBufferBytes = 0x800000;

uint32_t copy_seek_values(trovixContext&, stream_instance& stream, const tvx_seek_settings_t& seek) {
    take_seek_values(stream, seek);
    return TVX_OK;
}

/// Collects the next coded frame into the session's frame buffer; DV grows it, the others refuse a larger
/// one.
uint32_t collect_frame(trovixContext& context, stream_instance& stream, tvx_sample_info_t& info, bool grows) {
    DecoderSession& session = stream.session;
    session.frame_used = 0;
    for (;;) {
        if (stream.at_end) return TVX_FAILED;
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) return TVX_END;
            return fetched;
        }
        // Packets are skipped until one starts a frame, so decoding never begins in the middle of
        // one, for instance after a seek.
        if (stream.packet.flags & PACKET_START) break;
        // Counts the whole packet as consumed, so that the next round moves on instead of meeting
        // the same packet again.
        session.packet_consumed = static_cast<size_t>(stream.packet.size);
    }
    // Time and value come from the packet that starts the frame; the packets appended below do not
    // change them.
    info.time = stream.packet.time;
    info.first_value = stream.packet.value;
    for (;;) {
        const ByteSpan bytes = remaining_packet(stream);
        // Packets of 1000, 1000 and 500 bytes raise `frame_used` to 1000, 2000 and 2500; the size
        // is checked before each copy.
        const size_t needed = session.frame_used + bytes.size();
        if (needed > session.frame_buffer.size()) {
            if (!grows) {
                return context.fail(TVX_FAILED, "A coded frame of %d bytes is larger than the frame buffer",
                                    static_cast<int>(needed));
            }
            // The bytes collected so far must survive the growth, which is why `frame_used` is
            // passed along.
            if (!session.frame_buffer.grow(context.host, needed, session.frame_used)) {
                return context.fail(TVX_NO_MEMORY, "Could not allocate %d bytes for a coded sample buffer",
                                    static_cast<int>(needed));
            }
        }
        // `memcpy` must not be given a null pointer even for zero bytes, and an empty span may
        // hold one.
        if (!bytes.empty())
            std::memcpy(session.frame_buffer.data() + session.frame_used, bytes.data(), bytes.size());
        session.frame_used = needed;
        session.packet_consumed += bytes.size();
        if (stream.packet.flags & PACKET_END) break;
        if (const uint32_t fetched = next_packet_if_used(stream)) {
            if (stream.stopped) break;  // the end of the stream closes the last frame
            return fetched;
        }
        // A new start without an end before it also closes the frame. That packet is left
        // unconsumed, so the next call finds it and begins with it.
        if (stream.packet.flags & PACKET_START) break;
    }
    return TVX_OK;
}

struct FrameTarget {
    uint8_t* plane = nullptr;
    int32_t stride = 0;
    uint32_t width = 0, height = 0, fourcc = 0;
};

FrameTarget target_of(const tvx_sample_settings_t& settings) {
    // Without a caller's frame the plane stays null. The DV and Motion JPEG functions then skip
    // decoding but still use up the coded frame and describe it.
    const auto* frame = static_cast<const frame_desc*>(settings.p_frame);
    if (!frame) return {};
    return {frame->planes[0], frame->strides[0], frame->width, frame->height, frame->fourcc};
}

/// The frame kept by a seek, or the next one collected from the packets.
uint32_t frame_to_decode(trovixContext& context, stream_instance& stream, tvx_sample_info_t& info,
                         bool grows) {
    if (!stream.sample_ready) return collect_frame(context, stream, info, grows);
    // Cleared so that the kept frame, which already lies in the frame buffer, is handed out only
    // once.
    stream.sample_ready = false;
    return TVX_OK;
}

/// Describes a picture that a frame decoder wrote.
void describe_frame(stream_instance& stream, tvx_sample_info_t& info, uint32_t flags, uint32_t header_bytes) {
    set_picture_flags(info, flags);
    info.count = 1;
    info.stream_type = stream.item->format.stream_type;
    set_header_fields(stream, info, header_bytes);
}

uint32_t next_dv_frame(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t& settings,
                       tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (const uint32_t collected = frame_to_decode(context, stream, info, true)) return collected;
    uint32_t flags = 0;
    const FrameTarget target = target_of(settings);
    const auto size = static_cast<uint32_t>(session.frame_used);
    // Here 1 means success, whereas the Motion JPEG entry reports it with 0. A failure does not
    // end the call: the picture is delivered with the error flag.
    if (target.plane &&
        session.dv->DVDecompressBuffer(session.dv_decoder, session.frame_buffer.data(), size, target.plane,
                                       target.stride, target.width, target.height, session.aux_value,
                                       target.fourcc, 0, nullptr) != 1) {
        // The caller's frame still holds the picture before: it is shown black rather than as this one.
        blank_picture(*static_cast<const frame_desc*>(settings.p_frame));
        flags |= kFlagErrors;
    }
    uint8_t extended[316] = {};
    uint32_t word = 0;
    // Fills the header block, which has to happen before `layout` is read from it. The `extended`
    // and `word` outputs are not used further.
    session.dv->DVGetInfoEx(session.frame_buffer.data(), size, session.header_block, extended, &word);
    const uint32_t layout = header_u32(stream, 56);
    // In terms of `PictureFlag`, 0x120 is top field and progressive, 0xA20 is top field,
    // interlaced and bottom first, and 0x620 is top field, interlaced and top first.
    flags |= layout == 1 ? 0x120 : layout == 2 ? 0xA20 : 0x620;
    describe_frame(stream, info, flags, 72);
    return TVX_OK;
}

uint32_t next_mjpeg_frame(trovixContext& context, stream_instance& stream,
                          const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    if (const uint32_t collected = frame_to_decode(context, stream, info, false)) return collected;
    uint32_t flags = 0x120;
    const FrameTarget target = target_of(settings);
    mjpg_decompress_fn decompress = nullptr;  // the module's one entry is the frame decoder
    std::memcpy(&decompress, &session.module.entries, sizeof decompress);
    if (target.plane && decompress(session.frame_buffer.data(), static_cast<uint32_t>(session.frame_used),
                                   target.plane, target.stride, target.width, target.height, 0, target.fourcc,
                                   nullptr, context.host.callbacks()) != 0) {
        // The caller's frame still holds the picture before: it is shown black rather than as this one.
        blank_picture(*static_cast<const frame_desc*>(settings.p_frame));
        flags |= kFlagErrors;
    }
    describe_frame(stream, info, flags, 0);
    return TVX_OK;
}

/// Pushes the collected codestream until the decoder has its picture: the status, or 0 when it has none.
uint32_t decode_codestream(stream_instance& stream) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    const ByteSpan bytes{session.frame_buffer.data(), session.frame_used};
    size_t offset = 0;
    uint32_t status = 0;
    // Only rounds in a row that take no byte count as stalled; any progress sets the count back to
    // 0. After `kStalledRounds` of them the flush below is still tried.
    for (int stalled = 0; stalled < kStalledRounds;) {
        const size_t taken = push_bytes(decoder, bytes.subspan(offset));
        offset += taken;
        status = send_code(decoder, VIDEO_STATUS);
        if (status & VIDEO_STATUS_COMPLETE) return status;
        stalled = taken ? 0 : stalled + 1;
        if (offset == bytes.size()) break;
    }
    for (int tries = 0; tries < kFlushTries; ++tries) {
        push_end_of_input(decoder);
        status = send_code(decoder, VIDEO_STATUS);
        if (status & VIDEO_STATUS_COMPLETE) return status;
    }
    // 0 is free to mean no picture, because every status returned above has the complete bit set.
    return 0;
}

uint32_t next_j2k_frame(trovixContext& context, stream_instance& stream,
                        const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    bufstream& decoder = *session.decoder;
    const uint32_t scan = stream.item->container.video.scan_flags;
    // An interlaced picture arrives as two coded frames, one per field, so one call collects and
    // decodes twice.
    const int fields = (scan & SCAN_INTERLACED) ? 2 : 1;
    const auto* caller = static_cast<const frame_desc*>(settings.p_frame);
    frame_desc work{};
    if (caller) {
        work = *caller;
        // Makes each field look like a picture of its own: 1080 lines with a stride of 1920 become
        // 540 lines with a stride of 3840, which steps over the other field's lines. Only the copy
        // is changed, not the caller's description.
        if (fields == 2) {
            work.height /= 2;
            for (int plane = 0; plane < 4; ++plane) {
                if (work.planes[plane]) work.strides[plane] *= 2;
            }
        }
    }
    session.packet_time_sent = false;
    send_code(decoder, DECODER_SET_OUTPUT, session.aux_value);
    uint32_t status = 0;
    for (int field = 0; field < fields; ++field) {
        // A seek can have kept the first field only; the second is always collected here.
        const bool ready = field == 0 && stream.sample_ready;
        if (ready) {
            stream.sample_ready = false;
            status = session.ready_status;
        }
        if (!ready || !(status & VIDEO_STATUS_COMPLETE)) {
            tvx_sample_info_t field_info{};
            // The second field's time and value go to a throwaway record, so that `info` keeps
            // those of the first.
            if (const uint32_t collected =
                    collect_frame(context, stream, field == 0 ? info : field_info, false)) {
                return collected;
            }
            if (!session.packet_time_sent) set_decoder_timestamps(stream);
            status = decode_codestream(stream);
            if (!status) return stream.stopped ? TVX_END : TVX_FAILED;
        }
        if (caller) {
            // With top field first, the second field goes to the odd lines; otherwise the first
            // one does. For a progressive picture the result is ignored.
            const bool odd_lines = (field == 1) == ((scan & SCAN_TOP_FIELD_FIRST) != 0);
            frame_desc lines = work;
            if (fields == 2 && odd_lines) {
                for (int plane = 0; plane < 4; ++plane) {
                    // Moves down by one line of the full picture, hence the caller's stride and
                    // not the doubled one in `work`.
                    if (lines.planes[plane]) lines.planes[plane] += caller->strides[plane];
                }
            }
            decoder.auxinfo(&decoder, settings.pass_through, VIDEO_COPY_PICTURE, &lines, sizeof lines);
        }
        // Asked after the first field only, so the second one does not replace the description.
        if (field == 0) query_picture_info(stream, info);
        session.ready_status = status;
    }
    uint32_t flags = !(scan & SCAN_INTERLACED) ? 0x120 : (scan & SCAN_TOP_FIELD_FIRST) ? 0x620 : 0xA20;
    if (status & VIDEO_STATUS_ERRORS) flags |= kFlagErrors;
    describe_frame(stream, info, flags, 0);
    return TVX_OK;
}

uint32_t configure_j2k(trovixContext&, stream_instance& stream, const tvx_seek_settings_t& seek) {
    take_seek_values(stream, seek);
    send_code(*stream.session.decoder, DECODER_RESTART);
    // The hook runs again after each restart, with 0 where opening passes 1. If it refuses, the
    // output setting is not sent.
    if (hook_refuses(stream, 0)) return kHookRefused;
    send_code(*stream.session.decoder, DECODER_SET_OUTPUT, stream.session.aux_value);
    return TVX_OK;
}

}  // namespace

uint32_t open_frame_session(trovixContext& context, stream_instance& stream, Codec codec) {
    DecoderSession& session = stream.session;
    const size_t bytes = codec == Codec::dv ? kDvFrameBufferBytes : kJpegFrameBufferBytes;
    if (!session.frame_buffer.allocate(context.host, bytes)) {
        return context.fail(TVX_FAILED, codec == Codec::dv ? "Unable to allocate memory for a DV frame buffer"
                                        : codec == Codec::j2k
                                            ? "Unable to allocate memory for a j2k frame buffer"
                                            : "Unable to allocate memory for a Motion JPEG frame "
                                              "buffer");
    }
    session.video_config = copy_seek_values;
    if (codec == Codec::dv) {
        session.dv_decoder = session.dv->DVNewDec();
        if (!session.dv_decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
        session.video_frame = next_dv_frame;
        return TVX_OK;
    }
    // Any codec other than DV and Motion JPEG falls through to the JPEG 2000 setup below, so
    // callers must pass one of the three.
    if (codec == Codec::mjpeg) {
        session.video_frame = next_mjpeg_frame;
        return TVX_OK;
    }
    session.decoder.reset(create_decoder(context, stream, codec));
    if (!session.decoder) return context.fail(TVX_FAILED, "Unable to create decoder");
    bufstream& decoder = *session.decoder;
    send_code(decoder, DECODER_RESET);
    // A host hook takes the place of the default settings, options and thread count; none of them
    // is sent when it is present.
    if (stream.settings.decoder_hook) {
        if (hook_refuses(stream, 1)) return kHookRefused;
    } else {
        send_code(decoder, DECODER_SET_SETTINGS, 0x400000);
        HostBuffer options;
        if (!options.allocate(context.host, 32788))
            return context.fail(TVX_NO_MEMORY, "Unable to create decoder");
        // Every option except the byte at 4 has to be 0, so the buffer is cleared explicitly.
        std::memset(options.data(), 0, options.size());
        options[4] = 1;
        decoder.auxinfo(&decoder, 0, DECODER_SET_OPTIONS, options.data(),
                        static_cast<uint32_t>(options.size()));
        send_code(decoder, VIDEO_SET_THREAD_COUNT, get_cpu_count(CpuCount::process_affinity));
    }
    send_code(decoder, VIDEO_PARSE_SEQUENCE);
    // Replaces `copy_seek_values`, since this decoder also has to be restarted on a seek.
    session.video_config = configure_j2k;
    session.video_frame = next_j2k_frame;
    return TVX_OK;
}

}  // namespace trovix
