/*
 * Moves a reader past the short-term reference picture sets, which have no coded length and so
 * must be decoded to find their end. A set may be predicted from the one before it, with flags for
 * each picture of that earlier set, so one vector of picture distances is carried from set to set.
 * The distances themselves are dropped at the end.
 */
#include "parsers/hevc/reference_picture_sets.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace trovix::SPL_HEVC {
namespace {

constexpr uint32_t kMaxSets = 64;
constexpr uint32_t kMaxPictures = 16;
constexpr uint32_t kMaxDeltaPoc = 1 << 15;

/// DeltaPocS0 followed by DeltaPocS1. How long a predicted set is depends on the values of the set before it.
using DeltaPocs = std::vector<int32_t>;

// Each step is coded less one and counts from the previous picture, so the distances add up: coded
// values 0 and 2 with direction -1 append -1 and -4. The sum restarts at 0 on each call, hence one
// call per direction.
bool read_deltas(SPL::BitstreamReader& reader, uint32_t count, int32_t direction, DeltaPocs& set) {
    int32_t delta = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t step_minus1 = reader.ReadUE();
        if (step_minus1 >= kMaxDeltaPoc) return false;
        delta += direction * static_cast<int32_t>(step_minus1 + 1);
        set.push_back(delta);
        reader.SkipBits(1);  // used_by_curr_pic_flag
    }
    return true;
}

bool read_explicit_set(SPL::BitstreamReader& reader, DeltaPocs& set) {
    const uint32_t num_negative_pics = reader.ReadUE();
    const uint32_t num_positive_pics = reader.ReadUE();
    // Added in 64 bits, so that two large counts cannot wrap round to a small sum.
    if (uint64_t{num_negative_pics} + num_positive_pics > kMaxPictures) return false;
    set.clear();
    return read_deltas(reader, num_negative_pics, -1, set) && read_deltas(reader, num_positive_pics, 1, set);
}

/// Replaces `set` with the one predicted from it (equations 7-61 and 7-62).
bool read_predicted_set(SPL::BitstreamReader& reader, DeltaPocs& set) {
    const int32_t direction = reader.ReadFlag() ? -1 : 1;
    const uint32_t abs_delta_rps_minus1 = reader.ReadUE();
    if (abs_delta_rps_minus1 >= kMaxDeltaPoc) return false;
    const int32_t delta_rps = direction * static_cast<int32_t>(abs_delta_rps_minus1 + 1);

    // It must come last, since its flags follow those of the set's own entries.
    set.push_back(0);  // The picture that the earlier set belongs to.
    DeltaPocs predicted;
    for (const int32_t delta : set) {
        const bool used_by_curr_pic_flag = reader.ReadFlag();
        // The second flag is in the bitstream only when the first is clear, and the short circuit
        // keeps to that.
        const bool use_delta_flag = used_by_curr_pic_flag || reader.ReadFlag();
        // A distance of 0 would be the current picture itself.
        if (use_delta_flag && delta + delta_rps != 0) predicted.push_back(delta + delta_rps);
    }
    // The next predicted set matches its flags to entries by position, so the order matters:
    // negative distances first, then positive, the nearest first in each. For example, -4, 2, -1,
    // 1 becomes -1, -4, 1, 2.
    std::ranges::sort(predicted, {}, [](int32_t delta) { return std::pair(delta > 0, std::abs(delta)); });
    set = std::move(predicted);
    // The entry added above can turn 16 pictures into 17.
    return set.size() <= kMaxPictures;
}

}  // namespace

bool skip_short_term_ref_pic_sets(SPL::BitstreamReader& reader) {
    const uint32_t count = reader.ReadUE();
    if (count > kMaxSets) return false;
    DeltaPocs set;
    for (uint32_t i = 0; i < count; ++i) {
        // The first set has none before it, so no prediction flag is coded for it.
        const bool predicted = i > 0 && reader.ReadFlag();
        if (!(predicted ? read_predicted_set(reader, set) : read_explicit_set(reader, set))) return false;
    }
    return true;
}

}  // namespace trovix::SPL_HEVC
