// Sync scanners: a window on a buffer in which a format's sync words are found.
#pragma once

#include <cstddef>

#include "platform/io/bytes.h"

namespace trovix::SPL {

class BaseParser {
public:
    virtual ~BaseParser() = default;

    /// Starts a window on `data`, which is not copied.
    virtual void SetData(ByteSpan data) = 0;
    virtual void Clear() = 0;

    /// The bytes from the next sync to the end of the window; the position is then just past the sync window.
    /// Empty when there is none; the last sync window stays unconsumed, for a sync may be split there.
    virtual ByteSpan FindSync() = 0;

    /// Moves `count` bytes on from the sync just found, or else from the position, at most to the end.
    /// Returns the bytes that were available.
    virtual size_t Skip(size_t count) = 0;

    virtual size_t GetPosition() const = 0;

    /// The bytes from the sync just found, or else from the position, to the end.
    virtual ByteSpan GetUnconsumed() const = 0;
    size_t GetUnconsumedSize() const { return GetUnconsumed().size(); }
    size_t GetAvailable() const { return GetUnconsumed().size(); }
};

class BaseParserSimple : public BaseParser {
public:
    /// `syncWindow`, at least 1, is the number of bytes that a candidate needs to be tested.
    explicit BaseParserSimple(size_t syncWindow) : sync_window_(syncWindow) {}

    void SetData(ByteSpan data) final;
    void Clear() final { SetData({}); }
    ByteSpan FindSync() final;
    size_t Skip(size_t count) final;
    size_t GetPosition() const final { return position_; }
    ByteSpan GetUnconsumed() const final {
        return data_.subspan(position_ - (sync_found_ ? sync_window_ : 0));
    }

    size_t GetRemaining() const { return data_.size() - position_; }
    size_t GetSyncWindow() const { return sync_window_; }

    /// Whether `bytes`, which hold at least a sync window, begin with a sync word.
    virtual bool IsSync(ByteSpan bytes) const = 0;

protected:
    /// The offset of the first place in `bytes` where a sync word may begin, or their size. A format that
    /// scans long stretches overrides this with something faster than `IsSync` on every byte.
    virtual size_t FindCandidate(ByteSpan /*bytes*/) const { return 0; }

private:
    ByteSpan data_;
    size_t position_ = 0;
    size_t sync_window_;
    bool sync_found_ = false;
};

}  // namespace trovix::SPL
