// The GOP reader's life, its read-ahead thread, and the switch from one slot to the other.
#include <algorithm>
#include <cmath>
#include <new>

#include "video/decode/video_decoder.h"
#include "video/gop/gop_reader.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kDefaultGopBufferSize = 0x100000;
/// The frame clock takes a group's copy when it reaches the group, while the AVC and HEVC decoders take input
/// ahead of their output, by up to 16 frame threads and 16 pictures held for reordering: with groups of one
/// picture each, that many copies wait, and the two slots' besides.
constexpr uint32_t kFifoRecords = 36;

/// One and a quarter times the bytes of an average frame times the longest GOP.
uint32_t gop_buffer_size(const mpegInInfo& info) {
    if (!(info.video_bit_rate > 0) || !(info.delivered_frame_rate > 0)) return kDefaultGopBufferSize;
    const double frame_bytes = std::trunc(info.video_bit_rate * 0.125 / info.delivered_frame_rate);
    const double size = std::trunc(1.25 * std::trunc(frame_bytes * info.gop_length));
    if (size < 1 || size > double(INT32_MAX)) return kDefaultGopBufferSize;
    return static_cast<uint32_t>(size);
}

uint32_t gop_thread_proc(void* argument) {
    mpegInInfo& info = *static_cast<mpegInInfo*>(argument);
    GopReader& gop = gop_of(info);
    // Its failures show again when the host's thread reads the group itself.
    const QuietFailures quiet;
    while (!gop.gop_stop.load(std::memory_order_acquire)) {
        event_wait(&gop.gop_event, kWaitForEver);
        if (gop.gop_stop.load(std::memory_order_acquire)) break;
        const int32_t slot = gop.gop_work_slot.load(std::memory_order_acquire);
        if (slot < 0) continue;
        read_gop(info, slot, gop.gop_request_start, gop.gop_request_flag, gop.gop_request_number + 1, false);
        gop.gop_work_slot.store(-1, std::memory_order_release);
    }
    gop.gop_stop.store(false, std::memory_order_release);
    return 0;
}

}  // namespace

bool GopFifo::create() {
    const std::lock_guard hold(lock_);
    if (fifo_) return true;
    constexpr uint32_t record = sizeof(gop_record);
    fifo_ = fifo_stream_create(kFifoRecords * record, record + 1);
    return fifo_ != nullptr;
}

void GopFifo::destroy() {
    const std::lock_guard hold(lock_);
    fifo_.reset();
}

bool GopFifo::put(const gop_record& record) {
    const std::lock_guard hold(lock_);
    return fifo_ && fifo_->put(record);
}

bool GopFifo::take(gop_record& record) {
    const std::lock_guard hold(lock_);
    return fifo_ && fifo_->take(record);
}

void GopFifo::drain() {
    const std::lock_guard hold(lock_);
    if (fifo_) drain_fifo(*fifo_, sizeof(gop_record));
}

GopReader& gop_of(const mpegInInfo& info) {
    VideoState& video = video_of(info);
    if (!video.gop) {
        video.gop = make_hosted<GopReader>(host_of(info));
        if (!video.gop) throw std::bad_alloc();
    }
    return *video.gop;
}

Status create_gop_reader(mpegInInfo& info) {
    GopReader& gop = gop_of(info);
    const Host& host = host_of(info);
    if (gop.gop_slots[0].data || gop.gop_slots[1].data) return kOk;
    if (refuse_outside_sr(info) != kOk) return kFailed;
    const uint32_t size = gop_buffer_size(info);
    for (int slot = 0; slot < 2; ++slot) {
        gop_record& record = gop.gop_slots[size_t(slot)];
        record.data = static_cast<uint8_t*>(host.allocate(size));
        if (!record.data) return host.fail("Unable to create gop buffer %d", slot);
        record.capacity = size;
    }
    // The decoder holds pictures of the group it was fed past, often: the place to keep one is made now.
    LeftGroup& left = gop.left_groups[0];
    if (!left.data.grow(host, size) || !left.entries.grow(host, size_t(kMaxGopEntries)))
        return host.fail("Unable to create gop buffer %d", 2);
    if (!gop.gop_fifo.create()) return host.fail("Unable to create gop fifo");
    gop.gop_work_slot.store(-1, std::memory_order_relaxed);
    gop.gop_stop.store(false, std::memory_order_relaxed);
    if (info.context->options.derived_reader) return kOk;
    if (event_create(&gop.gop_event, false, false) != 0)
        return host.fail("Unable to create a GOP thread event");
    if (thread_create(&gop.gop_thread, gop_thread_proc, &info, nullptr) != 0) {
        return host.fail("Unable to create a GOP thread");
    }
    return kOk;
}

void destroy_gop_reader(mpegInInfo& info) {
    if (!info.context || !info.context->video || !video_of(info).gop) return;
    GopReader& gop = gop_of(info);
    if (gop.gop_thread) {
        // A read under way is finished first: the thread looks at the flag only when it wakes.
        gop.gop_stop.store(true, std::memory_order_release);
        event_set(&gop.gop_event);
        while (gop.gop_stop.load(std::memory_order_acquire)) {
            sleep_ms(1);
            event_set(&gop.gop_event);
        }
        thread_close(&gop.gop_thread);
    }
    if (gop.gop_event) event_close(&gop.gop_event);
    gop.gop_work_slot.store(-1, std::memory_order_relaxed);
    gop.gop_fifo.destroy();
    const Host& host = host_of(info);
    for (gop_record& record : gop.gop_slots) {
        host.release(record.data);
        record = gop_record{};
    }
    gop.gop_current = gop_record{};
    gop.pending = PendingPicture{};
    gop.held_gop_slot = -1;
    for (LeftGroup& left : gop.left_groups) left = LeftGroup{};
}

int slot_under_read(const mpegInInfo& info) {
    const VideoState& video = video_of(info);
    return video.gop ? video.gop->gop_work_slot.load(std::memory_order_acquire) : -1;
}

void wait_for_read_ahead(mpegInInfo& info, uint32_t sleep_milliseconds) {
    while (slot_under_read(info) >= 0) sleep_ms(sleep_milliseconds);
}

Status switch_to_next_gop(mpegInInfo& info, int slot, bool read_ahead) {
    GopReader& gop = gop_of(info);
    wait_for_read_ahead(info);
    const gop_record& current = gop.gop_slots[size_t(slot)];
    gop_record& next = gop.gop_slots[size_t(1 - slot)];
    const int32_t number = current.gop_number + 1;
    if (next.gop_number != number || next.entry_count == 0) {
        const int64_t end = current.end_time;
        const Status read = read_gop(info, 1 - slot, end, current.anchor_decodable != 0, number, false);
        if (read == kOk && info.context->options.derived_reader &&
            std::abs(next.start_time - end) > kTicksPerSecond) {
            return host_of(info).fail("Discontinuous video timecode, must use index mode");
        }
        return read;
    }
    if (gop.gop_thread && read_ahead) {
        gop.gop_request_start = next.end_time;
        gop.gop_request_flag = next.anchor_decodable != 0;
        gop.gop_request_number = next.gop_number;
        gop.gop_work_slot.store(slot, std::memory_order_release);
        event_set(&gop.gop_event);
    }
    return kOk;
}

bool take_gop_from_fifo(mpegInInfo& info) {
    GopReader& gop = gop_of(info);
    return gop.gop_fifo.take(gop.gop_current);
}

void forget_read_gops(mpegInInfo& info) {
    if (!video_of(info).gop) return;  // Nothing was read.
    GopReader& gop = gop_of(info);
    wait_for_read_ahead(info, 5);
    gop.gop_fifo.drain();
    // The groups are numbered afresh from the seek on.
    for (LeftGroup& left : gop.left_groups) left.gop_number = -1;
}

namespace {

/// The oldest group whose pictures may still be published: the one delivered, or the held picture's.
int32_t oldest_needed_group(const mpegInInfo& info) {
    const VideoState& video = video_of(info);
    const int32_t held = video.decoder.held_gop_number;
    const int32_t current = gop_of(info).gop_current.gop_number;
    return held >= 0 && video.decoder.held_temporal_reference >= 0 ? std::min(held, current) : current;
}

}  // namespace

void keep_left_group(mpegInInfo& info, const gop_record& record) {
    GopReader& gop = gop_of(info);
    if (record.entry_count <= 0 || record.data_length == 0) return;
    const int32_t needed = oldest_needed_group(info);
    LeftGroup* place = nullptr;
    for (LeftGroup& left : gop.left_groups) {
        if (left.gop_number >= 0 && left.gop_number < needed) left.gop_number = -1;
    }
    // The lowest free place, so that a file whose groups come out one by one reuses one buffer.
    for (LeftGroup& left : gop.left_groups) {
        if (left.gop_number == record.gop_number) place = &left;
        if (!place && left.gop_number < 0) place = &left;
    }
    if (!place) {
        place = &gop.left_groups[0];
        for (LeftGroup& left : gop.left_groups) {
            if (left.gop_number < place->gop_number) place = &left;
        }
    }
    const Host& host = host_of(info);
    const auto count = size_t(std::min(record.entry_count, kMaxGopEntries));
    place->gop_number = -1;
    if (!place->data.grow(host, record.data_length) || !place->entries.grow(host, count)) return;
    std::copy_n(record.data, record.data_length, place->data.data());
    std::copy_n(record.entries.begin(), count, place->entries.data());
    place->data_length = record.data_length;
    place->entry_count = int32_t(count);
    place->gop_number = record.gop_number;
}

const uint8_t* left_coded_picture(const mpegInInfo& info, int32_t gop_number, int32_t temporal_reference,
                                  uint32_t& size) {
    if (!video_of(info).gop) return nullptr;
    for (const LeftGroup& left : gop_of(info).left_groups) {
        if (left.gop_number < 0 || left.gop_number != gop_number) continue;
        for (int32_t i = 0; i < left.entry_count; ++i) {
            const gop_frame_entry& entry = left.entries[size_t(i)];
            if (int32_t(entry.temporal_reference) != temporal_reference) continue;
            if (uint64_t{entry.data_offset} + entry.data_size > left.data_length) return nullptr;
            size = entry.data_size;
            return left.data.data() + entry.data_offset;
        }
    }
    return nullptr;
}

}  // namespace trovix
