// The access units of every stream of a multiplex, found by reading it through, with the times that the
// container family gets: worked out where the file has none, and never jumping back.
#pragma once

#include <functional>
#include <mutex>

#include "modules/mp2_demux/packets/packet_reader.h"
#include "modules/mp2_demux/units/access_unit.h"

namespace trovix::mp2 {

struct UnitRecord {
    int64_t packet_position = 0;
    int64_t byte_position = 0;
    uint32_t payload_offset = 0;
    uint32_t size = 0;
    int64_t pts = kNoTime;  ///< As the file has it, in ticks.
    int64_t dts = kNoTime;  ///< Likewise; only where the file gives one besides the presentation time.
    UnitFacts facts;
    int64_t time = kNoTime;  ///< On the stream's time line.
    int64_t duration = 0;
    bool shown = true;  ///< Video: it can be shown when decoding begins at the first key frame.
};

/// What the index says of one stream.
struct StreamUnits {
    const Stream* stream = nullptr;
    std::vector<UnitRecord> units;
    std::vector<uint32_t> display_order;  ///< Video: the shown units by time.
    double frame_rate = 0;                ///< Video: as the headers state it, else as the times show it.
    int64_t frame_ticks = 0;
    int64_t start_time = kNoTime;  ///< Of the first shown unit.
    int64_t end_time = kNoTime;    ///< Where the last one ends.
    uint32_t shown_count = 0;
    /// The first key unit: its bytes up to its first picture, or an audio frame's header.
    Bytes key_unit_start;
    /// The first unit whole, for the description of its stream.
    Bytes first_unit;
    Bytes first_header;
};

/// Where to resume reading a stream, and the time that a seek stands for.
struct SeekPoint {
    uint32_t unit = 0;
    int64_t resume_time = kNoTime;
    int64_t target_time = kNoTime;
};

enum class KeySearch { none, next, previous };

class UnitIndex {
public:
    using OpenSource = std::function<std::unique_ptr<ByteSource>()>;
    /// Called now and then while reading.
    using Progress = std::function<void()>;

    /// The multiplex must outlive the index.
    UnitIndex(const Multiplex& multiplex, OpenSource open, Progress progress = {});

    /// Reads the file to its end. False after a read error.
    bool complete();
    /// Reads on until the stream has more than `unit` units, and some after it; false when it has not.
    bool reach(const Stream& stream, uint32_t unit);
    bool is_complete() const;

    /// A copy of what is known of the stream; empty for a stream of another multiplex.
    StreamUnits stream_units(const Stream& stream);
    /// The same without the units and their order.
    StreamUnits stream_summary(const Stream& stream);
    std::optional<UnitRecord> record(const Stream& stream, uint32_t unit);
    /// The number of the unit that begins there.
    std::optional<uint32_t> find_unit(const Stream& stream, int64_t packet_position, uint32_t payload_offset);
    /// Completes the index as far as the seek needs. Nothing when no unit answers the request.
    std::optional<SeekPoint> seek_point(const Stream& stream, int64_t target, KeySearch key);

    /// Forgets it all, to read a file that grew anew.
    void restart();

private:
    struct Track {
        StreamUnits units;
        std::unique_ptr<UnitFramer> framer;
        bool times_stale = false;
    };

    /// Reads about a mebibyte; false at the end or after an error.
    bool read_some();
    void add_units(Track& track, std::vector<AccessUnit>& units);
    void finish_all();
    Track* track_of(const Stream& stream);
    void work_out_times();
    void work_out_times_of(Track& track);

    const Multiplex& multiplex_;
    OpenSource open_;
    Progress progress_;
    mutable std::mutex mutex_;
    std::unique_ptr<PacketReader> reader_;
    std::vector<Track> tracks_;
    bool at_end_ = false;
    bool failed_ = false;
};

/// Frames before a seek's target that an audio decoder needs to settle.
uint32_t settling_frames(Codec codec);

/// Video resumes at the key unit from which the unit shown at the target decodes, audio some frames early,
/// the others at the last unit that is not after the target.
std::optional<SeekPoint> seek_point_in(const StreamUnits& stream, int64_t target, KeySearch key);

}  // namespace trovix::mp2
