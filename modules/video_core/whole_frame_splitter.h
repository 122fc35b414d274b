// Cuts a stream of intra-coded frames that each say how long they are (ProRes, JPEG 2000) into units.
#pragma once

#include <deque>

#include "modules/video_core/coded_unit.h"

namespace trovix::vdec {

/// Each unit is one whole frame, given as soon as its last byte has come. Bytes that begin no frame are
/// passed over up to the next place where one may begin.
class WholeFrameSplitter : public UnitSplitter {
public:
    void push(std::span<const uint8_t> bytes) final;
    void finish() final;
    std::optional<CodedUnit> next() final;
    bool has_unit() const final { return !units_.empty(); }
    void reset() final;
    /// Every frame is its own sequence: the frame parser needs nothing before the first.
    uint32_t command(uint32_t value, uint32_t code, const void* data, uint32_t size) override;

    /// A frame that says it is larger is not taken for one.
    static constexpr size_t kMaxFrameBytes = 64 << 20;

protected:
    enum class Measure : uint8_t { need_more, no_frame, frame };
    struct Extent {
        Measure measure;
        size_t size = 0;  ///< Of a whole frame.
    };

    /// Where a frame may begin at or after `from`; `bytes.size()` when nowhere. The last bytes of the buffer
    /// that may begin one are kept until more come.
    virtual size_t find_frame(std::span<const uint8_t> bytes, size_t from) const = 0;
    /// Whether the bytes from a place that `find_frame` gave begin a frame, and how long it is.
    virtual Extent measure(std::span<const uint8_t> bytes) const = 0;
    /// The records of a frame, which may be cut short: whether its headers could be read.
    virtual bool describe(std::span<const uint8_t> frame, CodedUnit& unit) const = 0;
    /// How many bytes at the end of the buffer may be the beginning of a frame that `find_frame` cannot see.
    virtual size_t kept_tail() const = 0;

private:
    void scan();
    void emit(size_t begin, size_t end);
    void compact();

    Bytes buffer_;
    uint64_t buffer_offset_ = 0;  ///< Of buffer_[0] in the stream.
    size_t position_ = 0;         ///< Where the search goes on.
    std::deque<CodedUnit> units_;
    video_format_record last_format_{};
};

}  // namespace trovix::vdec
