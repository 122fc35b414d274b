// Cuts a stream whose headers each begin at a start code into coded units; a codec says what each header
// means.
#pragma once

#include <deque>

#include "modules/video_core/coded_unit.h"

namespace trovix::vdec {

/// Hands the codec each segment of the stream, from one start code to the next, and keeps what the codec's
/// `handle` decides: where a unit ends, where its sequence-level headers lie and where its picture begins.
class StartCodeSplitter : public UnitSplitter {
public:
    void push(std::span<const uint8_t> bytes) final;
    void finish() final;
    std::optional<CodedUnit> next() final;
    bool has_unit() const final { return !units_.empty(); }
    /// Forgets the bytes; what the codec has learnt of its sequence-level headers outlives a restart.
    void reset() final;

    /// A unit that outgrows this is damaged: it is cut where it stands.
    static constexpr size_t kMaxUnitBytes = 16 << 20;

protected:
    /// The codes 00 00 01 xx (ISO/IEC 14496-2 5.2.3, SMPTE 421M Annex E) begin segments.
    static constexpr size_t kCodeSize = 4;

    /// Where the next start code at or after `from` begins; `bytes.size()` when none begins there, or when
    /// the last bytes may be the beginning of one, the first of them.
    virtual size_t find_code(std::span<const uint8_t> bytes, size_t from) const;
    /// One segment, from its start code up to the next; `begin` is where it lies in the buffer.
    virtual void handle(std::span<const uint8_t> segment, size_t begin) = 0;

    CodedUnit& unit() { return unit_; }
    /// Ends the unit being collected at `at`, where the next one begins.
    void cut(size_t at);
    /// The sequence-level headers of the unit begin at `at` (the first time in a unit) or go on.
    SequenceHeaders& begin_sequence(size_t at);
    /// Headers that belong to the sequence-level headers if any follow begin at `at`.
    void mark_sequence_start(size_t at);
    /// They end before `at`.
    void close_sequence(size_t at);
    /// The picture of the unit begins at `at`.
    void begin_picture(size_t at);
    /// Nothing before `at` belongs to any unit, unless the unit has a picture or sequence-level headers.
    void drop_before(size_t at);

private:
    void scan();
    void compact();

    Bytes buffer_;
    uint64_t buffer_offset_ = 0;  ///< Of buffer_[0] in the stream.
    size_t unit_start_ = 0;
    size_t search_from_ = 0;
    std::optional<size_t> segment_start_;
    CodedUnit unit_;
    std::optional<size_t> sequence_begin_;
    std::optional<size_t> sequence_end_;
    std::deque<CodedUnit> units_;
};

}  // namespace trovix::vdec
