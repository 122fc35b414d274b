// The listeners between the stream parser library and the importer. A consumer hears the header events of
// one format; each header closes the access unit that began at the header before it, which the consumer
// describes in an `au_struct` (where its bytes lie, in the stream fed and in the file, and the time stamp
// that belongs to it) and passes on. The subscriber queues those records for the instance.
#pragma once

#include <cstdint>
#include <deque>

#include "parsers/base/stream.h"
#include "parsers/dts/core_header.h"
#include "parsers/dts/hd_frame.h"

namespace trovix {

/// One access unit, or (with `skip`) the bytes before the first one, which are to be dropped.
struct au_struct {
    uint32_t size = 0;
    int32_t skip = 0;
    int64_t stream_position = 0;  ///< Of its first byte, in the bytes fed to the manager.
    int64_t file_offset = 0;
    int64_t packet_position = 0;  ///< Of the packet that holds its first byte.
    /// 1, 2, ... for the units that begin inside one packet; 0 for one that begins where its packet does.
    uint32_t packet_frame_number = 0;
    int64_t pts = -1;  ///< 27 MHz.
};

/// The stream format that the detection found.
struct init_struct {
    uint32_t stream_type = 0;
    uint16_t layer = 0;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint32_t samples_per_frame = 0;
    uint32_t further = 0;
    uint8_t further_flag = 0;
};

struct PtsMark {
    int64_t stream_position = 0;
    int64_t pts = -1;
};
struct PositionMark {
    int64_t stream_position = 0;
    int64_t file_offset = 0;
    int64_t packet_position = 0;
};

enum E_GenericParserState : uint32_t { kAccessUnitEvent = 0, kFormatEvent = 1 };

class trovix_CEventConsumerBase : public SPL::BaseNotify, public SPL::StreamState<E_GenericParserState> {
public:
    trovix_CEventConsumerBase(std::deque<PtsMark>& pts_list, std::deque<PositionMark>& position_list)
        : pts_list_(pts_list), position_list_(position_list) {}

    /// Closes the pending data as an access unit that ends at `end_position`.
    virtual bool FinishAt(int64_t end_position);
    /// Forgets the stream so far, the stored header too: the next bytes come from another place.
    virtual void ResetWithHeader();
    /// After a reset: the bytes go on at stream position `position`, where the ring's read side now stands.
    void ResumeAt(int64_t position);
    virtual bool HeaderNotValid() const = 0;

    void SendInit(const init_struct* format);
    /// Where the access unit that is not yet emitted begins.
    int64_t pending_start() const { return start_; }

protected:
    /// For the consumers' Notify: a header at `position` closes the unit before it. `valid_before` tells
    /// whether the stored header, which that unit began with, was valid.
    void OnHeader(int64_t position, bool valid_before);
    /// Emits the pending unit; true when there was none to emit because its header was not valid.
    bool EmitAccessUnit(int64_t end_position);
    void Reset();

private:
    void take_positions(au_struct& unit);

    SPL::BaseEventParser<au_struct> access_unit_event_;
    SPL::BaseEventParser<init_struct> format_event_;
    std::deque<PtsMark>& pts_list_;
    std::deque<PositionMark>& position_list_;
    PositionMark last_entry_{};
    int64_t start_ = 0;
    bool pending_ = false;
    bool first_seen_ = false;
    int64_t skip_ = 0;
    /// Where the bytes began after the last reset: the skip record drops those in front of the first header.
    int64_t resume_ = 0;
    int64_t last_packet_position_ = -1;
    uint32_t packet_frame_number_ = 0;
};

/// A consumer of the header events of `Header`.
template <class Header>
class HeaderEventConsumer : public trovix_CEventConsumerBase {
public:
    using trovix_CEventConsumerBase::trovix_CEventConsumerBase;

    void Notify(SPL::StreamStateHelper* source) override {
        const auto* event = source->GetCurrentEventOf<Header>();
        if (!event || !event->GetPayload()) return;
        OnHeader(event->GetPosition(), !HeaderNotValid());
        header_ = *event->GetPayload();
    }
    bool HeaderNotValid() const override { return !header_.IsValid(); }
    /// A last frame that the end of the data cuts short is dropped, not handed out.
    bool FinishAt(int64_t end_position) override {
        if (!HeaderNotValid() && end_position - pending_start() < int64_t{header_.GetFrameLength()})
            return true;
        return trovix_CEventConsumerBase::FinishAt(end_position);
    }
    void ResetWithHeader() override {
        trovix_CEventConsumerBase::ResetWithHeader();
        header_ = Header{};
    }

private:
    Header header_;
};

class trovix_CEventConsumerDTS final : public HeaderEventConsumer<SPL_DTS::DTSHdr> {
    using HeaderEventConsumer::HeaderEventConsumer;
};
class trovix_CEventConsumerDTS_HD final : public HeaderEventConsumer<SPL_DTS::DTSHDFrame> {
    using HeaderEventConsumer::HeaderEventConsumer;
};

/// Hands the consumer's records to whoever serves the instance: access units to queue, bytes to drop.
class CEventSubscriber : public SPL::BaseNotify {
public:
    struct Sink {
        virtual ~Sink() = default;
        virtual void queue_access_unit(const au_struct& unit) = 0;
        virtual void drop_leading_bytes(uint32_t count) = 0;
    };
    explicit CEventSubscriber(Sink& sink) : sink_(sink) {}

    void Notify(SPL::StreamStateHelper* source) override;

private:
    Sink& sink_;
};

}  // namespace trovix
