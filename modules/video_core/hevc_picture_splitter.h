// Cuts HEVC byte streams (ITU-T H.265 Annex B) into coded pictures.
#pragma once

#include <map>

#include "modules/video_core/nal_picture_splitter.h"
#include "parsers/hevc/sei.h"
#include "parsers/hevc/slice.h"

namespace trovix::vdec {

class HevcPictureSplitter final : public NalPictureSplitter {
public:
    Bytes parameter_sets() const override;
    bool has_sequence() const override { return !sps_.empty(); }

private:
    Examined examine(const NalUnitView& unit) override;
    void complete(PictureFacts& facts) const override;
    void forget_position() override;

    Examined examine_parameter_set(std::span<const uint8_t> bytes, uint8_t type);
    Examined examine_sei(std::span<const uint8_t> bytes);
    Examined examine_slice(std::span<const uint8_t> bytes, uint8_t temporal_id);
    PictureFacts facts_of(const SPL_HEVC::THEVCHdrSlice& slice, uint8_t temporal_id);
    int64_t order_count(const SPL_HEVC::THEVCHdrSlice& slice, const SPL_HEVC::HEVCSpsFields& sps,
                        bool no_rasl_output, uint8_t temporal_id);
    bool decodable(const SPL_HEVC::THEVCHdrSlice& slice, bool no_rasl_output, const DisplayKey& key);
    void describe(video_picture_record& record, const SPL_HEVC::THEVCHdrSlice& slice) const;
    std::shared_ptr<const StreamFormat> format_of(const SPL_HEVC::THEVCHdrSPS& sps) const;

    SPL_HEVC::HEVCSpsMap sps_;
    SPL_HEVC::HEVCPpsMap pps_;
    std::map<uint32_t, Bytes> vps_bytes_, sps_bytes_, pps_bytes_;
    bool sequence_changed_ = true;

    // Where the stream stands.
    bool in_picture_ = false;
    bool after_sequence_end_ = true;  ///< The next IRAP picture starts as the first of a stream does.
    std::optional<int64_t> previous_tid0_count_;
    std::optional<SPL_HEVC::HEVCRecoveryPoint> recovery_;  ///< Of the SEI before the next picture.
    std::optional<uint8_t> pic_struct_;
    int64_t period_ = 0;
    uint64_t decode_index_ = 0;
    DisplayKey last_key_;
    bool have_start_ = false;
    bool skip_leading_ = false;  ///< The RASL pictures of the last IRAP picture refer to pictures before it.
    std::optional<DisplayKey> recovery_boundary_;
    std::optional<uint32_t> active_sps_;
    std::shared_ptr<const StreamFormat> format_;
};

}  // namespace trovix::vdec
