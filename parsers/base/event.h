// Events. Receivers tell them apart by run-time type and ignore those they do not expect.
#pragma once

#include <cstdint>

#include "platform/io/bytes.h"

namespace trovix::SPL {

class BaseEvent {
public:
    virtual ~BaseEvent() = default;

    /// `data` is not copied.
    void Set(int64_t position, ByteSpan data, bool discontinuity = false) {
        position_ = position;
        data_ = data;
        discontinuity_ = discontinuity;
    }

    /// The stream position of the event's first byte.
    int64_t GetPosition() const { return position_; }
    /// For a header event: all pushed bytes from the sync on, which may be more or less than the frame.
    ByteSpan GetData() const { return data_; }
    size_t GetSize() const { return data_.size(); }
    bool IsDiscontinuity() const { return discontinuity_; }

private:
    int64_t position_ = 0;
    ByteSpan data_;
    bool discontinuity_ = false;
};

/// The header at a sync runs past the data.
class NeedMoreDataEvent : public BaseEvent {};

/// Reports a `Payload` that its sender owns, usually a parsed header.
template <class Payload>
class BaseEventParser : public BaseEvent {
public:
    void SetPayload(const Payload* payload) { payload_ = payload; }
    const Payload* GetPayload() const { return payload_; }

private:
    const Payload* payload_ = nullptr;
};

}  // namespace trovix::SPL
