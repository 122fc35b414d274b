/*
 * Makes one unit of each PES payload: a packet that starts a payload closes the unit before it and
 * opens the next, and the packets after it are appended. Because a unit ends only when the next
 * one starts, `finish` is needed to get the last. For subpictures it also reads the display
 * commands, which move the time stamp and give the duration.
 */
#include "modules/mp2_demux/units/payload_units.h"

namespace trovix::mp2 {
namespace {

class PayloadFramer final : public UnitFramer {
public:
    PayloadFramer(Codec codec, bool is_elementary) : codec_(codec), marks_(is_elementary) {}

    void add(const Packet& packet, std::vector<AccessUnit>& units) override {
        if (packet.starts) {
            finish(units);
            // Offsets count from 0 within each payload, so the marks of the one before must go.
            marks_.clear();
            marks_.add(packet, 0, 0);
            const ChunkMarks::Place place = marks_.place(0, true);
            unit_ = AccessUnit{.bytes = Bytes(packet.payload.begin(), packet.payload.end()),
                               .header = Bytes(packet.private_header.begin(), packet.private_header.end()),
                               .packet_position = place.packet_position,
                               .byte_position = place.byte_position,
                               .pts = place.pts,
                               .dts = place.dts,
                               .facts = {.key = true}};
        } else if (unit_) {
            unit_->bytes.insert(unit_->bytes.end(), packet.payload.begin(), packet.payload.end());
        }
    }

    void finish(std::vector<AccessUnit>& units) override {
        if (!unit_) return;
        if (codec_ == Codec::subpicture) {
            const SubpictureDisplay display = subpicture_display(unit_->bytes);
            // The display times are relative to the time stamp, so a negative one is left alone.
            // With a start delay of 10 and a stop delay of 110, the unit moves by 10 delays and
            // lasts 100.
            if (unit_->pts >= 0) unit_->pts += display.start;
            if (display.end > display.start) unit_->facts.duration = display.end - display.start;
        }
        units.push_back(std::move(*unit_));
        unit_.reset();
    }

    // The skip count is not needed: with no unit open, continuing packets are dropped until one
    // starts a payload.
    void reset(uint32_t) override { unit_.reset(); }

private:
    Codec codec_;
    ChunkMarks marks_;
    std::optional<AccessUnit> unit_;
};

}  // namespace

// Follows the chain of control sequences, each with a delay, the offset of the next and its
// commands. A later start or stop replaces an earlier one.
SubpictureDisplay subpicture_display(ByteSpan unit) {
    enum Command : uint8_t {
        kForcedStart = 0x00,
        kStart = 0x01,
        kStop = 0x02,
        kPalette = 0x03,
        kContrast = 0x04,
        kArea = 0x05,
        kPixelAddresses = 0x06,
        kColourChanges = 0x07,
        kEnd = 0xFF
    };
    constexpr int64_t kTicksPerDelay = 1024 * kTicksPer90kHz;
    constexpr int kMostSequences = 64;
    SubpictureDisplay display;
    if (unit.size() < 4) return display;
    size_t sequence = big_endian<2>(unit, 2);
    for (int count = 0; count < kMostSequences && sequence + 4 <= unit.size(); ++count) {
        const int64_t delay = big_endian<2>(unit, sequence) * kTicksPerDelay;
        const size_t next = big_endian<2>(unit, sequence + 2);
        for (size_t at = sequence + 4; at < unit.size() && unit[at] != kEnd;) {
            const uint8_t command = unit[at++];
            if (command == kStart || command == kForcedStart) display.start = delay;
            if (command == kStop) display.end = delay;
            if (command == kPalette || command == kContrast) at += 2;
            if (command == kArea) at += 6;
            if (command == kPixelAddresses) at += 4;
            // The size here counts its own two bytes; if it is cut off, the jump leads past the
            // end and stops the loop.
            if (command == kColourChanges)
                at += at + 2 <= unit.size() ? big_endian<2>(unit, at) : unit.size();
            // The length of an unknown command's parameters is unknown too, so the rest of the
            // sequence cannot be read.
            if (command > kColourChanges) break;
        }
        // Offsets have to grow, which also keeps a damaged chain from running in circles.
        if (next <= sequence) break;  // The last sequence names itself.
        sequence = next;
    }
    return display;
}

std::unique_ptr<UnitFramer> make_payload_framer(Codec codec, bool is_elementary) {
    return std::make_unique<PayloadFramer>(codec, is_elementary);
}

}  // namespace trovix::mp2
