// Cuts an H.264 or HEVC byte stream (ITU-T H.264 Annex B, ITU-T H.265 Annex B), which may arrive in pieces
// of any size, into NAL units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace trovix::vdec {

struct NalUnitView {
    std::span<const uint8_t> bytes;  ///< From the start code, of three or four bytes, to the next.
    uint64_t offset;                 ///< Of the start code, in the bytes pushed since the reset.
};

class AnnexBScanner {
public:
    void push(std::span<const uint8_t> bytes);
    /// The bytes pushed so far end with a whole unit.
    void end_unit() { ended_ = true; }
    /// The next whole unit; its bytes stay valid until the next call of another function. Bytes before the
    /// first start code belong to no unit and are dropped.
    std::optional<NalUnitView> next();
    void reset();

    /// A unit that outgrows this is damaged: it is cut, and the bytes up to the next start code are dropped.
    static constexpr size_t kMaxUnitBytes = 32 << 20;

private:
    void compact();

    std::vector<uint8_t> buffer_;
    uint64_t buffer_offset_ = 0;  ///< Of buffer_[0] in the stream.
    std::optional<size_t> unit_start_;
    size_t search_from_ = 0;
    bool ended_ = false;
};

}  // namespace trovix::vdec
