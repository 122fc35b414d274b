// Cuts H.264 byte streams (ITU-T H.264 Annex B) into coded pictures: frames and single fields.
#pragma once

#include <map>

#include "modules/video_core/nal_picture_splitter.h"
#include "parsers/h264/order_count.h"
#include "parsers/h264/sei.h"

namespace trovix::vdec {

class AvcPictureSplitter final : public NalPictureSplitter {
public:
    Bytes parameter_sets() const override;
    // One stored SPS is enough; a PPS alone does not count.
    bool has_sequence() const override { return !sps_.empty(); }

private:
    // A first field waiting for its partner. In H.264 the two fields of a frame have opposite
    // parity and share frame_num, so a top field of frame_num 7 pairs only with a bottom field of
    // 7.
    struct PendingField {
        uint32_t frame_num;
        bool bottom;
        bool reference;
    };

    Examined examine(const NalUnitView& unit) override;
    void complete(PictureFacts& facts) const override;
    void forget_position() override;

    Examined examine_sps(std::span<const uint8_t> bytes);
    Examined examine_pps(std::span<const uint8_t> bytes);
    Examined examine_sei(std::span<const uint8_t> bytes);
    Examined examine_slice(std::span<const uint8_t> bytes, uint8_t nal_ref_idc);
    bool starts_picture(const SPL_H264::H264HdrSlice& slice, uint8_t nal_ref_idc) const;
    PictureFacts facts_of(const SPL_H264::H264HdrSlice& slice, uint8_t nal_ref_idc);
    /// Whether a picture can be decoded from the pictures since the restart (ITU-T H.264 D.2.8).
    bool decodable(const SPL_H264::H264HdrSlice& slice, const SPL_H264::H264SpsFields& sps,
                   const DisplayKey& key);
    void describe(video_picture_record& record, const SPL_H264::H264HdrSlice& slice,
                  const SPL_H264::H264SpsFields& sps, const SPL_H264::AvcOrderCounts& counts) const;
    std::shared_ptr<const StreamFormat> format_of(const SPL_H264::H264HdrSeqParSet& sps);
    const SPL_H264::H264HdrSeqParSet& sps_for_messages() const;

    SPL_H264::H264SpsMap sps_;
    SPL_H264::H264PpsMap pps_;
    // A PPS refers to its SPS by id, so SPS bytes have to be sent ahead of PPS bytes.
    std::map<uint32_t, Bytes> sps_bytes_, pps_bytes_;
    bool sequence_changed_ = true;

    // Where the stream stands.
    std::optional<SPL_H264::H264SliceFields> last_slice_;
    // This and the IDR flag come from the NAL unit header, not the slice header, so they are kept
    // beside last_slice_.
    uint8_t last_nal_ref_idc_ = 0;
    bool last_idr_ = false;
    bool in_picture_ = false;
    std::optional<PendingField> pending_field_;
    std::optional<SPL_H264::H264RecoveryPoint> recovery_;  ///< Of the SEI before the next picture.
    // Needs a value of its own for "none", because 0 is a valid pic_struct (a whole frame).
    int32_t pic_struct_ = SPL_H264::kNoPicStruct;
    SPL_H264::AvcOrderCount order_count_;
    // Compared first in a DisplayKey: a picture at period 0, count 40 sorts before an IDR picture
    // at period 1, count 0.
    int64_t period_ = 0;
    uint64_t decode_index_ = 0;
    DisplayKey last_key_;
    bool have_start_ = false;
    std::optional<DisplayKey> boundary_;
    std::optional<uint32_t> recovery_frame_num_;
    // Optional, since 0 is a valid SPS id.
    std::optional<uint32_t> active_sps_;
    std::shared_ptr<const StreamFormat> format_;
};

}  // namespace trovix::vdec
