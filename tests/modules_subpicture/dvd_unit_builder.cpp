/*
 * Builds one DVD subpicture unit from a layout: a 4-byte header, the run-length coded rows of two
 * fields, then one or two control sequences. Even and odd rows go through put_row into two nibble
 * writers, whose bytes are joined before the commands are appended. Offsets of the sequences are
 * worked out ahead of their bytes, so the counts must match what is pushed later. The header is
 * filled in last, when the size is known.
 */
#include "tests/modules_subpicture/dvd_unit_builder.h"

#include <stdexcept>

namespace trovix::test {
namespace {

class NibbleWriter {
public:
    void put(uint32_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) put_nibble(value >> (4 * i) & 0xF);
    }
    void align() {
        if (half_) put_nibble(0);
    }
    Bytes take() {
        align();
        return std::move(bytes_);
    }

private:
    void put_nibble(uint32_t nibble) {
        if (half_) {
            bytes_.back() |= static_cast<uint8_t>(nibble);
        } else {
            bytes_.push_back(static_cast<uint8_t>(nibble << 4));
        }
        half_ = !half_;
    }
    Bytes bytes_;
    // True while the low half of the last byte is still free; the high half is filled first.
    bool half_ = false;
};

/// Runs of 1-3, 4-15, 16-63 and 64-255 pixels take 1 to 4 nibbles; a background run that ends the row is
/// coded as the end of the row.
void put_row(NibbleWriter& writer, const uint8_t* row, uint16_t width) {
    for (uint32_t x = 0; x < width;) {
        uint32_t run = 1;
        while (x + run < width && row[x + run] == row[x] && run < 255) ++run;
        const uint32_t code = row[x];
        if (x + run == width && code == 0) {
            // A run of 0 means up to the end of the row.
            writer.put(code, 4);
        } else {
            const uint32_t value = run << 2 | code;
            // The leading zeros tell a reader the length: 3 pixels of code 1 give 0xD, 4 give
            // 0x11, 30 give 0x079.
            writer.put(value, run < 4 ? 1 : run < 16 ? 2 : run < 64 ? 3 : 4);
        }
        x += run;
    }
    writer.align();
}

void put16(Bytes& bytes, uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// Code 3 comes first: {0, 2, 2, 2} gives 0x22, 0x20. Values must stay below 16.
void put_nibbles(Bytes& bytes, const std::array<uint8_t, 4>& by_code) {
    bytes.push_back(static_cast<uint8_t>(by_code[3] << 4 | by_code[2]));
    bytes.push_back(static_cast<uint8_t>(by_code[1] << 4 | by_code[0]));
}

}  // namespace

Bytes build_dvd_unit(const DvdUnitLayout& layout) {
    Bytes pixels = layout.pixels.empty() ? Bytes(size_t{layout.width} * layout.height, 1) : layout.pixels;
    if (pixels.size() != size_t{layout.width} * layout.height) throw std::invalid_argument("pixels");
    NibbleWriter top, bottom;
    for (uint16_t y = 0; y < layout.height; ++y) {
        put_row(y % 2 ? bottom : top, pixels.data() + size_t{y} * layout.width, layout.width);
    }
    const Bytes top_field = top.take(), bottom_field = bottom.take();

    Bytes unit(4);
    unit.insert(unit.end(), top_field.begin(), top_field.end());
    unit.insert(unit.end(), bottom_field.begin(), bottom_field.end());
    const size_t first = unit.size();
    // Start, colours, contrast, area, field offsets and end, in the order pushed below; a new
    // command must be added here too.
    const size_t start_commands = 1 + 3 + 3 + 7 + 5 + 1;
    const size_t second = first + 4 + start_commands;
    put16(unit, layout.start_delay);
    // The last sequence links to itself, which ends the chain.
    put16(unit, layout.stop_delay ? second : first);
    unit.push_back(layout.forced ? 0x00 : 0x01);
    unit.push_back(0x03);
    put_nibbles(unit, layout.colour);
    unit.push_back(0x04);
    put_nibbles(unit, layout.contrast);
    // The corners are inclusive: x 8 and width 30 give 8 and 37, packed as 00 80 25.
    const uint32_t x2 = layout.x + layout.width - 1u, y2 = layout.y + layout.height - 1u;
    unit.push_back(0x05);
    unit.push_back(static_cast<uint8_t>(layout.x >> 4));
    unit.push_back(static_cast<uint8_t>((layout.x & 0xF) << 4 | x2 >> 8));
    unit.push_back(static_cast<uint8_t>(x2));
    unit.push_back(static_cast<uint8_t>(layout.y >> 4));
    unit.push_back(static_cast<uint8_t>((layout.y & 0xF) << 4 | y2 >> 8));
    unit.push_back(static_cast<uint8_t>(y2));
    unit.push_back(0x06);
    put16(unit, 4);
    put16(unit, 4 + top_field.size());
    unit.push_back(0xFF);
    if (layout.stop_delay) {
        put16(unit, *layout.stop_delay);
        put16(unit, second);
        unit.push_back(0x02);
        unit.push_back(0xFF);
    }
    unit[0] = static_cast<uint8_t>(unit.size() >> 8);
    unit[1] = static_cast<uint8_t>(unit.size());
    unit[2] = static_cast<uint8_t>(first >> 8);
    unit[3] = static_cast<uint8_t>(first);
    return unit;
}

}  // namespace trovix::test
