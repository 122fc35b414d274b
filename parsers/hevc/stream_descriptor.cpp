#include "parsers/hevc/stream_descriptor.h"

#include "parsers/base/frame_stream_detector.h"
#include "parsers/base/start_code.h"
#include "parsers/hevc/nal_parser.h"

namespace trovix::SPL_HEVC {
namespace {

/// Tells when the units of an access unit are all there (ITU-T H.265 7.4.2.4.4).
class HEVCAUCollector {
public:
    /// Both return whether the access unit before this unit is now complete.
    bool Take(const THEVCHdrSlice& slice) {
        return Step(slice.first_slice_segment_in_pic_flag ? kFirstSlice : kFurtherSlice);
    }
    bool Take(const THEVCHdrNU& unit) {
        const uint8_t type = unit.nal_unit_type;
        const bool trails = type == kNalEndOfSequence || type == kNalEndOfBitstream || type == kNalSuffixSei;
        return Step(trails ? kTrailingUnit : kLeadingUnit);
    }

private:
    enum State : uint8_t { kEmpty, kInPicture, kEndedBySlice, kEndedByOther };
    enum Event : uint8_t { kFirstSlice, kFurtherSlice, kTrailingUnit, kLeadingUnit };

    bool Step(Event event) {
        constexpr State kNext[4][4] = {
            {kInPicture, kInPicture, kEmpty, kEmpty},
            {kEndedBySlice, kInPicture, kInPicture, kEndedByOther},
            {kEndedBySlice, kInPicture, kInPicture, kEndedByOther},
            {kInPicture, kInPicture, kEmpty, kEmpty},
        };
        state_ = kNext[state_][event];
        return state_ == kEndedBySlice || state_ == kEndedByOther;
    }

    State state_ = kEmpty;
};

/// The unit without its start code and the trailing_zero_8bits before the next one, which are framing: the
/// last byte of a NAL unit is never zero (ITU-T H.265 7.4.2, B.2).
ByteSpan unit_content(ByteSpan bytes) {
    ByteSpan content = bytes.subspan(SPL::annex_b_start_code_length(bytes));
    while (!content.empty() && content.back() == 0) content = content.first(content.size() - 1);
    return content;
}

/// Returns whether the set replaced a different one. A repeat is the same set however it is framed.
template <class Header>
bool store(StoredParameterSets<Header>& sets, uint32_t id, const Header& header, ByteSpan bytes) {
    const auto stored = sets.find(id);
    const bool known = stored != sets.end();
    if (known && std::ranges::equal(unit_content(stored->second.bytes), unit_content(bytes))) return false;
    sets[id] = {header, {bytes.begin(), bytes.end()}};
    return known;
}

class DetectorStateMachine final : public NALConsumer {
public:
    explicit DetectorStateMachine(HEVCStreamDescriptor& found) : found_(found) {}

    void OnVPS(const THEVCHdrVPS& vps, ByteSpan bytes) override {
        const bool changed = store(found_.vps_map, vps.vps_video_parameter_set_id, vps, bytes);
        if (state_ == kStart || changed) found_.start = bytes.data();
        OnParameterSet(vps, changed ? kVpsChanged : kVpsStored);
    }
    void OnSPS(const THEVCHdrSPS& sps, ByteSpan bytes) override {
        const bool changed = store(found_.sps_map, sps.sps_seq_parameter_set_id, sps, bytes);
        OnParameterSet(sps, changed ? kSpsChanged : kSpsStored);
    }
    void OnPPS(const THEVCHdrPPS& pps, ByteSpan bytes) override {
        const bool changed = store(found_.pps_map, pps.pps_pic_parameter_set_id, pps, bytes);
        OnParameterSet(pps, changed ? kPpsChanged : kPpsStored);
    }
    void OnSEI(const THEVCHdrSEI& sei, ByteSpan bytes) override {
        OnOther(sei);
        found_.sei_list.push_back({sei, {bytes.begin(), bytes.end()}});
    }
    void OnSlice(const THEVCHdrSlice& slice) override {
        Move(kStep);
        Move(Completes(slice) ? kComplete : kStep);
    }
    void OnOther(const THEVCHdrNU& unit) override { Move(Completes(unit) ? kComplete : kStep); }
    void OnInvalid(ByteSpan bytes) override {
        found_.start = bytes.data();
        Move(kInvalid);
    }
    void OnEnd() override { Move(kEnd); }

    bool IsDetected() const override { return state_ == kDone; }

private:
    enum State : uint8_t { kStart, kVps, kSps, kPps, kUnit, kDone };
    enum Event : uint8_t {
        kVpsStored,
        kSpsStored,
        kPpsStored,
        kVpsChanged,
        kSpsChanged,
        kPpsChanged,
        kStep,
        kComplete,
        kInvalid,
        kEnd
    };

    void Move(Event event) {
        // A state is named after what was seen last; in kUnit the first access unit is being collected.
        // clang-format off
        constexpr State kNext[6][10] = {
            // VPS, SPS, PPS stored  VPS, SPS, PPS changed   step    complete invalid end
            {kVps,  kStart, kStart,  kStart, kStart, kStart, kStart, kStart,  kStart, kStart},
            {kVps,  kSps,   kVps,    kVps,   kSps,   kVps,   kVps,   kVps,    kStart, kStart},
            {kSps,  kSps,   kPps,    kVps,   kSps,   kPps,   kSps,   kSps,    kStart, kStart},
            {kPps,  kPps,   kPps,    kVps,   kSps,   kPps,   kUnit,  kPps,    kStart, kStart},
            {kUnit, kUnit,  kUnit,   kVps,   kSps,   kPps,   kUnit,  kDone,   kStart, kDone},
            {kDone, kDone,  kDone,   kDone,  kDone,  kDone,  kDone,  kDone,   kDone,  kDone},
        };
        // clang-format on
        state_ = kNext[state_][event];
    }

    template <class Header>
    bool Completes(const Header& unit) {
        return state_ == kUnit && collector_.Take(unit);
    }

    void OnParameterSet(const THEVCHdrNU& set, Event event) {
        Move(kStep);
        const bool changed = event >= kVpsChanged;
        Move(!changed && Completes(set) ? kComplete : event);
    }

    HEVCStreamDescriptor& found_;
    HEVCAUCollector collector_;
    State state_ = kStart;
};

}  // namespace

bool HEVCStreamDescriptor::Detect(ByteSpan data, bool data_is_complete) {
    Reset();
    start = SPL::resume_point(data);
    DetectorStateMachine machine(*this);
    NUCreator creator;
    HEVCParserNAL(machine).ParseNALUnits(data, creator, data_is_complete);
    return SetDetected(machine.IsDetected());
}

void HEVCStreamDescriptor::Reset() {
    vps_map.clear();
    sps_map.clear();
    pps_map.clear();
    sei_list.clear();
}

}  // namespace trovix::SPL_HEVC
