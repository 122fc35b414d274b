/*
 * Passes pictures straight on in coded order; in display order it keeps one non-B picture back
 * until the next arrives. Coded I0 P3 B1 B2 P6 comes out as I0 B1 B2 P3, with P6 held.
 */
#include "modules/video_core/picture_order.h"

namespace trovix::vdec {

void PictureOrder::set_display_order(bool display_order, std::deque<DecodedPicture>& out) {
    if (!display_order) drain(out);
    display_order_ = display_order;
}

void PictureOrder::push(DecodedPicture picture, std::deque<DecodedPicture>& out) {
    if (!display_order_ || picture.picture_kind == VIDEO_PICTURE_B) {
        out.push_back(std::move(picture));
        return;
    }
    drain(out);
    held_ = std::move(picture);
}

void PictureOrder::drain(std::deque<DecodedPicture>& out) {
    if (held_) out.push_back(std::move(*held_));
    // Moving the value out leaves the optional engaged, so it must be emptied here.
    held_.reset();
}

}  // namespace trovix::vdec
