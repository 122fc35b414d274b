#include "parsers/base/parser_processor.h"

#include <algorithm>

namespace trovix::SPL {

bool ParserProcessorBase::Push(int64_t position, ByteSpan data, bool discontinuity) {
    consumed_ = 0;
    const size_t skipped = PassOverFrame(data.size());
    if (skipped < data.size())
        Scan(position + static_cast<int64_t>(skipped), data.subspan(skipped), discontinuity);
    reported_skip_ = pending_skip_;
    return true;
}

void ParserProcessorBase::Reset() {
    ResetParser();
    event_consumer().Reset();
}

void ParserProcessorBase::ResetParser() {
    consumed_ = 0;
    pending_skip_ = 0;
    parser().Clear();
    consumer().Reset();
}

/// Consumes as much of the current frame as is available, and returns how much that was.
size_t ParserProcessorBase::PassOverFrame(size_t available) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(available, pending_skip_));
    pending_skip_ -= count;
    consumed_ += count;
    return count;
}

void ParserProcessorBase::Scan(int64_t position, ByteSpan window, bool discontinuity) {
    const size_t consumed_before = consumed_;
    BaseParser& scanner = parser();
    scanner.SetData(window);

    bool accepted = false;
    for (ByteSpan sync = scanner.FindSync(); !sync.empty(); sync = scanner.FindSync()) {
        const size_t offset = window.size() - sync.size();
        consumed_ = consumed_before + offset;
        BaseEvent* event = consumer().Consume(position + static_cast<int64_t>(offset), sync);
        if (event == nullptr) {
            // No frame here, but one may begin within this sync window.
            scanner.Skip(1);
            continue;
        }
        if (dynamic_cast<NeedMoreDataEvent*>(event) != nullptr) break;

        if (discontinuity && !accepted) event->Set(event->GetPosition(), event->GetData(), true);
        accepted = true;
        event_consumer().OnEvent(event, &pending_skip_);
        if (pending_skip_ != 0) scanner.Skip(PassOverFrame(sync.size()));
    }
    if (accepted) return;

    // All is dropped up to a header that needs more data, or else up to the last sync window.
    event_consumer().OnPushEnd(position, window, scanner.GetPosition());
    consumed_ = consumed_before + window.size() - scanner.GetUnconsumedSize();
}

}  // namespace trovix::SPL
