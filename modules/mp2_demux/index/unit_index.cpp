/*
 * Reads a multiplex packet by packet, lets a framer per stream cut the packets into access units,
 * and keeps a record of each unit so that units can be found by number, file position or time.
 * Reading is lazy and shared: a query for one stream reads on only as far as it needs, and the
 * units met on the way are added to the other streams too. New units mark a track's times as
 * stale, and they are worked out again before a query that depends on them. The public methods
 * take mutex_, which the private reading and timing helpers expect to be held already.
 */
#include "modules/mp2_demux/index/unit_index.h"

#include <algorithm>

#include "modules/mp2_demux/index/time_line.h"
#include "modules/mp2_demux/units/video_syntax.h"
#include "parsers/base/start_code.h"

namespace trovix::mp2 {
namespace {

/// Units read beyond the one asked for, so that its time no longer depends on what follows.
constexpr uint32_t kLookahead = 96;
constexpr int64_t kBytesPerRead = 1 << 20;

// The order matters: restart builds the tracks from this list and gives the same list to the
// reader, whose current_stream() is then used as an index into tracks_.
std::vector<const Stream*> streams_of(const Multiplex& multiplex) {
    std::vector<const Stream*> streams;
    for (const Program& program : multiplex.programs)
        for (const Stream& stream : program.streams) streams.push_back(&stream);
    return streams;
}

/// The headers in front of the first picture of a video unit.
Bytes headers_of_video_unit(Codec codec, ByteSpan unit) {
    std::unique_ptr<VideoSyntax> syntax = make_video_syntax(codec);
    if (!syntax) return {};  // DV: a frame has no headers in front of its picture.
    for (size_t at = SPL::find_start_code(unit); at + SPL::kStartCodeSize <= unit.size();) {
        const size_t next = SPL::find_start_code(unit, at + SPL::kStartCodePrefixSize);
        // A prefix that another follows at once starts no unit, as the framer has it.
        if (next - at > SPL::kStartCodePrefixSize &&
            syntax->role(unit.subspan(at, next - at)) == VideoSyntax::Role::kPicture) {
            // Where the codec allows a zero byte before the prefix, that byte belongs to the
            // picture's start code and not to the headers. With the zero at offset 40 and the
            // prefix at 41, the headers are bytes 0 to 39.
            const size_t end = at > 0 && unit[at - 1] == 0 && syntax->has_zero_byte() ? at - 1 : at;
            return Bytes(unit.begin(), unit.begin() + static_cast<ptrdiff_t>(end));
        }
        at = next;
    }
    // No picture was found, so the whole unit counts as headers.
    return Bytes(unit.begin(), unit.end());
}

/// The header of a compressed audio frame; the audio header of PCM.
Bytes header_of_audio_unit(const Stream& stream, const AccessUnit& unit) {
    // A header that the framer has already split off wins; otherwise the header is cut from the
    // front of the unit, and a unit shorter than that is taken whole.
    if (!unit.header.empty()) return unit.header;
    size_t size = 0;
    switch (stream.codec) {
        case Codec::mpeg_audio: size = 4; break;
        case Codec::aac_adts: size = 7; break;
        // Enough for the whole bsi up to langcod (ATSC A/52 5.3.2), which a decoder reads its format from,
        // and for the DTS core frame header.
        case Codec::ac3:
        case Codec::eac3:
        case Codec::dts: size = 16; break;
        default: size = unit.bytes.size(); break;
    }
    return Bytes(unit.bytes.begin(),
                 unit.bytes.begin() + static_cast<ptrdiff_t>(std::min(size, unit.bytes.size())));
}

}  // namespace

// The output of these codecs also depends on state left by the frame before, so seek_point_in
// begins this many units ahead of the one sought.
uint32_t settling_frames(Codec codec) {
    switch (codec) {
        case Codec::mpeg_audio:
        case Codec::aac_adts:
        case Codec::aac_latm: return 1;
        default: return 0;
    }
}

UnitIndex::UnitIndex(const Multiplex& multiplex, OpenSource open, Progress progress)
    : multiplex_(multiplex), open_(std::move(open)), progress_(std::move(progress)) {
    restart();
}

// Drops all units and framers and begins again from a newly opened source. If no source can be
// opened, the tracks exist but stay empty, and failed_ makes each later read_some return at once.
void UnitIndex::restart() {
    const std::lock_guard lock(mutex_);
    tracks_.clear();
    const std::vector<const Stream*> streams = streams_of(multiplex_);
    for (const Stream* stream : streams) {
        tracks_.push_back({.units = {.stream = stream},
                           .framer = make_unit_framer(*stream, multiplex_.kind == MPEG_FILE_ELEMENTARY)});
    }
    std::unique_ptr<ByteSource> source = open_();
    reader_ = source ? std::make_unique<PacketReader>(multiplex_, std::move(source), streams) : nullptr;
    at_end_ = false;
    failed_ = !reader_;
}

// Reads packets of all streams until their positions span kBytesPerRead. False means that nothing
// more will come, not that nothing was added: the last call may have added units before it met the
// end or the failure, so callers look at the unit count again.
bool UnitIndex::read_some() {
    if (at_end_ || failed_) return false;
    Packet packet;
    int64_t first_position = -1;
    for (;;) {
        const Status status = reader_->next(packet);
        if (status == kFailed) {
            failed_ = true;
            return false;
        }
        if (status == kEnd) {
            // A framer can hold back a unit until it sees the next one begin, so the end of the
            // file has to flush them. A failure does not flush, and at_end_ stays false.
            finish_all();
            at_end_ = true;
            return false;
        }
        Track& track = tracks_[reader_->current_stream()];
        std::vector<AccessUnit> units;
        track.framer->add(packet, units);
        add_units(track, units);
        if (first_position < 0) first_position = packet.position;
        if (packet.position - first_position >= kBytesPerRead) break;
    }
    // Runs with mutex_ held by the calling query, and is skipped on the call that meets the end or
    // a failure.
    if (progress_) progress_();
    return true;
}

void UnitIndex::finish_all() {
    for (Track& track : tracks_) {
        std::vector<AccessUnit> units;
        track.framer->finish(units);
        add_units(track, units);
    }
}

void UnitIndex::add_units(Track& track, std::vector<AccessUnit>& units) {
    StreamUnits& stream = track.units;
    const Codec codec = stream.stream->codec;
    for (AccessUnit& unit : units) {
        if (stream.units.empty()) {
            stream.first_unit = unit.bytes;
            if (!is_video(codec)) stream.first_header = header_of_audio_unit(*stream.stream, unit);
        }
        // Only the first key unit that yields headers is kept. While the result is empty, as for
        // DV, the next key unit is tried.
        if (unit.facts.key && stream.key_unit_start.empty()) {
            stream.key_unit_start = is_video(codec) ? headers_of_video_unit(codec, unit.bytes)
                                                    : header_of_audio_unit(*stream.stream, unit);
        }
        // The record keeps the size and position of the unit but not its bytes; only the few
        // header copies above stay in memory.
        stream.units.push_back({.packet_position = unit.packet_position,
                                .byte_position = unit.byte_position,
                                .payload_offset = unit.payload_offset,
                                .size = static_cast<uint32_t>(unit.bytes.size()),
                                .pts = unit.pts,
                                .dts = unit.dts,
                                .facts = unit.facts});
    }
    if (!units.empty()) track.times_stale = true;
}

void UnitIndex::work_out_times() {
    for (Track& track : tracks_) work_out_times_of(track);
}

void UnitIndex::work_out_times_of(Track& track) {
    if (!track.times_stale) return;
    // Working out the times overwrites frame_rate with a measured or default rate when the headers
    // state none. Taking the framer's value again first lets the rate be measured afresh over the
    // units that have since arrived.
    track.units.frame_rate = track.framer->frame_rate();
    mp2::work_out_times(track.units, multiplex_.kind == MPEG_FILE_ELEMENTARY);
    track.times_stale = false;
}

// After a failure the units read so far stay and get their times, although the result is false.
bool UnitIndex::complete() {
    const std::lock_guard lock(mutex_);
    while (read_some()) {
    }
    work_out_times();
    return !failed_;
}

bool UnitIndex::is_complete() const {
    const std::lock_guard lock(mutex_);
    return at_end_;
}

// Compares addresses, so the caller has to pass the very Stream object that the tracks were built
// from; an equal copy is not found. The pointer returned holds until restart clears the tracks.
UnitIndex::Track* UnitIndex::track_of(const Stream& stream) {
    const auto found = std::ranges::find(tracks_, &stream, [](const Track& t) { return t.units.stream; });
    return found != tracks_.end() ? &*found : nullptr;
}

bool UnitIndex::reach(const Stream& stream, uint32_t unit) {
    const std::lock_guard lock(mutex_);
    Track* track = track_of(stream);
    if (!track) return false;
    // Reading on in long steps keeps the work of the times, which begins anew each time, in bounds.
    if (track->units.units.size() <= static_cast<size_t>(unit) + kLookahead) {
        // For unit 100 with 150 units known, 150 is within 100 + 96, so reading aims beyond 100 +
        // 768 + 37 = 905 units. The quarter makes the steps grow with the stream.
        const size_t wanted = static_cast<size_t>(unit) + 8 * kLookahead + track->units.units.size() / 4;
        while (track->units.units.size() <= wanted && read_some()) {
        }
    }
    work_out_times_of(*track);
    return unit < track->units.units.size();
}

// Covers only what has been read so far and reads nothing itself. The result is a full copy, so
// the caller can use it without the lock while reading goes on.
StreamUnits UnitIndex::stream_units(const Stream& stream) {
    const std::lock_guard lock(mutex_);
    work_out_times();
    const Track* track = track_of(stream);
    return track ? track->units : StreamUnits{};
}

StreamUnits UnitIndex::stream_summary(const Stream& stream) {
    const std::lock_guard lock(mutex_);
    Track* track = track_of(stream);
    if (!track) return {};
    work_out_times_of(*track);
    const StreamUnits& units = track->units;
    // Leaves out the unit records and the display order, which grow with the file, so this copy
    // stays small; shown_count still tells how many units are shown.
    return {.stream = units.stream,
            .frame_rate = units.frame_rate,
            .frame_ticks = units.frame_ticks,
            .start_time = units.start_time,
            .end_time = units.end_time,
            .shown_count = units.shown_count,
            .key_unit_start = units.key_unit_start,
            .first_unit = units.first_unit,
            .first_header = units.first_header};
}

std::optional<UnitRecord> UnitIndex::record(const Stream& stream, uint32_t unit) {
    // reach takes and releases mutex_ itself, so it has to run before the lock below.
    if (!reach(stream, unit)) return {};
    const std::lock_guard lock(mutex_);
    return track_of(stream)->units.units[unit];
}

std::optional<uint32_t> UnitIndex::find_unit(const Stream& stream, int64_t packet_position,
                                             uint32_t payload_offset) {
    const std::lock_guard lock(mutex_);
    Track* track = track_of(stream);
    if (!track) return {};
    // Units lie in file order, and pairs compare by packet first and offset second: (1000, 40)
    // comes before (1000, 200), and both before (3048, 0). The binary search below relies on this.
    const auto key = [](const UnitRecord& r) { return std::pair(r.packet_position, r.payload_offset); };
    while ((track->units.units.empty() ||
            key(track->units.units.back()) < std::pair(packet_position, payload_offset)) &&
           read_some()) {
    }
    const std::vector<UnitRecord>& units = track->units.units;
    const auto found = std::ranges::lower_bound(units, std::pair(packet_position, payload_offset), {}, key);
    // Only an exact match counts; a position between two units gives no result.
    if (found == units.end() || key(*found) != std::pair(packet_position, payload_offset)) return {};
    return static_cast<uint32_t>(found - units.begin());
}

std::optional<SeekPoint> UnitIndex::seek_point(const Stream& stream, int64_t target, KeySearch key) {
    const std::lock_guard lock(mutex_);
    Track* track = track_of(stream);
    if (!track) return {};
    // Far enough that no unit behind what was read can be shown before the target, in steps that grow.
    for (;;) {
        work_out_times_of(*track);
        const StreamUnits& known = track->units;
        // The margin of two seconds allows for pictures that come later in the file but are shown
        // earlier: a target at 10 s is answered once the known extent passes 12 s.
        if (!known.units.empty() && known.end_time != kNoTime &&
            known.end_time > target + 2 * kTicksPerSecond)
            break;
        // Half as many again plus the lookahead: 0 units lead to 96, and 1000 to 1596. Since each
        // round works out the times anew, growing steps keep the number of rounds low.
        const size_t wanted = known.units.size() + known.units.size() / 2 + kLookahead;
        while (track->units.units.size() < wanted && read_some()) {
        }
        // Falling short means that the file has ended or failed, so the times are brought up to
        // date once more and the search uses what there is.
        if (track->units.units.size() < wanted) {
            work_out_times_of(*track);
            break;
        }
    }
    return seek_point_in(track->units, target, key);
}

}  // namespace trovix::mp2
