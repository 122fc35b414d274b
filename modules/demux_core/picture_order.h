// Display order from the pictures' own headers, for containers that store decoding times only.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <vector>

#include "modules/demux_core/track.h"
#include "modules/ffmpeg/backend.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

class PictureOrder {
public:
    explicit PictureOrder(const AVCodecParameters& codec);

    /// Takes the track's packets in reading order, as they are delivered.
    void add(ByteSpan packet);
    /// Some pictures are shown before pictures that precede them in reading order.
    bool reorders() const { return reorders_; }
    /// Deals the samples' times, which ascend in reading order, out again in display order.
    void assign_times(std::vector<Sample>& samples) const;

private:
    /// Pictures are shown by group, and by order within their group.
    struct Rank {
        int64_t group = 0;
        int64_t order = 0;
        auto operator<=>(const Rank&) const = default;
    };

    Rank rank_by_order_count(bool key);
    Rank rank_by_picture_type();

    ffmpeg::CodecContextPtr codec_;
    ffmpeg::ParserPtr parser_;
    std::vector<Rank> ranks_;
    int64_t group_ = 0;
    int64_t highest_order_ = 0;
    bool reorders_ = false;
};

}  // namespace trovix::demux
