// SR mode's decode operations: the decoder is fed from the coded data of the current group, and goes on into
// the next group when that is used up.
#include <algorithm>

#include "video/decode/decode_steps.h"
#include "video/gop/gop_reader.h"
#include "video/video_state.h"

namespace trovix {
namespace {

/// Offers the decoder takes nothing of, without a picture coming out, before the decoder counts as stuck.
constexpr int kRefusedOffers = 3;

void output_set(mpegInInfo& info, int set) {
    const Planes planes = video_of(info).buffers.sets[set];
    output_picture(info, &planes);
}

/// The entry of a group by its temporal reference; null when none has it.
const gop_frame_entry* entry_of(const gop_record& record, int32_t temporal_reference) {
    for (int32_t i = 0; i < record.entry_count && i < kMaxGopEntries; ++i) {
        const gop_frame_entry& entry = record.entries[size_t(i)];
        if (int32_t(entry.temporal_reference) == temporal_reference) return &entry;
    }
    return nullptr;
}

/// The slot that holds a group, unless the read-ahead thread is filling it; -1 none.
int slot_of_group(const mpegInInfo& info, int32_t gop_number) {
    const GopReader& gop = gop_of(info);
    const int busy = slot_under_read(info);
    for (int slot = 0; slot < 2; ++slot) {
        const gop_record& record = gop.gop_slots[size_t(slot)];
        if (slot != busy && record.entry_count > 0 && record.gop_number == gop_number) return slot;
    }
    return -1;
}

/// Points the coded-frame fields at a picture of a group; false, with them empty, when its bytes are not at
/// hand.
bool publish_coded_frame(mpegInInfo& info, int32_t gop_number, int32_t temporal_reference) {
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    const int slot = slot_of_group(info, gop_number);
    if (slot >= 0) {
        const gop_record& record = gop_of(info).gop_slots[size_t(slot)];
        const gop_frame_entry* entry = entry_of(record, temporal_reference);
        if (entry && uint64_t{entry->data_offset} + entry->data_size <= record.data_length) {
            info.coded_frame = record.data + entry->data_offset;
            info.coded_frame_size = entry->data_size;
            return true;
        }
    }
    // The group's slot was read into again while the decoder still held pictures of it.
    uint32_t size = 0;
    const uint8_t* bytes = left_coded_picture(info, gop_number, temporal_reference, size);
    if (!bytes) return false;
    info.coded_frame = bytes;
    info.coded_frame_size = size;
    return true;
}

/// A reader over another instance hands out each decoded picture with its coded one, which its host may
/// take in place of the picture: one it cannot find fails.
Status publish_delivered_coded_frame(mpegInInfo& info, int32_t gop_number, int32_t temporal_reference) {
    if (publish_coded_frame(info, gop_number, temporal_reference) || !info.context->options.derived_reader)
        return kOk;
    return host_of(info).fail("decode_next_picture_SR(), temp_ref %d not found in GOP", temporal_reference);
}

/// With a `time`, the stored headers carry the time of the picture that follows them: a decoder that splits
/// the bytes into pictures gives a picture the time of the bytes where it begins, its headers included.
void restart_decoder(mpegInInfo& info, int64_t time = kNoTime) {
    VideoState& video = video_of(info);
    bufstream& decoder = *video.decoder.stream;
    send_code(decoder, DECODER_RESET);
    send_decoder_options(info);
    if (time != kNoTime) {
        decoder_time stamp{.time = time};
        exchange_record(decoder, DECODER_SET_TIME, stamp);
    }
    const ByteSpan headers = video.decoder.header_bytes.span();
    if (!headers.empty()) push_until_refused(decoder, headers);
    gop_of(info).sr_decoder_started = true;
}

/// A picture came out: an anchor is held for its display, and every picture is named by its group.
void keep_picture(mpegInInfo& info, bool ready, int32_t wanted) {
    VideoState& video = video_of(info);
    VideoDecoder& decoder = video.decoder;
    PictureBuffers& buffers = video.buffers;
    if (info.picture_type == PICTURE_B) return;
    decoder.held_ready = ready;
    decoder.held_frame_number = info.current_frame - wanted + info.temporal_reference;
    decoder.held_gop_number = gop_of(info).gop_current.gop_number;
    decoder.held_temporal_reference = info.temporal_reference;
    buffers.display_set = buffers.decode_set;
    save_picture_info(info, decoder.held_picture_record);
    flip_picture_buffers(info);
}

void publish_picture(mpegInInfo& info, bool ready) {
    VideoState& video = video_of(info);
    if (info.picture_type == PICTURE_B && ready) {
        output_set(info, video.buffers.decode_set);
    } else if (info.picture_type != PICTURE_B && video.decoder.held_ready) {
        output_set(info, video.buffers.display_set);
    } else {
        output_picture(info, nullptr);
        info.picture_substituted = 1;
    }
}

/// The current group is used up: feeding goes on with the next one. kEnd when the stream has no further
/// group.
Status feed_from_next_group(mpegInInfo& info) {
    GopReader& gop = gop_of(info);
    keep_left_group(info, gop.gop_slots[size_t(gop.current_gop_slot)]);
    const Status switched = switch_to_next_gop(info, gop.current_gop_slot);
    if (switched != kOk) return switched;
    gop.current_gop_slot = 1 - gop.current_gop_slot;
    gop.gop_slots[size_t(gop.current_gop_slot)].feed_offset = 0;
    return kOk;
}

/// Hands the decoder the next bytes of the current group, switching groups when it is used up. kEnd when
/// the stream has no further group.
Status feed_decoder(mpegInInfo& info, int& refused) {
    GopReader& gop = gop_of(info);
    bufstream& decoder = *video_of(info).decoder.stream;
    gop_record& record = gop.gop_slots[size_t(gop.current_gop_slot)];
    if (record.feed_offset < record.data_length) {
        const size_t taken = push_bytes(
            decoder, ByteSpan(record.data + record.feed_offset, record.data_length - record.feed_offset));
        if (taken == 0 && ++refused >= kRefusedOffers)
            return host_of(info).fail("Unable to send data to decoder");
        record.feed_offset += static_cast<uint32_t>(taken);
        return kOk;
    }
    return feed_from_next_group(info);
}

}  // namespace

Status decode_next_picture_SR(mpegInInfo& info, int32_t wanted, bool deliver) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    bufstream& decoder = *video.decoder.stream;
    if (!gop.sr_decoder_started) restart_decoder(info);
    info.temporal_reference = -1;
    gop.coded_following = false;
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    bool flushed = false;
    int refused = 0;
    for (;;) {
        exchange_record(decoder, DECODER_SET_OUTPUT, video.buffers.decoder_frame);
        const uint32_t status = send_code(decoder, DECODER_STATUS);
        if (follow_status_records(info, status) != kOk) return kFailed;
        if ((status & DECODER_OUTPUT_READY) != 0) {
            refused = 0;
            take_picture_record(info);
            const bool ready = video.buffers.vro_resized || (status & VIDEO_STATUS_PICTURE_VALID) != 0;
            keep_picture(info, ready, wanted);
            if (info.temporal_reference != wanted) continue;
            if (deliver) publish_picture(info, ready);
            return publish_delivered_coded_frame(info, gop.gop_current.gop_number, wanted);
        }
        if (flushed) {
            // The stream ended before the picture came out.
            if (deliver) output_picture(info, nullptr);
            info.picture_substituted = 1;
            info.temporal_reference = wanted;
            return kOk;
        }
        const Status fed = feed_decoder(info, refused);
        if (fed == kFailed) return kFailed;
        if (fed == kEnd) {
            push_end_of_input(decoder);
            flushed = true;
        }
    }
}

namespace {

/// AVC: hands the decoder the next picture of the current group, with its display time, so that the
/// picture that comes out names itself; switches groups when the current one is used up. A decoder holding a
/// picture takes only part of a large access unit: the rest follows once that picture is out, and `refused`
/// counts the offers it took nothing of.
Status feed_avc_decoder(mpegInInfo& info, int& refused) {
    GopReader& gop = gop_of(info);
    bufstream& decoder = *video_of(info).decoder.stream;
    gop_record& record = gop.gop_slots[size_t(gop.current_gop_slot)];
    if (record.feed_offset >= record.data_length) return feed_from_next_group(info);
    // The entry whose bytes the feeding has reached; the bytes before the first one have no picture.
    uint32_t end = record.data_length;
    const gop_frame_entry* opening = nullptr;
    for (int32_t i = 0; i < record.entry_count && i < kMaxGopEntries; ++i) {
        const gop_frame_entry& entry = record.entries[size_t(i)];
        if (entry.data_size == 0 || record.feed_offset < entry.data_offset ||
            record.feed_offset - entry.data_offset >= entry.data_size) {
            continue;
        }
        end = std::min(record.data_length, entry.data_offset + entry.data_size);
        if (entry.data_offset == record.feed_offset) opening = &entry;
        break;
    }
    if (opening || !gop.sr_decoder_started) {
        const int64_t time = opening ? opening->time : kNoTime;
        if (gop.sr_decoder_started) {
            decoder_time stamp{.time = time};
            exchange_record(decoder, DECODER_SET_TIME, stamp);
        } else {
            restart_decoder(info, time);
        }
    }
    const size_t taken =
        push_bytes(decoder, ByteSpan(record.data + record.feed_offset, end - record.feed_offset));
    if (taken == 0 && ++refused >= kRefusedOffers)
        return host_of(info).fail("Unable to send data to decoder");
    record.feed_offset += static_cast<uint32_t>(taken);
    return kOk;
}

/// The picture that came out goes into the host's frame when the reader has one (a decoding AVC SR reader
/// may), else into a set of the library's buffers, which is published.
void deliver_avc_picture(mpegInInfo& info) {
    bufstream& decoder = *video_of(info).decoder.stream;
    PictureBuffers& buffers = video_of(info).buffers;
    const auto copy_into = [&](frame_desc frame) {
        return decoder.auxinfo(&decoder, info.copy_option, VIDEO_COPY_PICTURE, &frame, sizeof frame) == 0;
    };
    if (info.use_external_frame && info.external_frame_desc) {
        if (!copy_into(*info.external_frame_desc)) {
            blank_picture(*info.external_frame_desc);
            info.picture_substituted = 1;
        }
        return;
    }
    if (!buffers.geometry) return;
    const Planes planes = buffers.sets[buffers.decode_set];
    if (copy_into(describe_set(buffers, planes))) {
        output_picture(info, &planes);
    } else {
        output_picture(info, nullptr);
        info.picture_substituted = 1;
    }
}

/// A decoder that puts its pictures out in display order, each copied into a set of the library's buffers.
Status decode_next_picture_avc_sr(mpegInInfo& info, int32_t wanted, bool deliver) {
    VideoState& video = video_of(info);
    GopReader& gop = gop_of(info);
    bufstream& decoder = *video.decoder.stream;
    info.temporal_reference = -1;
    gop.coded_following = false;
    info.coded_frame = nullptr;
    info.coded_frame_size = 0;
    const int32_t index = std::clamp(wanted, 0, kMaxGopEntries - 1);
    // Feeding may move on into the next group: what the picture is, is taken now.
    const gop_frame_entry wanted_entry = gop.gop_current.entries[size_t(index)];
    const int32_t gop_number = gop.gop_current.gop_number;
    bool flushed = false;
    int flushes = 0;
    int refused = 0;
    for (;;) {
        const uint32_t status = send_code(decoder, VIDEO_STATUS);
        if (follow_status_records(info, status) != kOk) return kFailed;
        if ((status & VIDEO_STATUS_TIME_READY) != 0) {
            refused = 0;
            take_picture_record(info);
            info.picture_type = wanted_entry.picture_type;
            info.picture_coding_type = wanted_entry.picture_type;
            info.picture_structure = wanted_entry.picture_structure;
            info.top_field_first = wanted_entry.top_field_first;
            info.repeat_first_field = wanted_entry.repeat_first_field;
            info.progressive_frame = wanted_entry.progressive_frame;
            if (info.picture_time >= 0 && info.picture_time > wanted_entry.time) {
                // Pictures come out in display order: the one wanted was given up by the decoder. A black
                // picture stands for it, and the next frame is sought afresh.
                if (deliver) output_picture(info, nullptr);
                info.picture_substituted = 1;
                info.temporal_reference = wanted;
                video.playback.resync_pending = true;
                return kOk;
            }
            if (info.picture_time != wanted_entry.time) continue;
            info.temporal_reference = wanted;
            if (deliver) deliver_avc_picture(info);
            return publish_delivered_coded_frame(info, gop_number, wanted);
        }
        if (flushed) {
            if ((status & VIDEO_STATUS_COMPLETE) == 0 && ++flushes < 6) {
                push_end_of_input(decoder);
                continue;
            }
            // The stream ended before the picture came out.
            if (deliver) output_picture(info, nullptr);
            info.picture_substituted = 1;
            info.temporal_reference = wanted;
            return kOk;
        }
        const Status fed = feed_avc_decoder(info, refused);
        if (fed == kFailed) return kFailed;
        if (fed == kEnd) {
            push_end_of_input(decoder);
            flushed = true;
        }
    }
}

}  // namespace

Status start_decode_sr(mpegInInfo& info, const start_request& request) {
    // An AVC decoder drops what it held now, and is given the headers with the first bytes it is fed.
    if (video_of(info).format.codec == VideoCodec::avc) {
        send_code(*video_of(info).decoder.stream, DECODER_RESET);
        gop_of(info).sr_decoder_started = false;
    } else {
        restart_decoder(info);
    }
    if (!call_decoder_hook(info, 0)) return kFailed;
    info.picture_time = kNoTime;
    return decode_frames(info, request);
}

void redeliver_picture_sr(mpegInInfo& info) {
    VideoState& video = video_of(info);
    VideoDecoder& decoder = video.decoder;
    if (decoder.held_ready) {
        output_set(info, video.buffers.display_set);
    } else {
        output_picture(info, nullptr);
        info.picture_substituted = 1;
    }
    store_picture_info(info, &decoder.held_picture_record);
    publish_coded_frame(info, decoder.held_gop_number, decoder.held_temporal_reference);
    decoder.held_temporal_reference = -1;
}

void select_video_functions_sr(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    const bool avc = video_of(info).format.codec == VideoCodec::avc;
    functions.decode_next_picture = avc ? decode_next_picture_avc_sr : decode_next_picture_SR;
    functions.start_decode = start_decode_sr;
    functions.redeliver_picture = redeliver_picture_sr;
}

}  // namespace trovix
