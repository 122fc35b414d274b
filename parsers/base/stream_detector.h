#pragma once

#include <algorithm>
#include <vector>

#include "platform/io/bytes.h"

namespace trovix::SPL {

/// The base of the stream descriptors. Each adds a `Detect` that recognises its format in the first bytes of
/// a stream, and the headers it found there.
class BaseStreamDetector {
public:
    virtual ~BaseStreamDetector() = default;

    bool IsDetected() const { return detected_; }

    /// Back to not detected, without configuration bytes.
    virtual void Reset() {
        buffer_.clear();
        detected_ = false;
    }

    /// Keeps a copy of the stream's configuration bytes and returns it.
    ByteSpan SetBuffer(ByteSpan bytes) {
        buffer_ = std::vector<uint8_t>(bytes.begin(), bytes.end());
        return buffer_;
    }

    ByteSpan GetBuffer() const { return buffer_; }

protected:
    /// Keeps the first `size` of `bytes`, or all of them when they end sooner.
    void SetBuffer(ByteSpan bytes, size_t size) { SetBuffer(bytes.first(std::min(size, bytes.size()))); }

    /// Returns `detected`, which is what `Detect` is to return.
    bool SetDetected(bool detected = true) { return detected_ = detected; }

private:
    std::vector<uint8_t> buffer_;
    bool detected_ = false;
};

}  // namespace trovix::SPL
