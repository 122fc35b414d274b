/*
 * Turns header positions into access unit records. A unit can be closed only when the next header,
 * or FinishAt, tells where it stops, so its start and pending state are carried from call to call.
 * EmitAccessUnit joins the span with the marks that the manager queues in two shared lists and
 * notifies its listeners; CEventSubscriber then queues the unit or drops the leading bytes.
 */
#include "audio/parsing/event_consumers.h"

namespace trovix {

void trovix_CEventConsumerBase::OnHeader(int64_t position, bool valid_before) {
    if (valid_before) pending_ = true;
    if (!first_seen_) {
        // With valid headers at 100 and 612 and bytes that began at 0, the first call stores 100
        // here and emits nothing. The second emits a skip record of 100 bytes, then a unit at 100
        // of 512 bytes.
        skip_ = position;
        first_seen_ = true;
    }
    EmitAccessUnit(position);
    // Without a valid header before, the unit begins here.
    if (!pending_) start_ = position;
}

bool trovix_CEventConsumerBase::FinishAt(int64_t end_position) {
    if (end_position == start_) return true;
    // The last unit has no header after it to open it.
    if (first_seen_ && !HeaderNotValid()) pending_ = true;
    return EmitAccessUnit(end_position);
}

void trovix_CEventConsumerBase::Reset() {
    start_ = 0;
    pending_ = false;
    skip_ = 0;
    resume_ = 0;
    packet_frame_number_ = 0;
    last_entry_ = PositionMark{};
    last_packet_position_ = -1;
    // After a seek the bytes before the first header are dropped again.
    first_seen_ = false;
    // Both lists are held by reference, so this empties the manager's own marks.
    pts_list_.clear();
    position_list_.clear();
}

void trovix_CEventConsumerBase::ResetWithHeader() { Reset(); }

void trovix_CEventConsumerBase::ResumeAt(int64_t position) { resume_ = start_ = position; }

void trovix_CEventConsumerBase::SendInit(const init_struct* format) {
    format_event_.SetPayload(format);
    SetState(kFormatEvent);
    NotifyListeners(&format_event_);
}

void trovix_CEventConsumerBase::take_positions(au_struct& unit) {
    // Of several marks at or before the start the latest counts; a mark further on waits for a
    // later unit.
    while (!pts_list_.empty() && pts_list_.front().stream_position <= start_) {
        if (pts_list_.front().pts >= 0) unit.pts = pts_list_.front().pts;
        pts_list_.pop_front();
    }
    while (!position_list_.empty() && position_list_.front().stream_position <= start_) {
        last_entry_ = position_list_.front();
        position_list_.pop_front();
    }
    // A unit may begin inside a run: a mark at stream position 1000 and file offset 5000 puts a
    // start of 1200 at 5200.
    unit.file_offset = last_entry_.file_offset - last_entry_.stream_position + start_;
    unit.packet_position = last_entry_.packet_position;
}

bool trovix_CEventConsumerBase::EmitAccessUnit(int64_t end_position) {
    if (!pending_) return false;
    // The skip counts from where the bytes resumed: after a seek the stream positions begin again at 0, after
    // an overflow of the manager's ring they go on.
    if (skip_ > resume_) {
        au_struct skip_record;
        skip_record.skip = static_cast<int32_t>(skip_ - resume_);
        skip_record.stream_position = resume_;
        access_unit_event_.SetPayload(&skip_record);
        SetState(kAccessUnitEvent);
        NotifyListeners(&access_unit_event_);
        start_ = skip_;
        skip_ = 0;
    }
    if (HeaderNotValid()) return true;
    au_struct unit;
    unit.size = static_cast<uint32_t>(end_position - start_);
    unit.stream_position = start_;
    take_positions(unit);
    // In a packet at 9000, units at file offsets 9014 and 9526 get 1 and 2; one that begins at
    // 9000 itself keeps 0.
    if (unit.packet_position != unit.file_offset) {
        if (unit.packet_position == last_packet_position_) {
            ++packet_frame_number_;
        } else {
            packet_frame_number_ = 1;
            last_packet_position_ = unit.packet_position;
        }
        unit.packet_frame_number = packet_frame_number_;
    }
    start_ = end_position;
    pending_ = false;
    access_unit_event_.SetPayload(&unit);
    SetState(kAccessUnitEvent);
    NotifyListeners(&access_unit_event_);
    access_unit_event_.SetPayload(nullptr);
    return false;
}

void CEventSubscriber::Notify(SPL::StreamStateHelper* source) {
    const auto* event = source->GetCurrentEventOf<au_struct>();
    if (!event || !event->GetPayload()) return;
    const au_struct& unit = *event->GetPayload();
    if (unit.skip < 1) {
        sink_.queue_access_unit(unit);
    } else {
        sink_.drop_leading_bytes(static_cast<uint32_t>(unit.skip));
    }
}

}  // namespace trovix
