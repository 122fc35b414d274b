/*
 * Polls a decoder for a finished picture first and feeds it coded bytes only when it has none,
 * until a picture can be handed over or the input is used up. AVC, HEVC, ProRes and MPEG-4 share
 * one such loop and differ in the status bits and push rules given to it; VC-1 has its own. Motion
 * JPEG 2000, Motion JPEG and DV gather coded data in the decoder's frame_buffer before decoding
 * it. A start function prepares decoder or input, then ends in decode_frames. Running out of data
 * answers kOk, and a host frame due by then is black and marked in picture_substituted.
 */
#include "video/decode/decode_codecs.h"

#include "instance/context/stream_tables.h"
#include "parsers/base/start_code.h"
#include "video/decode/decode_steps.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// With this mask the last byte of a start code is free: 0x000001B3 and 0x000001B6 both become
// 0x00000100, the value of kStartCodePrefixWord.
constexpr uint32_t kAnyStartCode = 0xFFFFFF00;
constexpr uint32_t kStartCodePrefixWord = 0x00000100;
constexpr uint32_t kAnnexBStartCode = 0x00000001;
// Compares the upper 22 bits, the length of the picture start code of H.263. The words 0x00008000
// to 0x000083FF match kShortVideoStart, whatever their last ten bits hold.
constexpr uint32_t kShortVideoMask = 0xFFFFFC00;
constexpr uint32_t kShortVideoStart = 0x00008000;
constexpr size_t kMpeg4LargestPush = 65'536;
constexpr uint32_t kValid = VIDEO_STATUS_PICTURE_VALID;
constexpr uint32_t kComplete = VIDEO_STATUS_COMPLETE;
constexpr uint32_t kOut = DECODER_OUTPUT_READY;
constexpr uint8_t kAvcSequenceParameterSet = 7;
constexpr uint8_t kAvcAccessUnitDelimiter = 9;
constexpr uint8_t kHevcVideoParameterSet = 32;

bufstream& decoder_of(const mpegInInfo& info) { return *video_of(info).decoder.stream; }

/// How one codec's decoder is fed and asked for pictures.
struct Feeding {
    const char* operation;
    // The code that polls the decoder; decode_reordered looks for a picture in the bits of its
    // answer.
    uint32_t status_code;
    size_t largest_push;
    // Where this is false, feed_once sends no timestamp itself; start_decode_prores and
    // start_decode_vc1 send the first one before decode_frames.
    bool time_with_every_push;
    // Where this is true, the output frame is set again before each push, not only at the start.
    bool output_before_each_pass;
};

/// Pushes the next bytes of the reader. Empty at the end of the data.
Status feed_once(mpegInInfo& info, const Feeding& feeding, bool& at_end) {
    bufstream& decoder = decoder_of(info);
    if (feeding.output_before_each_pass)
        exchange_record(decoder, DECODER_SET_OUTPUT, video_of(info).buffers.decoder_frame);
    ByteSpan bytes = bytes_to_feed(info);
    VideoDecoder& state = video_of(info).decoder;
    // A drain_at of 0 or more stops the feeding although the data goes on: with drain_at 5000, a
    // packet at 4096 is still fed and one at 6000 is not. The drained flag keeps this for the next
    // call of decode_reordered.
    if (!bytes.empty() && state.drain_at >= 0 && video_reader_of(info).packet_position() >= state.drain_at) {
        state.drained = true;
        at_end = true;
        return kOk;
    }
    if (bytes.empty()) {
        // No bytes can mean a reader error or the plain end of the data; only the error fails the
        // call.
        if (video_reader_of(info).error)
            return host_of(info).fail("Could not advance video pointer in %s", feeding.operation);
        at_end = true;
        return kOk;
    }
    if (feeding.time_with_every_push) send_decoder_timestamp(info);
    // A chunk of 100,000 bytes is offered to the MPEG-4 decoder as 65,536 at most. The count that
    // push_bytes returns, not the count offered, goes to advance_fed_bytes, so a partial push does
    // not pass for a whole one.
    bytes = bytes.first(std::min(bytes.size(), feeding.largest_push));
    return advance_fed_bytes(info, push_bytes(decoder, bytes), feeding.operation);
}

/// The picture that ends a call goes into the host's frame, when it is to be delivered.
Status deliver_to_host(mpegInInfo& info, bool deliver, bool ready, bool copy_failure_fails) {
    // Having nothing to hand over is a success, and picture_substituted stays as it was.
    if (!deliver || video_of(info).decoder.decode_only || !info.external_frame_desc) return kOk;
    if (!ready) {
        pass_blank_to_host(info);
        return kOk;
    }
    bufstream& decoder = decoder_of(info);
    frame_desc& frame = *info.external_frame_desc;
    if (decoder.auxinfo(&decoder, info.copy_option, VIDEO_COPY_PICTURE, &frame, sizeof frame) == 0)
        return kOk;
    // A picture that the decoder cannot copy into the host's frame (damaged data that changed its size, say)
    // is a failure that the host is told of.
    if (copy_failure_fails) return host_of(info).fail("Unable to copy the decoded picture into the frame");
    // Codecs that pass copy_failure_fails as false go on with a black picture; picture_substituted
    // is what tells the host.
    blank_picture(frame);
    info.picture_substituted = 1;
    return kOk;
}

/// The decoder gave no further picture: the frame to be delivered is shown black and marked as a substitute,
/// and the video counts as ended until the next decode call.
Status end_without_picture(mpegInInfo& info, bool deliver) {
    // The answer is kOk as for a real picture, so video_ended is what tells the two apart.
    // Clearing decode_only lets later pictures be delivered again.
    VideoDecoder& state = video_of(info).decoder;
    state.video_ended = true;
    state.decode_only = false;
    if (!deliver) return kOk;
    if (info.external_frame_desc) {
        pass_blank_to_host(info);
    } else {
        output_picture(info, nullptr);
    }
    info.picture_substituted = 1;
    return kOk;
}

// A negative type accepts any picture. With PICTURE_I, say, P and B pictures are still decoded,
// but decode_reordered passes over them.
bool is_wanted(const mpegInInfo& info, int32_t wanted) {
    return wanted < 0 || int32_t(info.picture_type) == wanted;
}

/// The decoders that reorder their pictures themselves: push, poll, and at the end flush until the flush
/// has ended.
Status decode_reordered(mpegInInfo& info, int32_t wanted, bool deliver, const Feeding& feeding,
                        uint32_t picture_bits, uint32_t ready_bits, bool copy_failure_fails) {
    bufstream& decoder = decoder_of(info);
    VideoDecoder& state = video_of(info).decoder;
    // A call after the drain point begins in the flush: the call that set drained has already
    // announced the end of the input, and the decoder may still hold pictures.
    bool at_end = state.drained;
    int flushes = 0;
    state.video_ended = false;
    for (;;) {
        const uint32_t status = send_code(decoder, feeding.status_code);
        if (follow_status_records(info, status) != kOk) return kFailed;
        // All of picture_bits must be set. The record is taken before the type is tested, since
        // is_wanted reads the picture_type of this picture. A picture passed over leads to another
        // poll, not to a push.
        if ((status & picture_bits) == picture_bits) {
            take_picture_record(info);
            if (state.decode_only || !is_wanted(info, wanted)) continue;
            return deliver_to_host(info, deliver, (status & ready_bits) == ready_bits, copy_failure_fails);
        }
        if (at_end) {
            // After the push that begins the flush, up to six more follow. kComplete ends it
            // early; otherwise the seventh poll without a picture does, so a decoder that never
            // reports the end cannot keep the loop running.
            if ((status & kComplete) != 0 || ++flushes > 6) return end_without_picture(info, deliver);
            push_end_of_input(decoder);
            continue;
        }
        if (feed_once(info, feeding, at_end) != kOk) return kFailed;
        if (at_end) push_end_of_input(decoder);
    }
}

/// Sends the stored parameter sets, unless the stream goes on with its own.
Status replay_parameter_sets(mpegInInfo& info, uint8_t first_set_type, bool hevc) {
    // Sixteen bytes cover the longest case: a start code of 4, a delimiter of 2, another start
    // code of 4 and the first byte of a NAL header.
    stream_reader& reader = video_reader_of(info);
    ByteSpan next = reader.peek(16);
    size_t offset = SPL::annex_b_start_code_length(next);
    // Input that does not stand at a start code, or holds nothing after it, gives no type to judge
    // by; nothing is sent and the call succeeds.
    if (offset == 0 || offset >= next.size()) return kOk;
    // HEVC keeps the type in bits 1 to 6 of the first header byte, so 0x40 gives 32; AVC keeps it
    // in the low five bits, so 0x67 gives 7.
    uint8_t type = hevc ? (next[offset] >> 1) & 0x3F : next[offset] & 0x1F;
    if (!hevc && type == kAvcAccessUnitDelimiter) {
        // A delimiter is one header byte and one payload byte, and parameter sets may follow it.
        // In 00 00 00 01 09 F0 00 00 00 01 67, offset is 4, after is 6 and length is 4, so the
        // type comes from byte 10: 7.
        const size_t after = offset + 2;
        const size_t length = after < next.size() ? SPL::annex_b_start_code_length(next.subspan(after)) : 0;
        if (length == 0 || after + length >= next.size()) return kOk;
        type = next[after + length] & 0x1F;
    }
    if (type == first_set_type) return kOk;
    const ByteSpan headers = video_of(info).decoder.header_bytes.span();
    return headers.empty() ? kOk : send_to_decoder(info, headers);
}

// Brings the decoder and the state kept beside it back to a start together: with drained left set,
// the next decode would flush instead of feed. A hook that answers false stops the start before
// the options are sent.
Status restart(mpegInInfo& info, bool reset, bool hook_before_options) {
    bufstream& decoder = decoder_of(info);
    video_of(info).buffers.decoder_frame = frame_desc{};
    video_of(info).decoder.drained = false;
    send_code(decoder, DECODER_RESTART);
    if (reset) send_code(decoder, DECODER_RESET);
    if (hook_before_options && !call_decoder_hook(info, 0)) return kFailed;
    send_decoder_options(info);
    info.picture_time = kNoTime;
    return kOk;
}

// Of these five, only AVC sends a time with every push and sets the output before every pass; only
// MPEG-4 limits the size of a push.
constexpr Feeding kH264{"decode_next_picture_h264", VIDEO_STATUS, SIZE_MAX, true, true};
constexpr Feeding kHevc{"decode_next_picture_hevc", VIDEO_STATUS, SIZE_MAX, false, false};
constexpr Feeding kProres{"decode_next_picture_prores", VIDEO_STATUS, SIZE_MAX, false, false};
constexpr Feeding kMpeg4{"decode_next_picture_mpeg4", DECODER_STATUS, kMpeg4LargestPush, false, false};
constexpr Feeding kVc1{"decode_next_picture_vc1", DECODER_STATUS, SIZE_MAX, false, false};

}  // namespace

// The time bit alone marks a picture. With ready_bits of 0 the readiness test holds every time, so
// the copy is always tried when a picture is due, and a failed copy fails the call.
Status decode_next_picture_h264(mpegInInfo& info, int32_t wanted, bool deliver) {
    return decode_reordered(info, wanted, deliver, kH264, VIDEO_STATUS_TIME_READY, 0, true);
}

// An output without kValid or kComplete still ends the call as a picture, but the host gets a
// blank one for it.
Status decode_next_picture_hevc(mpegInInfo& info, int32_t wanted, bool deliver) {
    return decode_reordered(info, wanted, deliver, kHevc, kOut, kValid | kComplete, true);
}

// Both kOut and kComplete are needed before a picture is taken. The caller's type is ignored, and
// kAnyPicture goes to the loop in its place.
Status decode_next_picture_prores(mpegInInfo& info, int32_t, bool deliver) {
    return decode_reordered(info, kAnyPicture, deliver, kProres, kOut | kComplete, kValid, false);
}

// Without kValid the host gets a blank picture; a failed copy gives a black one too instead of
// failing the call.
Status decode_next_picture_mpeg4(mpegInInfo& info, int32_t wanted, bool deliver) {
    return decode_reordered(info, wanted, deliver, kMpeg4, kOut, kValid, false);
}

// Takes each output as the wanted picture, whatever its type, without a look at kValid or
// kComplete, and works out picture type and temporal reference itself.
Status decode_next_picture_vc1(mpegInInfo& info, int32_t wanted, bool deliver) {
    bufstream& decoder = decoder_of(info);
    video_of(info).decoder.video_ended = false;
    bool at_end = false;
    int flushes = 0;
    for (;;) {
        const uint32_t status = send_code(decoder, kVc1.status_code);
        if (follow_status_records(info, status) != kOk) return kFailed;
        if ((status & kOut) != 0) {
            info.picture_time = query_picture_time(info);
            if (!info.external_frame_desc || !deliver) return kOk;
            frame_desc& frame = *info.external_frame_desc;
            const uint32_t copied =
                decoder.auxinfo(&decoder, info.copy_option, VIDEO_COPY_PICTURE, &frame, sizeof frame);
            // This answer hands over nothing, so the decoder is polled again; other answers than 0
            // count as a failed copy.
            if (copied == BUFSTREAM_NOT_SERVED) continue;
            if (copied != 0) {
                blank_picture(frame);
                info.picture_substituted = 1;
            }
            vc1_picture_info picture{};
            exchange_record(decoder, VIDEO_GET_VC1_PICTURE, picture);
            if (picture.frame_coding_type == 0) {
                info.picture_type = PICTURE_I;
                info.temporal_reference = 0;
            } else {
                info.temporal_reference += 1;
                info.picture_type = picture.frame_coding_type == 1 ? PICTURE_P : PICTURE_B;
            }
            info.picture_coding_type = info.picture_type;
            (void)wanted;
            return kOk;
        }
        if (at_end) {
            // Two more pushes follow the one that began the flush; the third poll without a
            // picture ends the video.
            if (++flushes > 2) return end_without_picture(info, deliver);
            push_end_of_input(decoder);
            continue;
        }
        if (feed_once(info, kVc1, at_end) != kOk) return kFailed;
        if (at_end) push_end_of_input(decoder);
    }
}

// The restart empties decoder_frame, so the output is set anew before bytes go in. The input must
// stand at a start code before replay_parameter_sets peeks at it, and the sets must precede the
// pictures that refer to them.
Status start_decode_h264(mpegInInfo& info, const start_request& request) {
    if (restart(info, false, true) != kOk) return kFailed;
    exchange_record(decoder_of(info), DECODER_SET_OUTPUT, video_of(info).buffers.decoder_frame);
    sync_decoder_input(info, 0xFFFFFFFF, kAnnexBStartCode);
    if (replay_parameter_sets(info, kAvcSequenceParameterSet, false) != kOk) return kFailed;
    return decode_frames(info, request);
}

Status start_decode_hevc(mpegInInfo& info, const start_request& request) {
    if (restart(info, true, true) != kOk) return kFailed;
    send_code(decoder_of(info), DECODER_SET_OUTPUT);
    sync_decoder_input(info, 0xFFFFFFFF, kAnnexBStartCode);
    if (replay_parameter_sets(info, kHevcVideoParameterSet, true) != kOk) return kFailed;
    return decode_frames(info, request);
}

Status start_decode_prores(mpegInInfo& info, const start_request& request) {
    if (restart(info, true, true) != kOk) return kFailed;
    send_code(decoder_of(info), DECODER_SET_OUTPUT);
    // kProres sends no time with its pushes, so the time of the first packet goes in here; a
    // negative one is no time.
    if (video_reader_of(info).packet().time >= 0) send_decoder_timestamp(info);
    return decode_frames(info, request);
}

Status start_decode_mpeg4(mpegInInfo& info, const start_request& request) {
    VideoState& video = video_of(info);
    video.buffers.decoder_frame = frame_desc{};
    send_code(decoder_of(info), DECODER_RESTART);
    send_code(decoder_of(info), DECODER_SET_OUTPUT);
    if (!call_decoder_hook(info, 0)) return kFailed;
    video.buffers.decode_set = 1;
    info.picture_time = kNoTime;
    if (video.format.mpeg4_short_header) {
        sync_decoder_input(info, kShortVideoMask, kShortVideoStart);
    } else {
        sync_decoder_input(info, kAnyStartCode, kStartCodePrefixWord);
    }
    return decode_frames(info, request);
}

Status start_decode_vc1(mpegInInfo& info, const start_request& request) {
    bufstream& decoder = decoder_of(info);
    send_code(decoder, DECODER_RESET);
    if (!call_decoder_hook(info, 0)) return kFailed;
    send_vc1_sequence(info, decoder);
    // The sequence data goes in before the parser is set up. An answer other than 0 ends the start
    // before pictures are switched on.
    if (send_code(decoder, DECODER_INIT_FRAME_PARSER) != 0)
        return host_of(info).fail("Could not find initialize frame parser");
    send_code(decoder, DECODER_SET_OUTPUT);
    send_code(decoder, VIDEO_VC1_START_SEQUENCE, 1);
    send_code(decoder, VIDEO_VC1_START_PICTURES, 1);
    info.picture_time = kNoTime;
    if (video_reader_of(info).packet().time >= 0) send_decoder_timestamp(info);
    return decode_frames(info, request);
}

Status decode_next_picture_j2k(mpegInInfo& info, int32_t, bool deliver) {
    VideoState& video = video_of(info);
    VideoDecoder& state = video.decoder;
    bufstream& decoder = decoder_of(info);
    const bool two_fields = (video.format.mj2_flags & SCAN_INTERLACED) != 0;
    const bool top_first = (video.format.mj2_flags & SCAN_TOP_FIELD_FIRST) != 0;
    frame_desc frame{};
    const bool to_host = deliver && info.external_frame_desc;
    if (to_host) {
        frame = *info.external_frame_desc;
        // Each field is copied as a picture of half the height over every other line: 1080 lines
        // with a stride of 1920 become 540 lines with a stride of 3840. Only the local copy of the
        // descriptor changes.
        if (two_fields) {
            frame.height /= 2;
            for (int plane = 0; plane < 4; ++plane) {
                if (frame.planes[plane]) frame.strides[plane] *= 2;
            }
        }
    }
    send_code(decoder, DECODER_SET_OUTPUT);
    state.time_sent = false;
    bool lost = false;
    for (int field = 0; field < (two_fields ? 2 : 1); ++field) {
        if (read_mj2_frame(info) != kOk) {
            // A failed read is an error unless the data has ended. At the end the decoder is
            // flushed up to three times, and the whole host frame turns black even when its first
            // field was decoded.
            if (!video_reader_of(info).end_of_stream) return kFailed;
            for (int flush = 0; flush < 3 && (push_end_of_input(decoder),
                                              (send_code(decoder, VIDEO_STATUS) & kComplete) == 0);
                 ++flush) {
            }
            if (to_host) blank_picture(*info.external_frame_desc);
            info.picture_substituted = deliver ? 1 : info.picture_substituted;
            break;
        }
        if (!state.time_sent && video_reader_of(info).packet().time >= 0) send_decoder_timestamp(info);
        push_until_refused(decoder, state.frame_buffer.span().first(state.frame_bytes));
        // read_mj2_frame appends at frame_bytes, so the count must be 0 again before the second
        // field is read.
        state.frame_bytes = 0;
        uint32_t status = 0;
        // Waits at most 64 polls; a field not complete by then is lost to the host.
        for (int poll = 0; poll < 64 && ((status = send_code(decoder, VIDEO_STATUS)) & kComplete) == 0;
             ++poll) {
        }
        if (to_host && (status & (kComplete | kValid)) != (kComplete | kValid)) {
            lost = true;
        } else if (to_host) {
            frame_desc target = frame;
            // The first field fills the lines of its parity.
            const bool even_lines = (field == 0) == top_first || !two_fields;
            if (two_fields && !even_lines) {
                for (int plane = 0; plane < 4; ++plane) {
                    if (target.planes[plane])
                        target.planes[plane] += info.external_frame_desc->strides[plane];
                }
            }
            lost = lost || decoder.auxinfo(&decoder, info.copy_option, VIDEO_COPY_PICTURE, &target,
                                           sizeof target) != 0;
        }
        // Both fields share the time of the first.
        if (field == 0) info.picture_time = query_picture_time(info);
    }
    // A codestream that the decoder cannot decode, or a picture that it cannot copy, leaves no picture of
    // this frame: the host's frame is shown black rather than with the frame before.
    if (lost) {
        // The descriptor is not null here, since lost is set only when to_host holds.
        blank_picture(*info.external_frame_desc);
        info.picture_substituted = 1;
    }
    info.temporal_reference = 0;
    info.picture_type = info.picture_coding_type = PICTURE_I;
    info.progressive_frame = two_fields ? 0 : 1;
    info.top_field_first = two_fields && !top_first ? 0 : 1;
    info.repeat_first_field = 0;
    return kOk;
}

Status start_decode_j2k(mpegInInfo& info, const start_request& request) {
    VideoDecoder& state = video_of(info).decoder;
    bufstream& decoder = decoder_of(info);
    // Bytes left from a frame cut short would otherwise stand in front of the next one.
    state.frame_bytes = 0;
    send_code(decoder, DECODER_RESTART);
    if (!call_decoder_hook(info, 0)) return kFailed;
    send_code(decoder, DECODER_SET_OUTPUT);
    info.picture_time = kNoTime;
    return decode_frames(info, request);
}

// A failed read, at the end of the data too, is not passed on as a failure: a picture due for
// delivery is black, and the call answers kOk.
Status decode_next_picture_mjpeg(mpegInInfo& info, int32_t, bool deliver) {
    VideoDecoder& state = video_of(info).decoder;
    const MpegInComponentTable& components = info.context->components;
    PictureBuffers& buffers = video_of(info).buffers;
    const bool to_host = info.external_frame_desc && info.external_frame_desc->planes[0];
    // Without the host's frame, the picture goes into the library's buffers and is published from there.
    const Planes& own = buffers.sets[buffers.decode_set];
    const bool to_library = !to_host && buffers.geometry && own[0];
    const bool read = read_mjpeg_frame(info) == kOk;
    // Frames coded one at a time come out of the decoder as they go in: the picture has its packet's time.
    if (read) info.picture_time = state.frame_time;
    if (deliver && (to_host || to_library)) {
        const frame_desc frame = to_host ? *info.external_frame_desc : describe_set(buffers, own);
        // A frame that cannot be read or decoded is shown black rather than with the frame before.
        const bool decoded =
            read &&
            components.mjpg.entries(state.frame_buffer.data(), uint32_t(state.frame_bytes), frame.planes[0],
                                    frame.strides[0], frame.width, frame.height, 0, frame.fourcc, nullptr,
                                    host_of(info).callbacks()) == MJPG_DECOMPRESSED;
        if (!decoded) {
            blank_picture(frame);
            info.picture_substituted = 1;
        }
        if (to_library) {
            // The finished set is noted as display_set before the buffers are flipped; a black
            // substitute is published in the same way.
            buffers.display_set = buffers.decode_set;
            output_picture(info, &own);
            flip_picture_buffers(info);
        }
    }
    // Cleared after a failed read as well, because read_mjpeg_frame appends to what the buffer
    // holds.
    state.frame_bytes = 0;
    info.temporal_reference = 0;
    info.picture_type = info.picture_coding_type = PICTURE_I;
    info.progressive_frame = 1;
    info.top_field_first = 1;
    info.repeat_first_field = 0;
    return kOk;
}

Status decode_next_picture_dv(mpegInInfo& info, int32_t, bool deliver) {
    VideoDecoder& state = video_of(info).decoder;
    const MpegInComponentTable& components = info.context->components;
    if (read_raw_dv_frame(info) != kOk) {
        // A frame cut short by the end of the data, or not found: the host's frame is shown black rather
        // than with the frame before.
        if (deliver && info.external_frame_desc) {
            blank_picture(*info.external_frame_desc);
            info.picture_substituted = 1;
        }
        return kOk;
    }
    info.picture_time = state.frame_time;
    if (deliver && info.external_frame_desc && info.external_frame_desc->planes[0] &&
        components.dv.entries.DVDecompressBuffer) {
        frame_desc& frame = *info.external_frame_desc;
        const int32_t result = components.dv.entries.DVDecompressBuffer(
            state.dv_decoder, state.frame_buffer.data(), uint32_t(state.frame_bytes), frame.planes[0],
            frame.strides[0], frame.width, frame.height, 0, frame.fourcc, 0, nullptr);
        // The header is parsed only for a frame that was decompressed; after a failure, info keeps
        // what it held from before.
        if (result != DV_DECOMPRESSED) {
            blank_picture(frame);
            info.picture_substituted = 1;
        } else {
            parse_dv_header(info, state.frame_buffer.span().first(state.frame_bytes));
        }
    }
    return kOk;
}

// Unlike start_decode_j2k, this need not clear frame_bytes: Motion JPEG clears it after each
// picture, and the DV reader before each frame.
Status start_decode_generic(mpegInInfo& info, const start_request& request) {
    info.picture_time = kNoTime;
    return decode_frames(info, request);
}

}  // namespace trovix
