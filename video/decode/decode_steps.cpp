/*
 * Moves stream bytes from the video reader into the decoder and brings the decoder's answers back
 * into the instance. On the way in, bytes_to_feed yields a span, the caller pushes it, and
 * advance_fed_bytes passes what was taken, with the chunk's time sent ahead of its bytes. On the
 * way out, status bits lead to sequence and GOP records, and each picture's record and time are
 * copied into the public fields. The shared state is the VideoDecoder: its time_sent pair follows
 * the reader's chunk serial, and its decode_only mark steers the counting in decode_frames.
 */
#include "video/decode/decode_steps.h"

#include <utility>

#include "video/video_state.h"

namespace trovix {

// Leaves the reader where it is, so a caller that pushes only part of the span gets the rest on
// the next call, once advance_fed_bytes has passed the part taken.
ByteSpan bytes_to_feed(mpegInInfo& info) {
    stream_reader& reader = video_reader_of(info);
    VideoDecoder& decoder = video_of(info).decoder;
    ByteSpan bytes = reader.unread();
    if (bytes.empty()) bytes = reader.refill_stream_buffer();
    // The serial is compared after the refill, since the refill may have entered a new chunk. A
    // new serial makes the time due again; within the same chunk time_sent stays set, so a chunk
    // pushed in several parts sends its time once.
    if (reader.chunk_serial() != decoder.time_sent_chunk) {
        decoder.time_sent = false;
        decoder.time_sent_chunk = reader.chunk_serial();
    }
    // Without start codes the decoder cannot see where a frame stops, so it is told the byte count
    // before the bytes arrive. frame_end_chunk limits this to once for a chunk: a later call sees
    // only the remainder, whose size would be a wrong frame length.
    if (decoder.frames_without_start_codes && !bytes.empty() &&
        reader.chunk_serial() != decoder.frame_end_chunk) {
        decoder.frame_end_chunk = reader.chunk_serial();
        if (decoder.stream) send_code(*decoder.stream, VIDEO_HINT_FRAME_END, uint32_t(bytes.size()));
    }
    // A packet only to be decoded may have a negative time; its mark goes with it all the same.
    const bool timed = reader.packet().time >= 0 || reader.packet().decode_only != 0;
    if (!bytes.empty() && !decoder.time_sent && timed) send_decoder_timestamp(info);
    return bytes;
}

Status advance_fed_bytes(mpegInInfo& info, size_t taken, const char* operation) {
    stream_reader& reader = video_reader_of(info);
    // Taking nothing is no failure, and the reader is not touched. A refusal by the reader fails
    // the operation only when it also left reader.error set.
    if (taken == 0 || reader.advance_video_pointer(taken)) return kOk;
    if (!reader.error) return kOk;
    return host_of(info).fail("Could not advance video pointer in %s", operation);
}

void send_decoder_timestamp(mpegInInfo& info) {
    VideoDecoder& decoder = video_of(info).decoder;
    stream_reader& reader = video_reader_of(info);
    if (!decoder.stream) return;
    // A picture that the container needs decoded but not shown comes out marked, and is passed over.
    const bool decode_only = decoder.decode_only_request || reader.packet().decode_only != 0;
    // The decode-only mark travels in first_value beside the time; query_picture_time reads the
    // low byte of the same field when the picture comes out.
    decoder_time time{.time = reader.packet().time, .first_value = decode_only ? 1u : 0u};
    exchange_record(*decoder.stream, DECODER_SET_TIME, time);
    decoder.time_sent = true;
    decoder.time_sent_chunk = reader.chunk_serial();
}

// Needs an existing decoder stream. Besides returning the time it refreshes decoder.decode_only,
// which decode_frames reads to decide whether the picture counts.
int64_t query_picture_time(mpegInInfo& info) {
    VideoDecoder& decoder = video_of(info).decoder;
    const auto* time = fetch_record<decoder_time>(*decoder.stream, VIDEO_GET_PICTURE_TIME);
    if (!time) {
        // Cleared so that the mark of an earlier picture does not keep this one from being
        // counted.
        decoder.decode_only = false;
        return kNoTime;
    }
    decoder.decode_only = (time->first_value & 0xFF) != 0;
    return time->time;
}

// Pushes the whole span, however little the decoder takes at a time: of 10 bytes it may take 6,
// and the next round offers the last 4. An empty span is a failure, not a success with nothing to
// do.
Status send_to_decoder(mpegInInfo& info, ByteSpan bytes) {
    if (bytes.empty()) return kFailed;
    bufstream& decoder = *video_of(info).decoder.stream;
    size_t sent = 0;
    while (sent < bytes.size()) {
        const size_t taken = push_bytes(decoder, bytes.subspan(sent));
        // A push that takes nothing has to end the loop, or it would offer the same bytes forever.
        if (taken == 0) return host_of(info).fail("Unable to send data to decoder");
        sent += taken;
    }
    return kOk;
}

Status send_4_bytes(mpegInInfo& info, bufstream& decoder, uint32_t word) {
    // The most significant byte goes first, as start codes lie in the stream: 0x000001B3 is sent
    // as 00 00 01 B3.
    const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    size_t sent = 0;
    while (sent < sizeof bytes) {
        const size_t taken = push_bytes(decoder, ByteSpan(bytes).subspan(sent));
        if (taken == 0) return host_of(info).fail("Unable to send 4 bytes to decoder");
        sent += taken;
    }
    return kOk;
}

// A null record leaves the previous picture's values in place.
void store_picture_info(mpegInInfo& info, const video_picture_record* record) {
    if (!record) return;
    const VideoCodec codec = video_of(info).format.codec;
    info.temporal_reference = static_cast<int32_t>(record->temporal_reference);
    // MPEG-4 types are read from picture_type, the others from picture_coding_type.
    // save_picture_info fills both to match.
    uint32_t type = codec == VideoCodec::mpeg4 ? record->picture_type : record->picture_coding_type;
    if (codec == VideoCodec::hevc) {
        // HEVC numbers its picture types differently, so they are translated to the PICTURE_
        // values that the instance reports for the other codecs.
        switch (type) {
            case HEVC_PICTURE_B: type = PICTURE_B; break;
            case HEVC_PICTURE_P: type = PICTURE_P; break;
            case HEVC_PICTURE_I: type = PICTURE_I; break;
            default: type = VIDEO_PICTURE_OTHER; break;
        }
    }
    // A type of zero is reported as a B picture, so picture_type is not zero after a record was
    // stored.
    if (type == 0) type = PICTURE_B;
    info.picture_type = type;
    info.picture_coding_type = type;
    info.vbv_delay = record->vbv_delay;
    info.full_pel_forward_vector = record->full_pel_forward_vector;
    info.forward_f_code = record->forward_f_code;
    info.full_pel_backward_vector = record->full_pel_backward_vector;
    info.backward_f_code = record->backward_f_code;
    // The fields below exist only in MPEG-2's extensions; for other video they keep what they
    // held.
    if (!info.mpeg2_video) return;
    // The two-by-two table is flattened row by row, index = row * 2 + column, so f_code[1][0]
    // lands in element 2. save_picture_info undoes it in the same order.
    info.f_code[0] = record->f_code[0][0];
    info.f_code[1] = record->f_code[0][1];
    info.f_code[2] = record->f_code[1][0];
    info.f_code[3] = record->f_code[1][1];
    info.intra_dc_precision = record->intra_dc_precision;
    info.picture_structure = record->picture_structure;
    info.top_field_first = record->top_field_first;
    info.frame_pred_frame_dct = record->frame_pred_frame_dct;
    info.concealment_motion_vectors = record->concealment_motion_vectors;
    info.q_scale_type = record->q_scale_type;
    info.intra_vlc_format = record->intra_vlc_format;
    info.alternate_scan = record->alternate_scan;
    info.repeat_first_field = record->repeat_first_field;
    info.chroma_420_type = record->chroma_420_type;
    info.progressive_frame = record->progressive_frame;
    info.composite_display_flag = record->composite_display_flag;
    // Without the flag the five composite fields are not updated, so they mean something only
    // while composite_display_flag is set.
    if (record->composite_display_flag) {
        info.v_axis = record->v_axis;
        info.field_sequence = record->field_sequence;
        info.sub_carrier = record->sub_carrier;
        info.burst_amplitude = record->burst_amplitude;
        info.sub_carrier_phase = record->sub_carrier_phase;
    }
    // The count is clamped before it bounds the loop: a record claiming 5 offsets gives 3, the
    // number save_picture_info copies back.
    info.number_of_frame_centre_offsets = std::min<uint32_t>(record->number_of_frame_centre_offsets, 3);
    for (uint32_t i = 0; i < info.number_of_frame_centre_offsets; ++i) {
        info.frame_centre_horizontal_offset[i] =
            static_cast<int32_t>(record->frame_centre_horizontal_offset[i]);
        info.frame_centre_vertical_offset[i] = static_cast<int32_t>(record->frame_centre_vertical_offset[i]);
    }
    info.load_intra_quantiser_matrix = record->load_intra_quantiser_matrix;
    info.load_non_intra_quantiser_matrix = record->load_non_intra_quantiser_matrix;
    info.load_chroma_intra_quantiser_matrix = record->load_chroma_intra_quantiser_matrix;
    info.load_chroma_non_intra_quantiser_matrix = record->load_chroma_non_intra_quantiser_matrix;
}

// The reverse of store_picture_info, turning the instance's fields into a record that can be
// stored again later.
void save_picture_info(const mpegInInfo& info, video_picture_record& record) {
    // Starts from zeros so that nothing of an earlier picture stays in fields not assigned below.
    record = video_picture_record{};
    const bool mpeg4 = video_of(info).format.codec == VideoCodec::mpeg4;
    record.temporal_reference = static_cast<uint32_t>(info.temporal_reference);
    // For MPEG-4 the coding type is one less than the reported type: a reported 2 is saved as
    // coding type 1 and picture_type 2. Storing the record again reads picture_type, so 2 comes
    // back.
    record.picture_coding_type = mpeg4 ? info.picture_type - 1 : info.picture_type;
    record.picture_type = info.picture_type;
    record.vbv_delay = info.vbv_delay;
    record.full_pel_forward_vector = info.full_pel_forward_vector;
    record.forward_f_code = info.forward_f_code;
    record.full_pel_backward_vector = info.full_pel_backward_vector;
    record.backward_f_code = info.backward_f_code;
    record.f_code[0][0] = info.f_code[0];
    record.f_code[0][1] = info.f_code[1];
    record.f_code[1][0] = info.f_code[2];
    record.f_code[1][1] = info.f_code[3];
    record.intra_dc_precision = info.intra_dc_precision;
    record.picture_structure = info.picture_structure;
    record.top_field_first = info.top_field_first;
    record.frame_pred_frame_dct = info.frame_pred_frame_dct;
    record.concealment_motion_vectors = info.concealment_motion_vectors;
    record.q_scale_type = info.q_scale_type;
    record.intra_vlc_format = info.intra_vlc_format;
    record.alternate_scan = info.alternate_scan;
    record.repeat_first_field = info.repeat_first_field;
    record.chroma_420_type = info.chroma_420_type;
    record.progressive_frame = info.progressive_frame;
    record.composite_display_flag = info.composite_display_flag;
    record.v_axis = info.v_axis;
    record.field_sequence = info.field_sequence;
    record.sub_carrier = info.sub_carrier;
    record.burst_amplitude = info.burst_amplitude;
    record.sub_carrier_phase = info.sub_carrier_phase;
    record.number_of_frame_centre_offsets = std::min<uint32_t>(info.number_of_frame_centre_offsets, 3);
    for (int i = 0; i < 3; ++i) {
        record.frame_centre_horizontal_offset[i] =
            static_cast<uint32_t>(info.frame_centre_horizontal_offset[i]);
        record.frame_centre_vertical_offset[i] = static_cast<uint32_t>(info.frame_centre_vertical_offset[i]);
    }
    record.load_intra_quantiser_matrix = info.load_intra_quantiser_matrix;
    record.load_non_intra_quantiser_matrix = info.load_non_intra_quantiser_matrix;
    record.load_chroma_intra_quantiser_matrix = info.load_chroma_intra_quantiser_matrix;
    record.load_chroma_non_intra_quantiser_matrix = info.load_chroma_non_intra_quantiser_matrix;
}

// The time is restored separately because the picture record does not carry it.
void restore_held_picture_info(mpegInInfo& info) {
    store_picture_info(info, &video_of(info).decoder.held_picture_record);
    info.picture_time = video_of(info).decoder.held_picture_time;
}

void store_gop_record(mpegInInfo& info, const video_gop_record* record) {
    if (!record) return;
    info.tc_drop_frame = record->drop_frame_flag;
    info.tc_hours = record->hours;
    info.tc_minutes = record->minutes;
    info.tc_seconds = record->seconds;
    info.tc_pictures = record->pictures;
    info.tc_closed_gop = record->closed_gop;
    info.tc_broken_link = record->broken_link;
}

Status apply_sequence_record(mpegInInfo& info, const video_sequence_record* record) {
    // A missing record or a zero dimension is taken as nothing to follow, not as an error.
    if (!record || record->horizontal_size == 0 || record->vertical_size == 0) return kOk;
    VideoState& video = video_of(info);
    PictureBuffers& buffers = video.buffers;
    // Only the width decides. For a VRO source a differing width is remembered and the buffer is
    // allocated the first time; a return to the instance's width clears the mark but leaves the
    // buffer for the next change.
    if (record->horizontal_size == info.width) {
        buffers.vro_resized = false;
    } else if (info.context->source.kind.is_vro) {
        buffers.vro_resized = true;
        buffers.vro_width = record->horizontal_size;
        if (!buffers.vro_buffer[0] && alloc_vro_buffer(info) != kOk) return kFailed;
    }
    // The first non-zero aspect ratio code stays; later sequences do not replace it.
    if (info.aspect_ratio_information == 0) info.aspect_ratio_information = record->aspect_ratio_information;
    const VideoCodec codec = video.format.codec;
    if (codec != VideoCodec::mpeg4) {
        // These codecs are exempt from the frame rate comparison, but still take over the bit rate
        // and buffer size below. MPEG-4 skips the whole block.
        const bool own_timing = codec == VideoCodec::j2k || codec == VideoCodec::avc ||
                                codec == VideoCodec::hevc || codec == VideoCodec::prores;
        // The decoder reports the code as the stream has it, the instance as the sequence header counts it.
        if (!own_timing &&
            sequence_frame_rate_code(record->frame_rate_code) != video.format.sequence_frame_rate_code) {
            return host_of(info).fail("Frame rate change is not yet supported");
        }
        info.bit_rate_value = record->bit_rate_value;
        info.vbv_buffer_size = record->vbv_buffer_size;
    }
    info.constrained_parameters_flag = record->constrained_parameters_flag;
    return kOk;
}

// Both bits may be set in one status word. The sequence is followed first, and if it fails the GOP
// record is not fetched.
Status follow_status_records(mpegInInfo& info, uint32_t status) {
    bufstream& decoder = *video_of(info).decoder.stream;
    if ((status & VIDEO_STATUS_NEW_SEQUENCE) != 0) {
        if (apply_sequence_record(info, fetch_record<video_sequence_record>(decoder, VIDEO_GET_SEQUENCE)) !=
            kOk) {
            return kFailed;
        }
    }
    if ((status & VIDEO_STATUS_NEW_GOP) != 0)
        store_gop_record(info, fetch_record<video_gop_record>(decoder, VIDEO_GET_GOP));
    return kOk;
}

// When the decoder has no record the picture fields stay as they were, but picture_time is still
// set, to kNoTime if the time is missing too.
void take_picture_record(mpegInInfo& info) {
    store_picture_info(
        info, fetch_record<video_picture_record>(*video_of(info).decoder.stream, DECODER_FRAME_INFO));
    info.picture_time = query_picture_time(info);
}

bool call_decoder_hook(mpegInInfo& info, int32_t created) {
    if (!info.decoder_hook) return true;
    // The hook accepts with 0, the opposite sense of this function's result.
    return info.decoder_hook(info.user_handle, video_of(info).decoder.stream.get(), created) == 0;
}

void send_decoder_options(mpegInInfo& info) {
    VideoDecoder& decoder = video_of(info).decoder;
    send_code(*decoder.stream, DECODER_SET_OPTIONS, decoder.decoder_option_bits | info.decoder_options);
    // The exchange empties pass_over, so the hint goes out once and a later resend of the options
    // does not skip pictures again.
    if (const uint32_t pictures = std::exchange(decoder.pass_over, 0); pictures > 0)
        send_code(*decoder.stream, VIDEO_HINT_PASS_OVER, pictures);
}

void sync_decoder_input(mpegInInfo& info, uint32_t mask, uint32_t value) {
    stream_reader& reader = video_reader_of(info);
    // The search may move the reader into another chunk, so the serial and the packet time are
    // read only after it.
    reader.next_start_code(mask, value);
    VideoDecoder& decoder = video_of(info).decoder;
    decoder.time_sent = false;
    decoder.time_sent_chunk = reader.chunk_serial();
    // Without a time here time_sent stays false, and bytes_to_feed can still send the mark of a
    // decode-only packet.
    if (reader.packet().time >= 0) send_decoder_timestamp(info);
}

void copy_picture_to_host(mpegInInfo& info) {
    frame_desc* frame = info.external_frame_desc;
    if (!frame) return;
    bufstream& decoder = *video_of(info).decoder.stream;
    if (decoder.auxinfo(&decoder, info.copy_option, VIDEO_COPY_PICTURE, frame, sizeof *frame) != 0) {
        blank_picture(*frame);
        info.picture_substituted = 1;
    }
}

void pass_blank_to_host(mpegInInfo& info) {
    frame_desc* frame = info.external_frame_desc;
    if (!frame) return;
    // Blanked before the hand-over, so the decoder receives a frame whose contents are already
    // set.
    blank_picture(*frame);
    info.picture_substituted = 1;
    bufstream& decoder = *video_of(info).decoder.stream;
    decoder.auxinfo(&decoder, 0, VIDEO_PASS_SUBSTITUTE, frame, sizeof *frame);
}

// Runs the codec's decode operation from the function table until the requested number of pictures
// has come out. Only the last is delivered: with a count of 3 the calls get deliver false, false,
// true.
Status decode_frames(mpegInInfo& info, const start_request& request) {
    VideoDecoder& decoder = video_of(info).decoder;
    int32_t count = request.count;
    Status result = kOk;
    for (;;) {
        // Reset before each call, so -1 remains when no picture record was stored.
        info.temporal_reference = -1;
        result = info.context->functions.decode_next_picture(info, request.wanted, count == 1);
        // At the end of the video no picture is left to count, decode-only or not.
        if (result != kOk || decoder.video_ended) break;
        // A decode-only picture leaves the count alone. If it comes out while count is 1, the next
        // call is again asked to deliver.
        if (!decoder.decode_only) --count;
        // The test follows the decoding, so a count of 0 still decodes one picture, without
        // delivering it.
        if (count < 1) break;
    }
    // The end of the video takes precedence over the last result, even a failed one.
    return decoder.video_ended ? kEnd : result;
}

}  // namespace trovix
