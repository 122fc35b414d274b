/*
 * Builds one index entry for each sample of a track, in stored order. The file's own entries are
 * taken when they cover a video track and their offsets stay inside it; otherwise the entries are
 * derived from the samples' times and key flags. Either way the stream offset becomes the sample's
 * position in the file.
 */
#include "modules/mxf_demux/index_table.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace trovix::demux {
namespace {

// Distances beyond eight bits saturate: a key frame 300 entries back is stored as -128.
int8_t offset_between(size_t from, size_t to) {
    const int64_t distance = static_cast<int64_t>(to) - static_cast<int64_t>(from);
    return static_cast<int8_t>(std::clamp<int64_t>(distance, INT8_MIN, INT8_MAX));
}

void put_stream_offset(mxf_index_entry& entry, int64_t position) {
    for (size_t byte = 0; byte < sizeof entry.stream_offset; ++byte) {
        // Most significant byte first: position 0x0102 leaves six zero bytes, then 01 and 02.
        entry.stream_offset[byte] = static_cast<uint8_t>(position >> (56 - 8 * byte));
    }
}

/// Nothing unless the file's entries name every sample, and only samples of the track.
std::optional<std::vector<mxf_index_entry>> file_table(const Track& track,
                                                       const ByEditUnit<mxf_index_entry>& file_entries) {
    const auto count = std::ssize(track.samples);
    if (track.kind != TrackKind::video || std::ssize(file_entries) < count) return std::nullopt;
    std::vector<mxf_index_entry> table;
    table.reserve(static_cast<size_t>(count));
    auto found = file_entries.begin();
    for (int64_t index = 0; index < count; ++index, ++found) {
        // Entries must run 0, 1, 2 and so on; a gap or repeat rejects the whole table, while
        // entries past the last sample are ignored.
        if (found == file_entries.end() || found->first != index) return std::nullopt;
        mxf_index_entry entry = found->second;
        const int64_t shown = index + entry.temporal_offset;
        const int64_t key = index + entry.key_frame_offset;
        if (shown < 0 || shown >= count || key < 0 || key >= count) return std::nullopt;
        put_stream_offset(entry, track.samples[static_cast<size_t>(index)].file_position);
        table.push_back(entry);
    }
    return table;
}

}  // namespace

std::vector<mxf_index_entry> make_index_table(const Track& track,
                                              const ByEditUnit<mxf_index_entry>& file_entries) {
    if (auto table = file_table(track, file_entries)) return std::move(*table);
    const std::vector<Sample>& samples = track.samples;
    // Only pictures are shown out of the order they are stored, and most are not.
    std::vector<size_t> by_time;
    const auto time_of = [&](size_t index) { return samples[index].time; };
    if (track.kind == TrackKind::video && !std::ranges::is_sorted(samples, {}, &Sample::time)) {
        by_time.resize(samples.size());
        std::iota(by_time.begin(), by_time.end(), size_t{0});
        std::ranges::stable_sort(by_time, {}, time_of);
    }

    std::vector<mxf_index_entry> table(samples.size());
    // Samples ahead of the first key frame point back to entry 0.
    size_t key_frame = 0;
    int64_t latest_time = INT64_MIN;
    for (size_t index = 0; index < samples.size(); ++index) {
        const Sample& sample = samples[index];
        mxf_index_entry& entry = table[index];
        if (sample.key) key_frame = index;
        // From a place in display order to the picture stored there: stored times 0, 3, 1, 2 give
        // by_time 0, 2, 3, 1 and offsets 0, 1, 1, -2.
        entry.temporal_offset = by_time.empty() ? 0 : offset_between(index, by_time[index]);
        entry.key_frame_offset = offset_between(index, key_frame);
        // What matters to a reader is where decoding can start, and which pictures are shown early.
        entry.flags = sample.time < latest_time ? MXF_INDEX_B_PICTURE : MXF_INDEX_P_PICTURE;
        if (sample.key) entry.flags = MXF_INDEX_RANDOM_ACCESS | MXF_INDEX_SEQUENCE_HEADER;
        // Raised only after the comparison above, so it covers earlier samples alone; in that
        // example times 1 and 2 fall below 3 and are marked B.
        latest_time = std::max(latest_time, sample.time);
        put_stream_offset(entry, sample.file_position);
    }
    return table;
}

}  // namespace trovix::demux
