/*
 * Turns one whole DVD subpicture unit into phases, each a time and what is shown from then on.
 * `UnitReader::read` walks the chain of control sequences, whose commands change one
 * `DisplayState` that lives through the whole chain. After each sequence `shown_by` makes a bitmap
 * from the state as it then stands. End times are filled in last, as they depend on later phases.
 * The bitmaps leave with palette entries and alphas, not with finished colours.
 */
#include "modules/subpicture_core/dvd_unit.h"

#include <algorithm>
#include <array>

#include "modules/subpicture_core/dvd_run_length.h"

namespace trovix::subpic {
namespace {

/// A delay of a display control sequence counts 1024 periods of the 90 kHz clock.
constexpr int64_t kTicksPerDelay = 1024 * 300;
/// More pixels than two HD pictures in one unit are a damaged unit, not a reason to run out of memory.
constexpr size_t kMostPixelsPerUnit = 2 * 1920 * 1080;

enum Command : uint8_t {
    kForcedStart = 0x00,
    kStart = 0x01,
    kStop = 0x02,
    kSetColour = 0x03,
    kSetContrast = 0x04,
    kSetArea = 0x05,
    kSetFieldOffsets = 0x06,
    kChangeColourContrast = 0x07,
    kEnd = 0xFF
};

// Big-endian: 0x01 0x2C gives 300. There is no bounds check, so callers first make sure that `at +
// 1` lies in the unit.
uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

/// What the commands of the sequences so far have set.
struct DisplayState {
    bool visible = false;
    bool forced = false;
    int64_t start_time = -1;
    std::array<uint8_t, 4> colour{};  ///< Palette entry by pixel code: background, pattern, emphasis 1 and 2.
    std::array<uint8_t, 4> contrast{};
    uint16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    bool has_area = false;
    uint16_t top_field = 0, bottom_field = 0;
    bool has_fields = false;

    // Colour and contrast are left out because they do not alter the decoded pixel codes: a fade
    // that only changes contrast can reuse them.
    bool same_pixels(const DisplayState& other) const {
        return x1 == other.x1 && x2 == other.x2 && y1 == other.y1 && y2 == other.y2 &&
               top_field == other.top_field && bottom_field == other.bottom_field;
    }
};

/// Two bytes of four nibbles, the highest for pixel code 3.
void set_nibbles(std::array<uint8_t, 4>& by_code, uint8_t high, uint8_t low) {
    // With `high` 0x32 and `low` 0x10, codes 0 to 3 get 0, 1, 2 and 3.
    by_code = {uint8_t(low & 0xF), uint8_t(low >> 4), uint8_t(high & 0xF), uint8_t(high >> 4)};
}

/// Applies the commands from `at` on; false for one whose arguments lie beyond the unit.
bool apply_commands(std::span<const uint8_t> unit, size_t at, int64_t time, DisplayState& state) {
    while (at < unit.size()) {
        const uint8_t command = unit[at++];
        const size_t left = unit.size() - at;
        switch (command) {
            case kForcedStart:
            case kStart:
                // A start while already visible keeps the first start time, though it sets
                // `forced` anew.
                if (!state.visible) state.start_time = time;
                state.visible = true;
                state.forced = command == kForcedStart;
                break;
            case kStop: state.visible = false; break;
            case kSetColour:
            case kSetContrast:
                if (left < 2) return false;
                set_nibbles(command == kSetColour ? state.colour : state.contrast, unit[at], unit[at + 1]);
                at += 2;
                break;
            case kSetArea:
                if (left < 6) return false;
                // Six bytes hold four 12-bit values: 00 02 CF 00 21 DF gives x 0 to 719 and y 2 to
                // 479, both ends included.
                state.x1 = uint16_t(unit[at] << 4 | unit[at + 1] >> 4);
                state.x2 = uint16_t((unit[at + 1] & 0xF) << 8 | unit[at + 2]);
                state.y1 = uint16_t(unit[at + 3] << 4 | unit[at + 4] >> 4);
                state.y2 = uint16_t((unit[at + 4] & 0xF) << 8 | unit[at + 5]);
                state.has_area = true;
                at += 6;
                break;
            case kSetFieldOffsets:
                if (left < 4) return false;
                state.top_field = read16(unit, at);
                state.bottom_field = read16(unit, at + 2);
                state.has_fields = true;
                at += 4;
                break;
            case kChangeColourContrast:  // Per-line changes of colour and contrast, which are not shown.
                if (left < 2 || read16(unit, at) > left) return false;
                at += read16(unit, at);
                break;
            case kEnd:
            // An unknown command ends the sequence, since the length of its arguments is not
            // known; what was set before it stays.
            default: return true;
        }
    }
    return true;
}

class UnitReader {
public:
    UnitReader(std::span<const uint8_t> unit, int64_t time) : unit_(unit), time_(time) {}

    std::optional<Phases> read() {
        if (unit_.size() < kDvdUnitHeaderBytes) return std::nullopt;
        size_t sequence = read16(unit_, 2);
        if (sequence < kDvdUnitHeaderBytes || sequence + 4 > unit_.size()) return std::nullopt;
        Phases phases;
        DisplayState state;
        // Each sequence names the next one; the last names itself. Going back ends the chain too.
        for (;;) {
            // The delay counts from the unit's time, not from the sequence before: 88 is
            // 27,033,600 ticks, about one second at 27 MHz.
            const int64_t begin = time_ + read16(unit_, sequence) * kTicksPerDelay;
            if (!apply_commands(unit_, sequence + 4, begin, state)) return std::nullopt;
            phases.push_back({begin, shown_by(state)});
            // `shown_by` answers null both for nothing to show and for too many pixels; the count
            // tells the two apart.
            if (pixels_used_ > kMostPixelsPerUnit) return std::nullopt;
            const size_t next = read16(unit_, sequence + 2);
            // Offsets must strictly grow, which bounds the loop. A next sequence outside the unit
            // also ends the chain, and the phases read so far are kept.
            if (next <= sequence || next + 4 > unit_.size()) break;
            sequence = next;
        }
        end_shown_phases(phases);
        return phases;
    }

private:
    std::shared_ptr<Shown> shown_by(const DisplayState& state) {
        if (!state.visible || !state.has_area || !state.has_fields || state.x2 < state.x1 ||
            state.y2 < state.y1) {
            return nullptr;
        }
        auto shown = std::make_shared<Shown>();
        shown->start_time = state.start_time;
        shown->forced = state.forced;
        Bitmap& bitmap = shown->bitmaps.emplace_back();
        bitmap.x = state.x1;
        bitmap.y = state.y1;
        bitmap.width = state.x2 - state.x1 + 1u;
        bitmap.height = state.y2 - state.y1 + 1u;
        bitmap.uses_palette = true;
        // The four-bit contrast is spread over 0 to 255: 15 * 17 = 255.
        for (size_t code = 0; code < 4; ++code) {
            bitmap.colours.push_back(
                {.alpha = uint8_t(state.contrast[code] * 17), .index = state.colour[code]});
        }
        // Counted before decoding, so an oversized area is turned down before its pixels are
        // decoded; reused pixels count as well. At 720 x 480 twelve phases just fit and a
        // thirteenth does not.
        pixels_used_ += size_t{bitmap.width} * bitmap.height;
        if (pixels_used_ > kMostPixelsPerUnit) return nullptr;
        if (last_pixels_ && last_state_.same_pixels(state)) {
            bitmap.pixels = *last_pixels_;
        } else {
            bitmap.pixels =
                decode_fields(unit_, bitmap.width, bitmap.height, state.top_field, state.bottom_field);
            // The pointer stays good while `read` runs: `phases` holds the `Shown` through a
            // shared pointer, so growth of the vector does not move the pixels.
            last_pixels_ = &bitmap.pixels;
            last_state_ = state;
        }
        return shown;
    }

    /// A shown phase ends where the first later phase shows nothing.
    static void end_shown_phases(Phases& phases) {
        // With phases shown at 0, shown at 1 and hidden at 2, both shown ones end at 2. Without a
        // later hidden phase the end stays at -1.
        for (size_t i = 0; i < phases.size(); ++i) {
            if (!phases[i].shown) continue;
            const auto hidden = std::find_if(phases.begin() + static_cast<ptrdiff_t>(i) + 1, phases.end(),
                                             [](const Phase& phase) { return !phase.shown; });
            if (hidden != phases.end()) phases[i].shown->end_time = hidden->begin;
        }
    }

    std::span<const uint8_t> unit_;
    int64_t time_;
    size_t pixels_used_ = 0;
    DisplayState last_state_;
    const std::vector<uint8_t>* last_pixels_ = nullptr;  ///< Of a phase that `read` holds.
};

}  // namespace

// A size word of 0 or 1 gives 2, so a buffer that holds just the word is never larger than the
// size.
size_t dvd_unit_size(uint8_t high, uint8_t low) { return std::max<size_t>(2, size_t(high << 8 | low)); }

std::optional<Phases> decode_dvd_unit(std::span<const uint8_t> unit, int64_t time) {
    return UnitReader(unit, time).read();
}

}  // namespace trovix::subpic
