// Video access units, cut at the start codes that begin them (ISO/IEC 13818-1 2.1.1).
#include "modules/mp2_demux/units/video_units.h"

#include <algorithm>

#include "parsers/base/start_code.h"

namespace trovix::mp2 {
namespace {

using Role = VideoSyntax::Role;

class StartCodeFramer final : public UnitFramer {
public:
    StartCodeFramer(std::unique_ptr<VideoSyntax> syntax, bool is_elementary)
        : syntax_(std::move(syntax)), marks_(is_elementary) {}

    void add(const Packet& packet, std::vector<AccessUnit>& units) override {
        append_payload(packet, buffer_start_, skip_, buffer_, marks_);
        scan(units);
    }

    void finish(std::vector<AccessUnit>& units) override {
        if (last_code_) take_syntax_unit(*last_code_, buffer_.size(), units);
        last_code_.reset();
        if (has_picture_) emit(buffer_.size(), units);
        clear();
    }

    void reset(uint32_t skip) override {
        clear();
        skip_ = skip;
    }

    double frame_rate() const override { return syntax_->frame_rate(); }

private:
    void clear() {
        buffer_.clear();
        marks_.clear();
        buffer_start_ = 0;
        scanned_ = unit_begin_ = 0;
        last_code_.reset();
        pending_.reset();
        in_unit_ = has_picture_ = false;
        facts_ = pending_facts_ = {};
    }

    /// Each start code ends the syntax unit of the one before.
    void scan(std::vector<AccessUnit>& units) {
        size_t from = scanned_;
        for (;;) {
            const size_t found = SPL::find_start_code(buffer_, from);
            if (found + SPL::kStartCodePrefixSize >= buffer_.size()) {
                scanned_ = std::min(found, buffer_.size() >= 2 ? buffer_.size() - 2 : 0);
                break;
            }
            // A packet that begins with the start code shows where the encoder put the zero byte.
            const bool takes_zero_byte = syntax_->has_zero_byte() && found > 0 && buffer_[found - 1] == 0 &&
                                         (!last_code_ || found - 1 > *last_code_) &&
                                         !marks_.begins_chunk(buffer_start_ + found);
            const size_t code = takes_zero_byte ? found - 1 : found;
            if (last_code_) take_syntax_unit(*last_code_, code, units);
            // The unit taken may have moved the bytes.
            const size_t shift = compact();
            last_code_ = code - shift;
            from = found - shift + SPL::kStartCodePrefixSize;
        }
    }

    /// The syntax unit from `begin` to `end`, whose start code may be behind a zero byte.
    void take_syntax_unit(size_t begin, size_t end, std::vector<AccessUnit>& units) {
        ByteSpan unit = ByteSpan(buffer_).subspan(begin, end - begin);
        if (!unit.empty() && unit[0] == 0 && unit.size() > 3 && big_endian<3>(unit) != 1)
            unit = unit.subspan(1);
        if (unit.size() <= SPL::kStartCodePrefixSize) return;
        Role role = syntax_->role(unit);
        if (!in_unit_) {
            if (role == Role::kPart) {  // Of a unit that began before what was read.
                unit_begin_ = end;
                return;
            }
            in_unit_ = true;
            unit_begin_ = begin;
        }
        if (role == Role::kPrefix && has_picture_ && !pending_) {
            pending_ = begin;
            pending_facts_ = {};
        }
        if (role == Role::kPicture && has_picture_) {
            if (syntax_->pairs_with(unit, facts_)) {
                pending_.reset();
                role = Role::kPart;
            } else {
                emit(pending_.value_or(begin), units);
                facts_ = pending_ ? pending_facts_ : UnitFacts{};
                pending_.reset();
            }
        }
        if (role == Role::kPicture) has_picture_ = true;
        syntax_->note(unit, role, pending_ ? pending_facts_ : facts_);
    }

    void emit(size_t end, std::vector<AccessUnit>& units) {
        const ChunkMarks::Place place = marks_.place(buffer_start_ + unit_begin_, true);
        const auto first = buffer_.begin() + static_cast<ptrdiff_t>(unit_begin_);
        units.push_back({.bytes = Bytes(first, buffer_.begin() + static_cast<ptrdiff_t>(end)),
                         .packet_position = place.packet_position,
                         .byte_position = place.byte_position,
                         .payload_offset = place.payload_offset,
                         .pts = place.pts,
                         .dts = place.dts,
                         .facts = facts_});
        unit_begin_ = end;
    }

    /// Drops the bytes of units that were taken, once they are many; answers by how much the rest moved.
    size_t compact() {
        constexpr size_t kWorthMoving = 1 << 16;
        const size_t dead = pending_ ? std::min(unit_begin_, *pending_) : unit_begin_;
        if (dead < kWorthMoving || dead < buffer_.size() / 2) return 0;
        drop_front(dead, buffer_, buffer_start_, marks_);
        unit_begin_ -= dead;
        if (pending_) *pending_ -= dead;
        if (last_code_) *last_code_ -= dead;
        scanned_ -= std::min(scanned_, dead);
        return dead;
    }

    std::unique_ptr<VideoSyntax> syntax_;
    ChunkMarks marks_;
    Bytes buffer_;
    uint64_t buffer_start_ = 0;  ///< The stream offset of the first byte in the buffer.
    size_t scanned_ = 0;
    size_t unit_begin_ = 0;
    std::optional<size_t> last_code_;  ///< The start of the syntax unit that is not yet whole.
    std::optional<size_t> pending_;    ///< Where the next unit begins if no second field follows.
    bool in_unit_ = false;
    bool has_picture_ = false;
    UnitFacts facts_;
    UnitFacts pending_facts_;
    uint32_t skip_ = 0;
};

}  // namespace

std::unique_ptr<UnitFramer> make_video_framer(Codec codec, bool is_elementary) {
    std::unique_ptr<VideoSyntax> syntax = make_video_syntax(codec);
    if (!syntax) return nullptr;
    return std::make_unique<StartCodeFramer>(std::move(syntax), is_elementary);
}

}  // namespace trovix::mp2
