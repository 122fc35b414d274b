// SR mode and pass-through: the audio is taken as whole coded frames, two slots in turn. In SR mode their
// bytes are decoded; in pass-through the frames themselves are handed to the host.
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/frames/audio_frames.h"
#include "audio/frames/frame_header.h"
#include "audio/samples/aframe.h"
#include "audio/samples/decoded_path.h"
#include "audio/samples/sample_buffer.h"

namespace trovix {
namespace {

constexpr size_t kDefaultSlotBytes = 0x20000;
/// Further apart than this, the times of two frames read in order are taken for a break in the audio.
constexpr int64_t kLargestTimeStep = kTicksPerSecond;

AframeQueue& queue_of(const mpegInInfo& info) { return audio_of(info).aframes; }

/// The slot being used, after moving on to the next frame when its frame is used up.
Status current_slot(mpegInInfo& info, aframe*& current) {
    AframeQueue& queue = queue_of(info);
    aframe* slot = &queue.aframe_slots[queue.current_aframe];
    if (!slot->filled || slot->used_up()) {
        if (const Status read = read_next_aframe(info, queue.current_aframe); read != kOk) return read;
        queue.current_aframe ^= 1;
        slot = &queue.aframe_slots[queue.current_aframe];
    }
    current = slot;
    return kOk;
}

/// Forgets the frames read ahead: the next frame read fills slot 0 with sequence 0.
void restart_slots(mpegInInfo& info) {
    AframeQueue& queue = queue_of(info);
    for (aframe& slot : queue.aframe_slots) {
        slot.filled = false;
        slot.sequence = 0;
        slot.pushed = slot.frame.size = 0;
        slot.end_time = kNoTime;
    }
    // The slot before slot 0: its successor is read into slot 0.
    queue.aframe_slots[1].sequence = UINT32_MAX;
    queue.current_aframe = 1;
    queue.audio_clock = kNoTime;
}

/// The decoder's source in SR mode: the slot's frame, pushed whole.
Status frame_from_slots(mpegInInfo& info, ByteSpan& frame, int64_t& pts) {
    aframe* slot = nullptr;
    if (const Status found = current_slot(info, slot); found != kOk) return found;
    frame = slot->unpushed();
    pts = slot->pushed == 0 ? slot->frame.pts : kNoTime;
    if (slot->pushed == 0 && slot->frame.pts >= 0) {
        queue_of(info).audio_clock = double(slot->frame.pts) + audio_of(info).stream.ticks_per_audio_frame;
    }
    slot->pushed = slot->frame.size;
    return kOk;
}

Status decode_aframe(mpegInInfo& info) {
    aframe* slot = nullptr;
    const Status found = current_slot(info, slot);
    if (found == kFailed) return kFailed;
    // The gap before the slot's frame, the next one, is heard first; a gap over a second ends the audio
    // when the frame is read.
    if (found == kOk && slot->pushed == 0) {
        switch (publish_gap_silence(info, queue_of(info).audio_clock, slot->frame.pts)) {
            case TimeGap::silence: return kOk;
            case TimeGap::too_long:
            case TimeGap::no_memory: return kFailed;
            case TimeGap::none: break;
        }
    }
    return decode_coded_frame(info, frame_from_slots);
}

int32_t decode_next_audio_samples_SR(mpegInInfo& info, uint8_t* destination, int32_t count) {
    if (audio_of(info).decoding.audio_decode_off) return 0;
    return deliver_samples(info, decode_aframe, destination, count);
}

int32_t decode_first_audio_frame_SR(mpegInInfo& info, uint8_t* destination, int32_t offset, int32_t count) {
    AudioState& audio = audio_of(info);
    if (audio.decoding.audio_decode_off) return 0;
    restart_audio_decoder(info);
    restart_slots(info);
    audio.sample_buffer.clear();
    info.first_sample_pts = kNoTime;
    // Frame by frame, as reading in order decodes them, and never into a buffer of one frame.
    if (!discard_samples(info, decode_aframe, offset)) {
        info.context->host.fail("decode_first_audio_frame_SR(), error %d", 1);
        return kSamplesFailed;
    }
    if (count < 1 || !destination) return 0;
    return decode_next_audio_samples_SR(info, destination, count);
}

int32_t decode_next_audio_samples_PT(mpegInInfo& info, uint8_t* destination, int32_t frames) {
    info.coded_bytes_returned = 0;
    info.bytes_returned = 0;
    uint32_t written = 0;
    int32_t copied = 0;
    ByteSpan last;
    for (; copied < frames; ++copied) {
        aframe* slot = nullptr;
        const Status found = current_slot(info, slot);
        if (found == kEnd) break;
        if (found != kOk) {
            info.context->host.fail("decode_next_audio_samples_PT(), error %d", static_cast<int>(found));
            return kSamplesFailed;
        }
        const ByteSpan frame = slot->frame.bytes();
        last = frame;
        std::memcpy(destination + written, frame.data(), frame.size());
        slot->pushed = slot->frame.size;
        if (copied == 0) info.first_sample_pts = slot->frame.pts;
        written += static_cast<uint32_t>(frame.size());
        info.current_sample += info.samples_per_frame;
    }
    if (copied == 0) info.first_sample_pts = kNoTime;
    // The header fields are those of the last frame handed out, as a host that reads them after each
    // request expects.
    follow_frame_header(info, last);
    info.coded_bytes_returned = written;
    info.bytes_returned = static_cast<int32_t>(written);
    return copied;
}

/// A seek lands on the frame that holds the sample: the frames before it, read for a decoder's sake, are
/// passed over, and the host's position is that frame's first sample.
int32_t decode_first_audio_frame_PT(mpegInInfo& info, uint8_t* destination, int32_t offset, int32_t count) {
    restart_slots(info);
    const int32_t per_frame = std::max(info.samples_per_frame, 1);
    for (; offset >= per_frame; offset -= per_frame) {
        aframe* slot = nullptr;
        if (const Status found = current_slot(info, slot); found != kOk) {
            if (found == kEnd) break;
            info.context->host.fail("decode_first_audio_frame_PT(), error %d", static_cast<int>(found));
            return kSamplesFailed;
        }
        slot->pushed = slot->frame.size;
    }
    info.current_sample -= offset;
    if (count < 1 || !destination) return 0;
    return decode_next_audio_samples_PT(info, destination, count);
}

}  // namespace

Status create_aframe_fifo(mpegInInfo& info) {
    AframeQueue& queue = queue_of(info);
    const Host& host = info.context->host;
    const size_t capacity =
        info.max_audio_frame_bytes > 0 ? size_t{2} * info.max_audio_frame_bytes : kDefaultSlotBytes;
    for (size_t i = 0; i < queue.aframe_slots.size(); ++i) {
        HostBuffer& buffer = queue.aframe_slots[i].frame.buffer;
        if (buffer.empty() && !buffer.allocate(host, capacity)) {
            return host.fail("Unable to create aframe buffer %d", static_cast<int>(i));
        }
    }
    restart_slots(info);
    return kOk;
}

void free_aframe_fifo(mpegInInfo& info) {
    if (!info.context->audio) return;
    queue_of(info) = AframeQueue{};
}

Status put_aframe(mpegInInfo& info, uint32_t slot_number, int64_t start_time, uint32_t sequence) {
    AudioState& audio = audio_of(info);
    aframe& slot = audio.aframes.aframe_slots[slot_number];
    slot.filled = false;
    slot.pushed = 0;
    slot.sequence = sequence;
    slot.byte_position = 0;
    slot.end_time = kNoTime;
    // Each frame is read at its own size, which changes from frame to frame in variable-rate audio.
    if (const Status read = get_next_audio_frame_mp2(info, slot.frame); read != kOk) return read;
    if (slot.frame.pts < 0) slot.frame.pts = start_time;
    slot.byte_position = audio.frame.frame_position;
    if (slot.frame.pts >= 0) slot.end_time = truncated(slot.frame.pts + audio.stream.ticks_per_audio_frame);
    slot.filled = true;
    return kOk;
}

Status read_next_aframe(mpegInInfo& info, uint32_t slot_number) {
    AframeQueue& queue = queue_of(info);
    const aframe& slot = queue.aframe_slots[slot_number];
    const uint32_t other = slot_number ^ 1;
    const uint32_t next = slot.sequence + 1;
    if (queue.aframe_slots[other].filled && queue.aframe_slots[other].sequence == next) return kOk;
    const mpegInContext& context = *info.context;
    if (const Status put = put_aframe(info, other, slot.end_time, next); put != kOk) {
        if (put == kFailed && context.options.sr_mode && !info.audio_passthrough) {
            context.host.fail("Unable to find next audio frame, time %.02fms",
                              static_cast<double>(std::max<int64_t>(slot.end_time, 0)) / 27000.0);
        }
        return put;
    }
    const aframe& after = queue.aframe_slots[other];
    if (context.options.sr_mode && !context.options.index_mode && !info.audio_passthrough && slot.filled &&
        slot.end_time >= 0 && after.frame.pts >= 0 &&
        std::abs(after.frame.pts - slot.end_time) > kLargestTimeStep) {
        return context.host.fail("Discontinuous audio timecode, must use index mode");
    }
    return kOk;
}

Status set_audio_functions_sr(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    if (info.audio_passthrough) {
        functions.get_next_audio_samples = decode_next_audio_samples_PT;
        functions.decode_first_audio_frame = decode_first_audio_frame_PT;
    } else {
        functions.get_next_audio_samples = decode_next_audio_samples_SR;
        functions.decode_first_audio_frame = decode_first_audio_frame_SR;
    }
    return kOk;
}

}  // namespace trovix
