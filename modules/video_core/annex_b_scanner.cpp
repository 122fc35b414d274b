/*
 * Gathers a byte stream in one buffer and cuts it at its start codes. A unit is handed out once
 * the next start code, the size limit or end_unit closes it, so next is called repeatedly after
 * each push until it returns none. The views point into the buffer, whose consumed bytes are
 * removed only when push runs again.
 */
#include "modules/video_core/annex_b_scanner.h"

#include <utility>

#include "parsers/base/start_code.h"

namespace trovix::vdec {
namespace {

/// Where a start code found at `at` begins: a zero byte before it makes it one of four bytes.
size_t start_of(std::span<const uint8_t> bytes, size_t at) {
    // In 00 00 00 01 the three-byte code is found at 1 and the unit begins at 0, which keeps the
    // extra zero out of the unit before.
    return at > 0 && bytes[at - 1] == 0 ? at - 1 : at;
}

}  // namespace

void AnnexBScanner::push(std::span<const uint8_t> bytes) {
    compact();
    if (!bytes.empty()) ended_ = false;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<NalUnitView> AnnexBScanner::next() {
    const std::span<const uint8_t> bytes(buffer_);
    while (true) {
        const size_t found = SPL::find_start_code(bytes, search_from_);
        if (found < bytes.size()) {
            const size_t start = start_of(bytes, found);
            search_from_ = found + SPL::kStartCodePrefixSize;
            // One start code both closes the unit before it and opens the next; the first one
            // found only opens.
            const std::optional<size_t> begin = std::exchange(unit_start_, start);
            if (begin && start > *begin) {
                const size_t length = std::min(start - *begin, kMaxUnitBytes);
                return NalUnitView{bytes.subspan(*begin, length), buffer_offset_ + *begin};
            }
            continue;
        }
        // Keep the bytes that may begin a start code that the next piece completes.
        const size_t kept = SPL::kStartCodeSize - 1;
        search_from_ = std::max(search_from_, bytes.size() > kept ? bytes.size() - kept : 0);
        if (!unit_start_) return std::nullopt;
        const size_t begin = *unit_start_;
        const size_t length = bytes.size() - begin;
        if (length > kMaxUnitBytes || (ended_ && length > 0)) {
            unit_start_.reset();
            return NalUnitView{bytes.subspan(begin, std::min(length, kMaxUnitBytes)), buffer_offset_ + begin};
        }
        return std::nullopt;
    }
}

void AnnexBScanner::reset() {
    buffer_.clear();
    buffer_offset_ = 0;
    unit_start_.reset();
    search_from_ = 0;
    ended_ = false;
}

void AnnexBScanner::compact() {
    // An open unit is kept from its start code on. The offset grows by what is erased, so
    // positions in the stream stay right.
    const size_t keep_from = unit_start_ ? std::min(*unit_start_, search_from_) : search_from_;
    if (keep_from == 0) return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(keep_from));
    buffer_offset_ += keep_from;
    search_from_ -= keep_from;
    if (unit_start_) *unit_start_ -= keep_from;
}

}  // namespace trovix::vdec
