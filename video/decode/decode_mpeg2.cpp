// MPEG-1/2 video through mp2v_vdec: reordered here into the two buffer sets, or in the decoder's display
// order into the host's frame.
#include "video/decode/decode_mpeg2.h"

#include "video/decode/decode_steps.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kAnyStartCode = 0xFFFFFF00;
constexpr uint32_t kStartCodePrefixWord = 0x00000100;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kStopFlushing = VIDEO_STATUS_STOP | VIDEO_STATUS_ERRORS;
constexpr uint32_t kPictureOut = uint32_t{DECODER_OUTPUT_READY} | uint32_t{VIDEO_STATUS_COMPLETE};
/// Offers the decoder takes nothing of, without a picture coming out, before the decoder counts as stuck.
constexpr int kRefusedOffers = 3;
constexpr int kFlushesPerPass = 6;

// The stream can have ended with bytes still unread, and these are to be decoded before any flush.
bool at_end_of_data(const stream_reader& reader) { return reader.unread().empty() && reader.end_of_stream; }

void output_set(mpegInInfo& info, int set) {
    const Planes planes = video_of(info).buffers.sets[set];
    output_picture(info, &planes);
}

// With show_held the last reference picture is repeated in place of the lost one; otherwise no
// planes are given out. Both ways the picture is marked as a substitute.
void output_substitute(mpegInInfo& info, bool show_held) {
    VideoState& video = video_of(info);
    if (show_held) {
        output_set(info, video.buffers.display_set);
    } else {
        output_picture(info, nullptr);
    }
    info.picture_substituted = 1;
}

/// Step 7: what is shown for the picture that came out last.
void show_picture(mpegInInfo& info, bool ready) {
    // A B picture is still in decode_set, while a reference picture has already become
    // display_set. A B picture without usable pixels is replaced by the held reference picture if
    // that one was ready; a reference picture without them is never replaced by an older one.
    VideoState& video = video_of(info);
    if (info.picture_type == PICTURE_B) {
        if (ready) {
            output_set(info, video.buffers.decode_set);
        } else {
            output_substitute(info, video.decoder.held_ready);
        }
    } else if (ready) {
        output_set(info, video.buffers.display_set);
    } else {
        output_substitute(info, false);
    }
}

/// When the decoder has no further picture: a black one, marked as a substitute.
Status end_without_picture(mpegInInfo& info, bool deliver) {
    bufstream& decoder = *video_of(info).decoder.stream;
    if (deliver) output_substitute(info, false);
    store_picture_info(info, fetch_record<video_picture_record>(decoder, DECODER_FRAME_INFO));
    return kOk;
}

}  // namespace

// Decodes until the picture with the temporal reference in wanted comes out; the pictures before
// it are decoded but not shown.
Status decode_next_picture_mpeg2(mpegInInfo& info, int32_t wanted, bool deliver) {
    static constexpr const char* kOperation = "decode_next_picture_mpeg2";
    VideoState& video = video_of(info);
    VideoDecoder& state = video.decoder;
    PictureBuffers& buffers = video.buffers;
    bufstream& decoder = *state.stream;
    const int32_t first = info.temporal_reference;
    // The wanted picture is the one that came out last, so it is shown from its buffer set without
    // further decoding.
    if (wanted >= 0 && first == wanted) {
        if (deliver) show_picture(info, info.picture_type == PICTURE_B || state.held_ready);
        return kOk;
    }
    bool flushed = false;
    int refused = 0;
    for (;;) {
        exchange_record(decoder, DECODER_SET_OUTPUT, buffers.decoder_frame);
        const uint32_t status = send_code(decoder, DECODER_STATUS);
        if (follow_status_records(info, status) != kOk) return kFailed;
        const bool new_group = (status & VIDEO_STATUS_NEW_GOP) != 0;
        // A new group numbers its pictures from 0 again, so a higher reference would be waited for
        // in vain. If the last picture had 11 and 12 is wanted, the new group turns wanted into 0.
        if (new_group && !state.counting && info.temporal_reference >= 0 &&
            wanted >= info.temporal_reference) {
            wanted = 0;
        }
        if ((status & DECODER_OUTPUT_READY) != 0) {
            refused = 0;
            take_picture_record(info);
            // Finds a new group that the status did not report. B pictures fall back only a little
            // behind their reference picture: with first 11 and an anchor_distance of 3, a
            // reference of 8 is still the same group, while 2 means a new one.
            if (!new_group && !state.counting && info.anchor_distance > 0 &&
                info.temporal_reference < first - info.anchor_distance) {
                wanted = 0;
            }
            // The pixels are there when the picture is valid; the time's readiness does not change them.
            const bool ready = buffers.vro_resized ? true : (status & VIDEO_STATUS_PICTURE_VALID) != 0;
            if (info.picture_type != PICTURE_B) {
                state.held_ready = ready;
                // Counts on from current_frame by the distance of the references: with
                // current_frame 100, wanted 4 and a reference of 7, the held picture is frame 103.
                state.held_frame_number = info.current_frame - wanted + info.temporal_reference;
                // The set just decoded must be noted before the flip. Record and time are kept
                // beside it, because redeliver_picture_mpeg2 may need them after later B pictures
                // have overwritten those in info.
                buffers.display_set = buffers.decode_set;
                save_picture_info(info, state.held_picture_record);
                state.held_picture_time = info.picture_time;
                flip_picture_buffers(info);
            }
            if (wanted < 0 || info.temporal_reference == wanted) {
                if (deliver) show_picture(info, ready);
                return kOk;
            }
            continue;
        }
        // One push announces the end of the input. Pictures that still come out are taken above;
        // the first poll without one ends the call.
        if (flushed) return end_without_picture(info, deliver);
        const ByteSpan bytes = bytes_to_feed(info);
        if (bytes.empty()) {
            if (video_reader_of(info).error)
                return host_of(info).fail("Could not advance video pointer in %s", kOperation);
            push_end_of_input(decoder);
            flushed = true;
            continue;
        }
        const size_t taken = push_bytes(decoder, bytes);
        // Counts the offers of which nothing was taken since the last picture, not only those in a
        // row; the third fails the call.
        if (taken == 0 && ++refused >= kRefusedOffers)
            return host_of(info).fail("Unable to send data to decoder");
        if (advance_fed_bytes(info, taken, kOperation) != kOk) return kFailed;
    }
}

// Gives out the held reference picture again without decoding, with its own record and time, so
// info describes that picture and not the B picture decoded last.
void redeliver_picture_mpeg2(mpegInInfo& info) {
    VideoDecoder& state = video_of(info).decoder;
    if (state.held_ready) {
        output_set(info, video_of(info).buffers.display_set);
    } else {
        output_substitute(info, false);
    }
    store_picture_info(info, &state.held_picture_record);
    info.picture_time = state.held_picture_time;
    // Set only after the record was stored: no MPEG-2 picture has this reference, as theirs have
    // ten bits and end at 1023.
    state.held_picture_record.temporal_reference = UINT32_MAX;
}

// Moves the input to the next start code of any kind; unlike start_decode_no_reorder_mpeg2, it
// sends no stored headers.
Status start_decode_mpeg2(mpegInInfo& info, const start_request& request) {
    bufstream& decoder = *video_of(info).decoder.stream;
    send_code(decoder, DECODER_RESET);
    if (!call_decoder_hook(info, 0)) return kFailed;
    send_decoder_options(info);
    info.picture_time = kNoTime;
    sync_decoder_input(info, kAnyStartCode, kStartCodePrefixWord);
    return decode_frames(info, request);
}

// Pictures arrive in display order, so no reference picture is held and no buffer set is flipped;
// the picture goes straight to the host's frame.
Status decode_next_picture_no_reorder_mpeg2(mpegInInfo& info, int32_t wanted, bool deliver) {
    static constexpr const char* kOperation = "decode_next_picture_no_reorder_mpeg2";
    VideoState& video = video_of(info);
    VideoDecoder& state = video.decoder;
    bufstream& decoder = *state.stream;
    stream_reader& reader = video_reader_of(info);
    bool flushing = at_end_of_data(reader);
    int flushes = 0;
    int refused = 0;
    for (;;) {
        exchange_record(decoder, DECODER_SET_OUTPUT, video.buffers.decoder_frame);
        const uint32_t status =
            send_code(decoder, flushing ? uint32_t{DECODER_STATUS} : uint32_t{VIDEO_STATUS});
        if (follow_status_records(info, status) != kOk) return kFailed;
        // While data is still fed, a picture needs both bits; during the flush either one is
        // enough.
        const bool picture = flushing ? (status & kPictureOut) != 0 : (status & kPictureOut) == kPictureOut;
        if (picture) {
            refused = 0;
            take_picture_record(info);
            // A negative wanted becomes the reference of the first picture that comes out, which
            // therefore ends the call.
            if (wanted < 0) wanted = info.temporal_reference;
            if (info.temporal_reference != wanted) continue;
            if (deliver && !state.seek_stepping && !state.decode_only && info.external_frame_desc) {
                if ((status & VIDEO_STATUS_PICTURE_VALID) != 0) {
                    copy_picture_to_host(info);
                } else {
                    pass_blank_to_host(info);
                }
            }
            return kOk;
        }
        if (flushing) {
            // The flush ends at an empty status, at a stop or error bit, or at the seventh poll
            // without a picture.
            if (status == 0 || (status & kStopFlushing) != 0 || ++flushes > kFlushesPerPass) break;
            push_end_of_input(decoder);
            continue;
        }
        const ByteSpan bytes = bytes_to_feed(info);
        if (bytes.empty()) {
            if (reader.error) return host_of(info).fail("Could not advance video pointer in %s", kOperation);
            flushing = true;
            push_end_of_input(decoder);
            continue;
        }
        const size_t taken = push_bytes(decoder, bytes);
        if (taken == 0 && ++refused >= kRefusedOffers)
            return host_of(info).fail("Unable to send data to decoder");
        if (advance_fed_bytes(info, taken, kOperation) != kOk) return kFailed;
    }
    // No picture came: the host's frame is shown black.
    if (deliver && info.external_frame_desc) pass_blank_to_host(info);
    // Without a delivery the flag keeps its value, as no substitute was shown.
    info.picture_substituted = deliver ? 1 : info.picture_substituted;
    store_picture_info(info, fetch_record<video_picture_record>(decoder, DECODER_FRAME_INFO));
    return kOk;
}

Status start_decode_no_reorder_mpeg2(mpegInInfo& info, const start_request& request) {
    VideoState& video = video_of(info);
    bufstream& decoder = *video.decoder.stream;
    video.buffers.decoder_frame = frame_desc{};
    send_code(decoder, DECODER_RESTART);
    if (!call_decoder_hook(info, 0)) return kFailed;
    send_decoder_options(info);
    video.buffers.decode_set = 1;
    info.picture_time = kNoTime;
    sync_decoder_input(info, kAnyStartCode, kStartCodePrefixWord);
    stream_reader& reader = video_reader_of(info);
    const ByteSpan next = reader.peek(4);
    // A start in the middle of a sequence lacks the picture size that the sequence header states,
    // so the stored headers go in first. Fewer than four bytes ahead count as no header. The check
    // needs the input already synchronised, and headers taken only in part fail the start.
    const bool at_sequence = next.size() == 4 && big_endian<4>(next) == kSequenceHeaderCode;
    const ByteSpan headers = video.decoder.header_bytes.span();
    if (!at_sequence && !headers.empty() && push_until_refused(decoder, headers) < headers.size()) {
        return host_of(info).fail("Unable to send seq hdr to video decoder");
    }
    return decode_frames(info, request);
}

}  // namespace trovix
