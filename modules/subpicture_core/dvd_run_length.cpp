#include "modules/subpicture_core/dvd_run_length.h"

#include <algorithm>

namespace trovix::subpic {
namespace {

/// Reads half bytes, most significant first; past the end it reads zeros.
class NibbleReader {
public:
    NibbleReader(std::span<const uint8_t> bytes, size_t offset) : bytes_(bytes), position_(offset * 2) {}

    uint32_t next() {
        const size_t byte = position_ / 2;
        const bool high = position_++ % 2 == 0;
        if (byte >= bytes_.size()) return 0;
        return high ? bytes_[byte] >> 4 : bytes_[byte] & 0xF;
    }
    void align() { position_ += position_ % 2; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_;
};

/// A run is coded in 1 to 4 nibbles: the run length, then the 2-bit pixel code. A length of 0 in four
/// nibbles runs to the end of the row.
uint32_t next_run(NibbleReader& reader) {
    uint32_t value = reader.next();
    for (uint32_t limit = 0x4; value < limit && limit <= 0x40; limit <<= 2)
        value = value << 4 | reader.next();
    return value;
}

void decode_field(NibbleReader reader, uint8_t* row, size_t stride, uint32_t width, uint32_t rows) {
    for (uint32_t y = 0; y < rows; ++y, row += stride) {
        for (uint32_t x = 0; x < width;) {
            const uint32_t run = next_run(reader);
            const uint32_t length = run >> 2 == 0 ? width - x : std::min(run >> 2, width - x);
            std::fill_n(row + x, length, static_cast<uint8_t>(run & 3));
            x += length;
        }
        reader.align();
    }
}

}  // namespace

std::vector<uint8_t> decode_fields(std::span<const uint8_t> unit, uint32_t width, uint32_t height,
                                   size_t top_field, size_t bottom_field) {
    std::vector<uint8_t> pixels(size_t{width} * height);
    if (pixels.empty()) return pixels;
    decode_field(NibbleReader(unit, top_field), pixels.data(), size_t{width} * 2, width, (height + 1) / 2);
    if (height > 1) {
        decode_field(NibbleReader(unit, bottom_field), pixels.data() + width, size_t{width} * 2, width,
                     height / 2);
    }
    return pixels;
}

}  // namespace trovix::subpic
