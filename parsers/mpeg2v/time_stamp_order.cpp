/*
 * Compares the first B picture that has a time with the latest anchor picture, and keeps the
 * verdict from then on.
 */
#include "parsers/mpeg2v/time_stamp_order.h"

#include "parsers/mpeg2v/picture.h"

namespace trovix::SPL_VES {

TimeStampOrder::Verdict TimeStampOrder::Add(uint8_t picture_coding_type, int64_t time) {
    if (verdict_ != Verdict::kUnknown) return verdict_;
    if (picture_coding_type != kBidirectionallyCoded) {
        // A missing time is stored as well, so that a B picture is not measured against an older
        // anchor.
        anchor_time_ = time;
        return verdict_;
    }
    if (time >= 0 && anchor_time_ >= 0)
        verdict_ = time > anchor_time_ ? Verdict::kDecodeOrder : Verdict::kDisplayOrder;
    return verdict_;
}

}  // namespace trovix::SPL_VES
