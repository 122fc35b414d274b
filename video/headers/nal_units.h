// The units of an AVC or HEVC byte stream (ITU-T H.264 and H.265, Annex B), one after the other from the
// video reader.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "instance/reader/stream_reader.h"

namespace trovix {

/// One unit from its start code on, copied out of the reader and ended before the next start code, or at
/// the length asked for.
struct NalUnitView {
    ByteSpan bytes;
    uint8_t start_code_length = 0;
};

/// Where a unit begins: in the file, and where a seek finds it again.
struct NalPosition {
    int64_t byte = -1;
    int64_t packet = -1;
};

struct PictureScan;

/// Notes where the unit at the reader begins. Before anything of its access unit has been seen (`unit_begun`)
/// that is where the picture begins; in a multiplex the time of the chunk entered goes to `pending_pts` when
/// `take_time`.
NalPosition note_unit_start(stream_reader& reader, bool multiplexed, PictureScan& scan, bool unit_begun,
                            bool take_time, int64_t& pending_pts);

class NalUnitReader {
public:
    /// Moves the reader to the next start code (four bytes only, but with `three_byte_codes`) and answers the
    /// unit; the reader stays on the start code. Nothing at the end of the data or on an error of the reader.
    /// `longest_of` gives, for the bytes that follow the start code, how many of them to copy at most.
    template <class LongestOf>
    std::optional<NalUnitView> next(stream_reader& reader, bool three_byte_codes, LongestOf longest_of) {
        for (;;) {
            reader.align_bits();
            const uint32_t code = three_byte_codes ? reader.next_start_code(kStartCodeMask, kStartCodePrefix)
                                                   : reader.next_start_code(0xFFFFFFFF, 0x00000001);
            if (reader.error || code == 0) return std::nullopt;
            const ByteSpan head = reader.peek(kHeadBytes);
            const uint8_t start_code_length = start_code_length_of(head);
            if (start_code_length == 0 || head.size() <= start_code_length) {
                reader.skip_bytes(1);
                continue;
            }
            const ByteSpan bytes =
                reader.peek(start_code_length + longest_of(head.subspan(start_code_length)));
            copy_until_next_start_code(bytes, start_code_length);
            return NalUnitView{.bytes = copy_, .start_code_length = start_code_length};
        }
    }

private:
    static constexpr size_t kHeadBytes = 6;
    static uint8_t start_code_length_of(ByteSpan bytes);
    void copy_until_next_start_code(ByteSpan bytes, size_t start_code_length);

    std::vector<uint8_t> copy_;
};

}  // namespace trovix
