// Parser consumers turn the bytes at a sync into an event.
#pragma once

#include "parsers/base/event.h"

namespace trovix::SPL {

class BaseParserConsumer {
public:
    virtual ~BaseParserConsumer() = default;

    /// A header event, a `NeedMoreDataEvent`, or null when no frame begins at `data`. The event lasts until
    /// the next call.
    virtual BaseEvent* Consume(int64_t position, ByteSpan data) = 0;
    virtual void Reset() {}

protected:
    NeedMoreDataEvent need_more_data_;
};

/// The consumer of the format whose frames begin with a `Header`. One header object serves all frames, so
/// what a format carries from frame to frame is kept.
template <class Header>
class HeaderConsumer : public BaseParserConsumer {
public:
    BaseEvent* Consume(int64_t position, ByteSpan data) override {
        if (!header_.Parse(data)) return header_.NeedMoreData() ? &need_more_data_ : nullptr;
        event_.Set(position, data);
        event_.SetPayload(&header_);
        return &event_;
    }

private:
    Header header_;
    BaseEventParser<Header> event_;
};

}  // namespace trovix::SPL
