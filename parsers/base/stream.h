// Streams receive the events of a parser consumer and pass them on to their listeners.
#pragma once

#include <vector>

#include "parsers/base/event.h"

namespace trovix::SPL {

class BaseEventConsumer {
public:
    virtual ~BaseEventConsumer() = default;

    /// Returns whether the event was one it expects; if so, `skip` is the size of the frame in bytes.
    virtual bool OnEvent(const BaseEvent* event, uint32_t* skip) = 0;
    /// The end of a push in which no header was accepted.
    virtual bool OnPushEnd(int64_t /*position*/, ByteSpan /*data*/, size_t /*parser_position*/) {
        return true;
    }
    virtual void Reset() {}
};

/// A node in a graph of streams. It owns neither its children nor itself.
class BaseRelation {
public:
    virtual ~BaseRelation() = default;

    /// Releases the children, last first, and leaves the parents.
    void Release();
    void AddChild(BaseRelation* child);
    void RemoveChild(BaseRelation* child);
    void AddParent(BaseRelation* parent);

private:
    std::vector<BaseRelation*> children_;
    std::vector<BaseRelation*> parents_;
};

class BaseStream : public BaseRelation {};

class StreamStateHelper;

/// A listener. It reads the event with `source->GetCurrentEvent()` or `GetCurrentEventOf`.
class BaseNotify {
public:
    virtual ~BaseNotify() = default;

    virtual void Notify(StreamStateHelper* source) = 0;
};

class StreamStateHelper {
public:
    virtual ~StreamStateHelper() = default;

    /// A listener is not owned, and is in the list at most once.
    void AddListener(BaseNotify* listener);
    void RemoveListener(BaseNotify* listener);

    /// Makes `event` the current event and notifies the listeners, first added first.
    void NotifyListeners(const BaseEvent* event);

    const BaseEvent* GetCurrentEvent() const { return current_event_; }

    /// The current event if it reports a `Payload`, else null.
    template <class Payload>
    const BaseEventParser<Payload>* GetCurrentEventOf() const {
        return dynamic_cast<const BaseEventParser<Payload>*>(current_event_);
    }

private:
    std::vector<BaseNotify*> listeners_;
    const BaseEvent* current_event_ = nullptr;
};

/// A source of events whose `State` says what kind of event it sent last.
template <class State>
class StreamState : public StreamStateHelper {
public:
    State GetState() const { return state_; }

protected:
    void SetState(State state) { state_ = state; }

private:
    State state_{};
};

/// The stream of the format whose frames begin with a `Header` and are `Header::GetFrameLength` bytes long.
template <class Header, auto kHeaderState>
class HeaderStream : public BaseStream, public BaseEventConsumer, public StreamState<decltype(kHeaderState)> {
public:
    bool OnEvent(const BaseEvent* event, uint32_t* skip) override {
        const auto* header_event = dynamic_cast<const BaseEventParser<Header>*>(event);
        return header_event != nullptr && OnHeader(header_event, skip);
    }

    bool OnHeader(const BaseEventParser<Header>* event, uint32_t* skip) {
        this->SetState(kHeaderState);
        this->NotifyListeners(event);
        *skip = event->GetPayload()->GetFrameLength();
        return true;
    }
};

}  // namespace trovix::SPL
