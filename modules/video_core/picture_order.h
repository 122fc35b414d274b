// Pictures in the order in which they are shown.
#pragma once

#include <deque>

#include "modules/video_core/decoded_picture.h"

namespace trovix::vdec {

/// Holds each I or P picture back until the next one arrives, so that the B pictures coded after it come
/// out first (ISO/IEC 13818-2 6.1.1.11). Without display order every picture passes at once.
class PictureOrder {
public:
    void set_display_order(bool display_order, std::deque<DecodedPicture>& out);
    void push(DecodedPicture picture, std::deque<DecodedPicture>& out);
    /// Releases the held picture, at the end of the input.
    void drain(std::deque<DecodedPicture>& out);
    bool holds_picture() const { return held_.has_value(); }
    void clear() { held_.reset(); }

private:
    bool display_order_ = false;
    std::optional<DecodedPicture> held_;
};

}  // namespace trovix::vdec
