// The driver that turns an audio byte stream, pushed in any pieces, into one header event a frame.
#pragma once

#include <memory>

#include "parsers/base/parser.h"
#include "parsers/base/parser_consumer.h"
#include "parsers/base/stream.h"

namespace trovix::SPL {

class ParserProcessorBase {
public:
    virtual ~ParserProcessorBase() = default;

    /// Reports the frames that begin in `data`, whose first byte is at `position` in the stream, to the
    /// listeners. The caller drops `GetConsumed` bytes and pushes the rest again together with new data. With
    /// `discontinuity` the first event is marked so. Always returns true.
    bool Push(int64_t position, ByteSpan data, bool discontinuity = false);

    /// After a seek: forgets the rest of the current frame. The listeners stay.
    void Reset();
    /// As `Reset`, but leaves the stream alone.
    void ResetParser();

    int64_t GetConsumed() const { return static_cast<int64_t>(consumed_); }
    /// Bytes to drop beyond the consumed ones: none of the formats asks for any.
    int64_t GetSecondCount() const { return 0; }
    /// What was left of the current frame at the end of the last push.
    int64_t GetPendingSkip() const { return reported_skip_; }

    /// Where listeners are added.
    virtual StreamStateHelper& GetStream() = 0;
    /// An independent processor of the same format.
    virtual std::unique_ptr<ParserProcessorBase> Create() const = 0;

private:
    virtual BaseParser& parser() = 0;
    virtual BaseParserConsumer& consumer() = 0;
    virtual BaseEventConsumer& event_consumer() = 0;

    size_t PassOverFrame(size_t available);
    void Scan(int64_t position, ByteSpan window, bool discontinuity);

    size_t consumed_ = 0;
    uint32_t pending_skip_ = 0;
    uint32_t reported_skip_ = 0;
};

template <class Parser, class Consumer, class Stream>
class ParserProcessor final : public ParserProcessorBase {
public:
    ~ParserProcessor() override { stream_.Release(); }

    Stream& GetStream() override { return stream_; }
    std::unique_ptr<ParserProcessorBase> Create() const override {
        return std::make_unique<ParserProcessor>();
    }

private:
    BaseParser& parser() override { return parser_; }
    BaseParserConsumer& consumer() override { return consumer_; }
    BaseEventConsumer& event_consumer() override { return stream_; }

    Parser parser_;
    Consumer consumer_;
    Stream stream_;
};

}  // namespace trovix::SPL
