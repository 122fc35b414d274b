// Audio access units: frames found by their sync words and sizes.
#include "modules/mp2_demux/units/audio_units.h"

#include "modules/mp2_demux/units/audio_frame.h"

namespace trovix::mp2 {
namespace {

/// AC-3 and E-AC-3 frames take turns in one stream.
Codec family_of(Codec codec) { return codec == Codec::eac3 ? Codec::ac3 : codec; }

// Collects payload in `buffer_` and cuts it at `at_`. A finished frame is not handed out at once
// but waits in `unit_`, since the next one may extend it; each unit therefore comes out when its
// successor is found or at `finish`.
class SyncFramer final : public UnitFramer {
public:
    SyncFramer(Codec codec, bool is_elementary, size_t frame_prefix)
        : family_(family_of(codec)), frame_prefix_(frame_prefix), marks_(is_elementary) {}

    void add(const Packet& packet, std::vector<AccessUnit>& units) override {
        append_payload(packet, buffer_start_, skip_, buffer_, marks_);
        take_frames(false, units);
    }

    void finish(std::vector<AccessUnit>& units) override {
        // The remaining frames must be taken first, as they may still extend or replace the
        // waiting unit.
        take_frames(true, units);
        if (unit_) units.push_back(std::move(*unit_));
        reset(0);
    }

    void reset(uint32_t skip) override {
        buffer_.clear();
        marks_.clear();
        buffer_start_ = 0;
        at_ = 0;
        synced_ = false;
        unit_.reset();
        skip_ = skip;
        // Frames after a jump must not inherit the configuration of those before it.
        samples_ = sample_rate_ = 0;
    }

private:
    std::optional<AudioFrame> frame_at(size_t at) const {
        // Callers also ask about the place after a frame, which may lie past the buffer.
        if (at >= buffer_.size()) return std::nullopt;
        std::optional<AudioFrame> frame = read_audio_frame(ByteSpan(buffer_).subspan(at));
        if (frame && family_of(frame->codec) != family_) frame.reset();
        return frame;
    }

    /// Out of sync, a frame counts only where the next one follows it, or the data ends with it.
    void take_frames(bool is_final, std::vector<AccessUnit>& units) {
        // Before the end, a header that is not all there waits for the next chunk. At the end the
        // loop runs through the last bytes too, so that nothing is left waiting.
        while (at_ + kAudioHeaderBytes <= buffer_.size() || (is_final && at_ < buffer_.size())) {
            const std::optional<AudioFrame> frame = frame_at(at_);
            if (!frame && synced_ && frame_prefix_ != 0) {
                // The block before the next frame, which is none of the unit.
                if (at_ + frame_prefix_ + kAudioHeaderBytes > buffer_.size() && !is_final) break;
                if (frame_at(at_ + frame_prefix_)) {
                    at_ += frame_prefix_;
                    continue;
                }
            }
            // The sync is given up here, so the next candidate has to be confirmed by its
            // successor again.
            if (!frame) {
                synced_ = false;
                at_ = next_possible_frame(buffer_, at_);
                continue;
            }
            const size_t end = at_ + frame->size;
            // An incomplete frame waits for more data. At the end none will come, so the search
            // goes on one byte further, in case the header was a chance match.
            if (end > buffer_.size()) {
                if (is_final) ++at_;
                if (is_final) continue;
                break;
            }
            if (!synced_) {
                const bool ends_data = is_final && end == buffer_.size();
                // Confirmation needs the next header in the buffer: a first frame of 417 bytes
                // without a prefix waits until 429 bytes are there.
                if (end + frame_prefix_ + kAudioHeaderBytes > buffer_.size() && !ends_data) {
                    if (is_final) ++at_;
                    if (is_final) continue;
                    break;
                }
                // The next frame may follow directly or behind its prefix block.
                if (!ends_data && !frame_at(end) && !(frame_prefix_ != 0 && frame_at(end + frame_prefix_))) {
                    ++at_;
                    continue;
                }
                synced_ = true;
            }
            take_frame(*frame, units);
        }
        compact();
    }

    void take_frame(const AudioFrame& frame, std::vector<AccessUnit>& units) {
        const auto first = buffer_.begin() + static_cast<ptrdiff_t>(at_);
        const auto last = first + static_cast<ptrdiff_t>(frame.size);
        // Moved on before the early return, so an extension is consumed even when there is no unit
        // for it to join.
        at_ += frame.size;
        if (frame.extends_previous) {
            if (unit_) unit_->bytes.insert(unit_->bytes.end(), first, last);
            return;
        }
        if (unit_) units.push_back(std::move(*unit_));
        // A LOAS frame tells its configuration only now and then; the frames between keep it.
        if (frame.samples > 0 && frame.sample_rate > 0) {
            samples_ = frame.samples;
            sample_rate_ = frame.sample_rate;
        }
        // Asked only for frames that start a unit; an extension would otherwise use up the time
        // stamps of its chunk.
        const ChunkMarks::Place place = marks_.place(buffer_start_ + (first - buffer_.begin()), true);
        unit_ = AccessUnit{.bytes = Bytes(first, last),
                           .packet_position = place.packet_position,
                           .byte_position = place.byte_position,
                           .payload_offset = place.payload_offset,
                           .pts = place.pts,
                           .dts = place.dts,
                           .facts = {.key = true, .samples = samples_, .sample_rate = sample_rate_}};
    }

    void compact() {
        constexpr size_t kWorthMoving = 1 << 16;
        // Dropping the front moves the rest of the buffer down, so it is put off until 64 KiB have
        // been used up rather than done for every chunk.
        if (at_ < kWorthMoving) return;
        drop_front(at_, buffer_, buffer_start_, marks_);
        at_ = 0;
    }

    Codec family_;
    size_t frame_prefix_;  ///< Bytes before every frame that are none of it.
    ChunkMarks marks_;
    Bytes buffer_;
    uint64_t buffer_start_ = 0;
    // Index in `buffer_` of the first byte not yet taken; it goes back to 0 when the front is
    // dropped.
    size_t at_ = 0;
    bool synced_ = false;
    std::optional<AccessUnit> unit_;  ///< Waits for the frames that extend it.
    uint32_t skip_ = 0;
    // From the last frame that told both, for those that do not.
    uint32_t samples_ = 0;
    uint32_t sample_rate_ = 0;
};

}  // namespace

std::unique_ptr<UnitFramer> make_audio_framer(const Stream& stream, bool is_elementary) {
    if (!is_framed_audio(stream.codec)) return nullptr;
    return std::make_unique<SyncFramer>(stream.codec, is_elementary, stream.frame_prefix_bytes);
}

}  // namespace trovix::mp2
