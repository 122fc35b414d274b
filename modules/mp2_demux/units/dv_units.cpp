#include "modules/mp2_demux/units/dv_units.h"

#include "parsers/dv/dv_info.h"

namespace trovix::mp2 {
namespace {

/// What the header of a frame needs to be read (the first DIF blocks of its first sequence).
constexpr size_t kHeaderBytes = 480;

/// Every frame is a unit of its own that decodes alone; raw DV has no time stamps, so each is shown a frame
/// after the one before.
class DvFramer final : public UnitFramer {
public:
    explicit DvFramer(bool is_elementary) : marks_(is_elementary) {}

    void add(const Packet& packet, std::vector<AccessUnit>& units) override {
        append_payload(packet, buffer_start_, skip_, buffer_, marks_);
        cut(units);
    }

    /// A frame that the file ends inside of is no frame.
    void finish(std::vector<AccessUnit>&) override { clear(); }

    void reset(uint32_t skip) override {
        clear();
        skip_ = skip;
    }

    double frame_rate() const override { return frame_rate_; }

private:
    void clear() {
        buffer_.clear();
        marks_.clear();
        buffer_start_ = 0;
    }

    void cut(std::vector<AccessUnit>& units) {
        size_t used = 0;
        while (buffer_.size() - used >= kHeaderBytes) {
            const ByteSpan rest = ByteSpan(buffer_).subspan(used);
            SPL_DV::DVInfo header;
            if (header.ParseVideo(rest)) {
                frame_bytes_ = header.frame_bytes;
                if (header.frame_rate_numerator > 0 && header.frame_rate_denominator > 0)
                    frame_rate_ =
                        static_cast<double>(header.frame_rate_numerator) / header.frame_rate_denominator;
            }
            // A frame whose header cannot be read takes the size of the one before.
            if (frame_bytes_ == 0 || rest.size() < frame_bytes_) break;
            const ChunkMarks::Place place = marks_.place(buffer_start_ + used, true);
            units.push_back({.bytes = Bytes(rest.begin(), rest.begin() + frame_bytes_),
                             .packet_position = place.packet_position,
                             .byte_position = place.byte_position,
                             .payload_offset = place.payload_offset,
                             .pts = place.pts,
                             .dts = place.dts,
                             .facts = {.key = true, .starts_period = true, .order = 0}});
            used += frame_bytes_;
        }
        drop_front(used, buffer_, buffer_start_, marks_);
    }

    ChunkMarks marks_;
    Bytes buffer_;
    uint64_t buffer_start_ = 0;  ///< The stream offset of the buffer's first byte.
    uint32_t skip_ = 0;
    size_t frame_bytes_ = 0;
    double frame_rate_ = 0;
};

}  // namespace

std::unique_ptr<UnitFramer> make_dv_framer(Codec codec, bool is_elementary) {
    if (codec != Codec::dv) return nullptr;
    return std::make_unique<DvFramer>(is_elementary);
}

}  // namespace trovix::mp2
