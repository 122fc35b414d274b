/*
 * Ranks each packet by what a libavcodec parser reads from its picture header, then sorts the
 * track's times and deals them out by rank. Each sample needs one add(), in reading order, before
 * assign_times(), because ranks and samples are matched by index. The group and highest order
 * carry over from packet to packet.
 */
#include "modules/demux_core/picture_order.h"

#include <algorithm>
#include <numeric>

namespace trovix::demux {

PictureOrder::PictureOrder(const AVCodecParameters& codec) : codec_(avcodec_alloc_context3(nullptr)) {
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), &codec) < 0) throw std::bad_alloc();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    // Other codecs get no parser, so add() records nothing and reorders() stays false.
    if (descriptor && (descriptor->props & AV_CODEC_PROP_REORDER))
        parser_.reset(av_parser_init(codec.codec_id));
    if (parser_) parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

void PictureOrder::add(ByteSpan packet) {
    if (!parser_) return;
    uint8_t* frame = nullptr;
    int frame_size = 0;
    av_parser_parse2(parser_.get(), codec_.get(), &frame, &frame_size, packet.data(),
                     static_cast<int>(std::min<size_t>(packet.size(), INT32_MAX)), AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    const bool counts_order = codec_->codec_id == AV_CODEC_ID_H264 || codec_->codec_id == AV_CODEC_ID_HEVC;
    const Rank rank = counts_order ? rank_by_order_count(parser_->key_frame == 1) : rank_by_picture_type();
    // Comparing neighbours is enough: a list that is out of order has a step down somewhere.
    reorders_ = reorders_ || (!ranks_.empty() && rank < ranks_.back());
    ranks_.push_back(rank);
}

// The picture order count starts again at an IDR picture, and runs on across any other key frame.
PictureOrder::Rank PictureOrder::rank_by_order_count(bool key) {
    const int64_t order = parser_->output_picture_number;
    // After orders 0, 8, 4 a key frame with 0 opens a group, while one with 12 stays in the
    // current group.
    if (key && order <= highest_order_) {
        ++group_;
        highest_order_ = order;
    }
    highest_order_ = std::max(highest_order_, order);
    return {group_, order};
}

// An I or P picture is shown after the B pictures that follow it.
PictureOrder::Rank PictureOrder::rank_by_picture_type() {
    if (parser_->pict_type == AV_PICTURE_TYPE_B || parser_->pict_type == AV_PICTURE_TYPE_BI)
        return {group_, 0};
    // Read as I P B B, the ranks are (1,1) (2,1) (2,0) (2,0), shown as I B B P.
    return {++group_, 1};
}

void PictureOrder::assign_times(std::vector<Sample>& samples) const {
    if (ranks_.size() != samples.size()) return;
    std::vector<int64_t> times;
    times.reserve(samples.size());
    for (const Sample& sample : samples) times.push_back(sample.time);
    std::ranges::sort(times);

    std::vector<size_t> order(samples.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so B pictures of equal rank keep their reading order.
    std::ranges::stable_sort(order, {}, [this](size_t index) { return ranks_[index]; });
    for (size_t place = 0; place < order.size(); ++place) samples[order[place]].time = times[place];
}

}  // namespace trovix::demux
