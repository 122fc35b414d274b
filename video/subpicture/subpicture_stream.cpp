// The subpicture stream: its reader positioned at the start and after seeks, the subpicture decoder fed up
// to the time of the delivered picture and asked to draw into it, and the raw units for the host.
#include <trovix/module/subpicture_decoder.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>
#include <variant>

#include "instance/containers/dvd/dvd_title.h"
#include "instance/context/container_openers.h"
#include "platform/os/os.h"
#include "video/output/picture_buffers.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr int64_t kDefaultSearchStep = 3 << 20;
/// Units handed over for one picture at most; the rest follow with the next pictures.
constexpr int kMostUnitsAtOnce = 16;

stream_reader& subpic_reader_of(const mpegInInfo& info) { return info.context->readers.subpicture; }

int64_t search_step(const mpegInInfo& info) {
    const int32_t step = info.context->options.scan_step_bytes;
    return step > 0 ? step : kDefaultSearchStep;
}

SeenEnd seen_end(const mpegInInfo& info) {
    return {.video_end = video_of(info).timeline.video_end_byte, .file_length = info.file_length};
}

/// Enters the chunk that follows the one read to its end, and notes the step in the record; empty at the end.
/// A chunk that the record knows to be the last is not read past again, nor the stretch after a chunk that a
/// walk found to hold no other. `by_clock` tells whether the end is that of the reader's stop clock.
ByteSpan enter_next_chunk(mpegInInfo& info, stream_reader& reader, bool* by_clock = nullptr) {
    SeenSubpictureChunks& seen = info.context->subpicture->seen;
    const int64_t left = reader.packet_position();
    const SeenEnd end = seen_end(info);
    const int64_t clock = reader.stop_clock();
    // Only the whole stream has an end worth keeping: a search window stops the demuxer early. (So does a
    // clock, but the reader tells that end apart.)
    const bool unbounded = reader.stop_position() == 0;
    if (by_clock) *by_clock = false;
    if (unbounded && seen.known_last(left, end)) return {};
    const std::optional<SeenSubpictureChunks::Quiet> quiet = seen.quiet();
    const bool after_quiet = unbounded && quiet && quiet->position == left;
    if (after_quiet && clock >= 0 && clock <= quiet->clock) {
        if (by_clock) *by_clock = true;
        return {};
    }
    seen.note_entered(left, reader.packet().time, -1);
    ByteSpan bytes;
    if (after_quiet) {
        bytes = reader.seek_stream_reader(quiet->resume) ? reader.unread() : ByteSpan{};
    } else {
        bytes = reader.refill_stream_buffer();
    }
    if (!bytes.empty()) {
        seen.note_entered(reader.packet_position(), reader.packet().time, left);
    } else if (reader.clock_stop() >= 0) {
        seen.note_quiet(left, clock, reader.clock_stop());
        if (by_clock) *by_clock = true;
    } else if (unbounded && reader.end_of_stream && !reader.error) {
        // The end of the data itself, whether or not a clock was set.
        seen.note_last(left, end);
    }
    return bytes;
}

/// The unit that the reader stands in, after entering the next one when it has been read; empty at the end.
ByteSpan current_unit(mpegInInfo& info, stream_reader& reader) {
    const ByteSpan unread = reader.unread();
    return unread.empty() ? enter_next_chunk(info, reader) : unread;
}

/// Passes the rest of the current unit and enters the next; false at the end of the data.
bool next_unit(mpegInInfo& info, stream_reader& reader, bool* by_clock = nullptr) {
    reader.advance_video_pointer(reader.unread().size());
    return !enter_next_chunk(info, reader, by_clock).empty();
}

/// The time of the first unit from `position` on, -1 when there is none. `no_chunk` tells whether the data
/// from there on held no chunk at all.
int64_t first_unit_time(mpegInInfo& info, stream_reader& reader, int64_t position, bool* no_chunk = nullptr) {
    reader.take_time();
    const bool entered = reader.seek_stream_reader(position);
    if (no_chunk) *no_chunk = !entered && !reader.error;
    if (!entered) return kNoTime;
    for (;;) {
        if (current_unit(info, reader).empty()) return kNoTime;
        if (reader.packet().time >= 0) return reader.packet().time;
        if (!next_unit(info, reader)) return kNoTime;
    }
}

/// The same, of the units that begin before `limit`: the demuxer reads no further.
int64_t first_unit_time_before(mpegInInfo& info, stream_reader& reader, int64_t position, int64_t limit,
                               bool& no_chunk) {
    const int64_t stop = reader.stop_position();
    reader.set_stop_position(stop > 0 ? std::min(stop, limit) : limit);
    const int64_t time = first_unit_time(info, reader, position, &no_chunk);
    reader.set_stop_position(stop);
    return time;
}

void send_palette(mpegInInfo& info, bufstream& decoder, const std::array<uint8_t, 64>* title_palette) {
    if (info.subpic_palette_override) {
        subpicture_palette palette{};
        std::memcpy(&palette, info.subpic_palette, sizeof palette);
        exchange_record(decoder, SUBPICTURE_SET_PALETTE, palette);
        info.subpic_palette_override = 0;
    } else if (title_palette) {
        subpicture_palette palette{};
        std::memcpy(&palette, title_palette->data(), sizeof palette);
        exchange_record(decoder, SUBPICTURE_SET_PALETTE, palette);
    }
}

/// The palette of the DVD cell that plays at `time`; null outside DVD titles.
const std::array<uint8_t, 64>* title_palette_at(const mpegInInfo& info, int64_t time) {
    const DvdTitle* title = dvd_of(info);
    const dvd_cell* cell = title ? cell_at_time(*title, time) : nullptr;
    return cell ? &cell->palette : nullptr;
}

/// The search back for the unit shown at a time starts where the video reader stands after its seek. (In a
/// DVD title the subpicture reader's own times are those of units that may lie far behind a navigation pack,
/// so the pack's search information does not lead it to the time.) Wherever it starts, it ends on the same
/// unit.
int64_t search_start(mpegInInfo& info) { return video_reader_of(info).byte_position(); }

/// Where a walk over the units that begin by a time has got to.
struct ShownWalk {
    int64_t chosen = -1;  ///< The last unit with a time that begins by it.
    int64_t passed = -1;  ///< The chunk that the walk stood in last.
    bool later = false;   ///< It met a unit that begins after the time.
    bool done = false;    ///< It met such a unit, the end of the data or a pack past the time.
};

/// Walks on from the chunk that the reader stands in over the units that begin by `time`.
void walk_shown_units(mpegInInfo& info, stream_reader& reader, int64_t time, ShownWalk& walk) {
    for (;;) {
        walk.passed = reader.packet_position();
        bool by_clock = false;
        if (!next_unit(info, reader, &by_clock)) {
            walk.done = by_clock;
            return;
        }
        if (reader.packet().time > time) {
            walk.later = true;
            walk.done = true;
            return;
        }
        if (reader.packet().time >= 0) walk.chosen = reader.packet_position();
    }
}

/// Goes on with the walk at `resume`, above a stretch known to hold no chunk after the one passed last.
void walk_on_after_gap(mpegInInfo& info, stream_reader& reader, int64_t time, int64_t resume,
                       ShownWalk& walk) {
    SubpictureState& state = *info.context->subpicture;
    if (reader.seek_stream_reader(resume)) {
        state.seen.note_entered(reader.packet_position(), reader.packet().time, walk.passed);
        if (reader.packet().time > time) {
            walk.later = true;
        } else {
            if (reader.packet().time >= 0) walk.chosen = reader.packet_position();
            walk_shown_units(info, reader, time, walk);
        }
    } else if (reader.clock_stop() >= 0) {
        state.seen.note_quiet(walk.passed, reader.stop_clock(), reader.clock_stop());
        walk.done = true;
    } else if (!reader.error && reader.stop_position() == 0) {
        state.seen.note_last(walk.passed, seen_end(info));
    }
}

/// The walk over the units that begin by a time stops where the packs' clock passes that time: no unit
/// that begins later is shown by then.
class ClockBound {
public:
    ClockBound(stream_reader& reader, int64_t time) : reader_(reader), former_(reader.stop_clock()) {
        reader.set_stop_clock(time);
    }
    ~ClockBound() { reader_.set_stop_clock(former_); }
    ClockBound(const ClockBound&) = delete;
    ClockBound& operator=(const ClockBound&) = delete;

private:
    stream_reader& reader_;
    int64_t former_;
};

/// The latest walk that stopped at the clock, when it tells where a search back for `time` may end: its
/// chunk has a time by `time`, and it went on from below the first window.
std::optional<SeenSubpictureChunks::Quiet> frontier_for(const SubpictureState& state, int64_t time,
                                                        int64_t first_window_top) {
    const std::optional<SeenSubpictureChunks::Quiet>& quiet = state.seen.quiet();
    if (!quiet || quiet->time < 0 || quiet->time > time || quiet->resume >= first_window_top) return {};
    return quiet;
}

/// From the unit that a search found, which begins at or before `time`, on to the last unit that does: the
/// reader is left on it. `searched_from` is where the window read last began (-1 for the first), and the
/// windows above it that held no chunk reach up to `empty_to` (-1 for none).
Status walk_from_unit_found(mpegInInfo& info, stream_reader& reader, int64_t time, int64_t searched_from,
                            int64_t empty_to) {
    ShownWalk walk{.chosen = reader.packet_position()};
    // Chunks read by the search windows were entered without the clock; the walk from here has it.
    const ClockBound bound(reader, time);
    if (searched_from >= 0 && empty_to > searched_from) {
        // The windows above were read already and held nothing: the walk reads the rest of this one, then
        // goes on from the top of them.
        const int64_t stop = reader.stop_position();
        reader.set_stop_position(stop > 0 ? std::min(stop, searched_from) : searched_from);
        walk_shown_units(info, reader, time, walk);
        reader.set_stop_position(stop);
        if (!walk.done && !reader.error) walk_on_after_gap(info, reader, time, empty_to, walk);
    } else {
        walk_shown_units(info, reader, time, walk);
    }
    return reader.seek_stream_reader(walk.chosen) ? kOk : kFailed;
}

/// Puts the reader on the last unit that begins at or before `time`, searching back from `start`. Nothing
/// when `time` lies before the first unit: the reader then stands on the first. Fails when the reader finds
/// no unit at all.
Status find_unit_shown_at(mpegInInfo& info, int64_t time, int64_t start, bool& found) {
    SubpictureState& state = *info.context->subpicture;
    stream_reader& reader = subpic_reader_of(info);
    // A unit that the reader has seen followed by a later one, or by the end, needs no search.
    if (const std::optional<int64_t> shown = state.seen.shown_at(time, seen_end(info))) {
        found = true;
        return reader.seek_stream_reader(*shown) ? kOk : kFailed;
    }
    const int64_t step = search_step(info);
    found = false;
    int64_t position = start;
    // Each window reads only up to where the one before began (the first, a step on from where the video
    // stands): a unit found beyond it would come after the one found there, which is shown too late. So a
    // search reads each byte once, however far back the unit shown lies.
    int64_t searched_from = -1;
    // The windows just above the one being read that held no chunk at all reach up to here.
    int64_t empty_to = -1;
    // Below where an earlier walk stopped at the clock, the record knows every chunk: the search ends there.
    std::optional<SeenSubpictureChunks::Quiet> frontier =
        frontier_for(state, time, std::min(position, state.subpic_end_position - step) + step);
    for (;;) {
        if (position > state.subpic_end_position) position = state.subpic_end_position - step;
        int64_t used = std::max(state.subpic_start_position, position);
        const bool at_frontier = frontier && used <= frontier->resume;
        if (at_frontier) used = frontier->resume;
        const bool at_first_unit = !at_frontier && used <= state.subpic_start_position;
        int64_t limit = searched_from < 0 ? used + step : searched_from;
        bool no_chunk = limit <= used;
        int64_t first = kNoTime;
        if (at_first_unit) {
            first = first_unit_time(info, reader, used);
        } else if (!no_chunk && searched_from < 0) {
            // The first window reaches past the frame: it ends at the first pack past the time, if that
            // comes first, and is known to be empty only up to there.
            const ClockBound bound(reader, time);
            first = first_unit_time_before(info, reader, used, limit, no_chunk);
            if (reader.clock_stop() >= 0) limit = std::min(limit, reader.clock_stop());
        } else if (!no_chunk) {
            first = first_unit_time_before(info, reader, used, limit, no_chunk);
        }
        if (first >= 0 && first <= time) break;
        // Nothing from the first unit on is shown yet; a search that reaches it ends there.
        if (at_first_unit) {
            if (first < 0) return kFailed;
            return reader.seek_stream_reader(state.subpic_start_position) ? kOk : kFailed;
        }
        if (!no_chunk) {
            empty_to = -1;
        } else if (empty_to < 0) {
            empty_to = limit;
        }
        if (at_frontier && (no_chunk || first > time)) {
            // The unit shown is the one from which that walk went on; the walk goes on above the windows
            // read, unless one of them begins with a unit that is shown too late.
            ShownWalk walk{.chosen = frontier->position, .passed = frontier->position};
            if (no_chunk) {
                const ClockBound bound(reader, time);
                walk_on_after_gap(info, reader, time, empty_to, walk);
            }
            found = true;
            return reader.seek_stream_reader(walk.chosen) ? kOk : kFailed;
        }
        // Chunks without a time above the walk's end: search on below it, as without the record.
        if (at_frontier) frontier.reset();
        searched_from = used;
        position = used - step;
    }
    found = true;
    return walk_from_unit_found(info, reader, time, searched_from, empty_to);
}

/// A selection that names no subpicture stream becomes the first one.
void clamp_subpic_selection(mpegInInfo& info) {
    const size_t count = stream_table(info, StreamKind::subpicture).size();
    if (info.subpic_stream < 1 || static_cast<size_t>(info.subpic_stream) > count) info.subpic_stream = 1;
}

/// The delivered picture as the decoder is to draw into it.
std::optional<frame_desc> delivered_picture(const mpegInInfo& info) {
    if (info.use_external_frame) {
        if (!info.external_frame_desc) return std::nullopt;
        return *info.external_frame_desc;
    }
    const VideoState& video = video_of(info);
    if (!video.buffers.geometry || !info.planes[0]) return std::nullopt;
    return describe_picture(*video.buffers.geometry, {info.planes[0], info.planes[1], info.planes[2]},
                            info.flip != 0);
}

}  // namespace

Status init_subpic_stream(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!context.subpicture) return kFailed;
    SubpictureState& state = *context.subpicture;
    stream_reader& reader = subpic_reader_of(info);
    const DvdTitle* title = dvd_of(info);
    const VideoTimeline& timeline = video_of(info).timeline;
    const int64_t start =
        title && title->cell_count > 0 ? title->cells[0].first_vobu : timeline.video_start_byte;
    state.seen.clear();
    const int64_t time = first_unit_time(info, reader, start);
    if (time < 0) {
        // A title's stream is kept as long as it has units from the first video object unit on, whether or
        // not they carry times: they are read in order from the first.
        if (!title || !reader.seek_stream_reader(start) || current_unit(info, reader).empty()) return kFailed;
    }
    info.subpic_start_time = time;
    state.subpic_start_position = reader.packet_position();
    state.subpic_end_position = timeline.video_end_byte;
    state.subpic_next_time = kNoTime;
    return kOk;
}

Status get_next_subpic_chunk(mpegInInfo& info, subpic_info& record) {
    stream_reader& reader = subpic_reader_of(info);
    if (!info.subpic_present || !reader.is_open())
        return host_of(info).fail("No subpicture stream available");
    // The units follow the seeks of the video, as they do for a host that draws them.
    follow_pending_seek(info);
    const ByteSpan unit = current_unit(info, reader);
    const sample_timing& timing = reader.timing();
    if (timing.valid && timing.end > timing.start) record.duration = timing.end - timing.start;
    if (!record.buffer) {
        record.size = static_cast<int32_t>(unit.size());
        record.time = reader.packet().time;
        return kOk;
    }
    if (record.size < 0 || static_cast<size_t>(record.size) < unit.size())
        return host_of(info).fail("Subpic buffer size is too small");
    record.size = static_cast<int32_t>(unit.size());
    record.time = reader.packet().time;
    std::ranges::copy(unit, record.buffer);
    reader.advance_video_pointer(unit.size());
    return kOk;
}

Status init_subpic_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!info.subpic_present || !context.subpicture) return kOk;
    const stream_table_entry* entry = selected_entry(info, StreamKind::subpicture);
    if (!entry || entry->stream_type != STREAM_DVD_SUBPICTURE) return kOk;
    MpegInComponentTable& components = context.components;
    // subpic_sdec, else the decoder of DVD subpictures that mp2v_vdec carries beside its video decoder.
    if (!components.load(context.host, components.subpic, module_kinds::subpic_sdec) &&
        !components.load(context.host, components.subpic, module_kinds::mp2v_vdec_subpic)) {
        info.subpic_present = 0;
        return kOk;
    }
    const uintptr_t option = info.subpic_mode == 3 ? SUBPICTURE_OPTION_FORCED_ONLY : 0;
    context.subpicture->decoder.reset(components.subpic.entries(context.host.callbacks(), option, nullptr));
    if (!context.subpicture->decoder) return context.host.fail("Unable to create subpicture decoder");
    if (!info.use_external_frame) {
        frame_desc output = video_of(info).buffers.decoder_frame;
        exchange_record(*context.subpicture->decoder, DECODER_SET_OUTPUT, output);
    }
    return kOk;
}

Status copy_subpic_packet(mpegInInfo& info) {
    SubpictureState& state = *info.context->subpicture;
    stream_reader& reader = subpic_reader_of(info);
    if (!state.decoder) return kFailed;
    bufstream& decoder = *state.decoder;
    if (current_unit(info, reader).empty()) return kFailed;
    int64_t time = reader.packet().time;
    exchange_record(decoder, SUBPICTURE_SET_PACKET_TIME, time);
    for (;;) {
        const ByteSpan bytes = current_unit(info, reader);
        if (bytes.empty()) return kFailed;
        const size_t taken = push_bytes(decoder, bytes);
        const uint32_t status = send_code(decoder, DECODER_STATUS);
        reader.advance_video_pointer(taken);
        if (status & DECODER_OUTPUT_READY) return kOk;
        if (taken == 0) return kFailed;
    }
}

Status send_subpic_until(mpegInInfo& info, int64_t time) {
    SubpictureState* state = info.context->subpicture;
    if (!state || !state->decoder) return kFailed;
    bufstream& decoder = *state->decoder;
    {
        // A unit that begins in a pack past the picture's time is not shown yet, so the demuxer need not
        // look for one beyond.
        const ClockBound bound(subpic_reader_of(info), time);
        for (int units = 0; units < kMostUnitsAtOnce; ++units) {
            int64_t reach = INT64_MIN;
            exchange_record(decoder, SUBPICTURE_GET_REACH, reach);
            if (time < reach || copy_subpic_packet(info) != kOk) break;
        }
    }
    std::optional<frame_desc> picture = delivered_picture(info);
    if (!picture) return kFailed;
    send_palette(info, decoder, nullptr);
    exchange_record(decoder, SUBPICTURE_SET_RENDER_TIME, time);
    return exchange_record(decoder, SUBPICTURE_RENDER, *picture) == 0 ? kOk : kFailed;
}

Status seek_subpic_time(mpegInInfo& info, int64_t time) {
    SubpictureState* state = info.context->subpicture;
    if (!state || !state->decoder) return kFailed;
    bool found = false;
    const std::optional<SubpictureState::SearchAnswer> searched =
        std::exchange(state->searched, std::nullopt);
    if (searched && searched->time == time) {
        if (searched->status != kOk) return kFailed;
        found = searched->found;
    } else if (find_unit_shown_at(info, time, search_start(info), found) != kOk) {
        return kFailed;
    }
    bufstream& decoder = *state->decoder;
    send_code(decoder, DECODER_RESET);
    send_palette(info, decoder, title_palette_at(info, time));
    if (!found) return kOk;  // Nothing is shown yet; the first unit follows when its time comes.
    return copy_subpic_packet(info);
}

namespace {

/// Gives the subpicture reader a demuxer of its own at the first search beside the video; false where it
/// cannot have one, and it then reads through the instance's as before.
bool reads_through_own_demuxer(mpegInInfo& info, SubpictureState& state) {
    using OwnDemuxer = SubpictureState::OwnDemuxer;
    if (state.own_demuxer != OwnDemuxer::untried) return state.own_demuxer == OwnDemuxer::held;
    state.own_demuxer = OwnDemuxer::unavailable;
    const mpegInContext& context = *info.context;
    // Only over the file that was opened: one put in its place meanwhile is not read.
    const std::optional<FileStatus> file = file_status(context.file_name);
    if (!context.reopen || !file || *file != context.reopen->file) return false;
    std::shared_ptr<Demuxer> own = open_second_mpeg_demuxer(info);
    if (!own) return false;
    // The reader is positioned again by the search; what the record knows holds for any reader of the file.
    stream_reader& reader = subpic_reader_of(info);
    const StreamAddress stream = reader.link.stream;
    if (reader.open_stream_reader(info, stream, std::move(own)) != kOk) {
        // The failed open closed the reader: it reads through the instance's demuxer again.
        if (reader.open_stream_reader(info, stream) != kOk) info.subpic_present = 0;
        return false;
    }
    state.own_demuxer = OwnDemuxer::held;
    return true;
}

/// Whether a search for the unit shown at `time` runs beside the video (see SubpictureSearchBeside).
bool searches_beside(mpegInInfo& info, int64_t time) {
    const mpegInContext& context = *info.context;
    SubpictureState* state = context.subpicture;
    if (time == kNoTime || !info.subpic_present || !info.subpic_render || !state || !state->decoder)
        return false;
    if (state->pending == SubpictureState::Pending::restart ||
        state->subpic_current_stream != info.subpic_stream)
        return false;
    const container_kind_flags& kind = context.source.kind;
    // The MPEG demuxer's files, which the library reads itself.
    if (kind.is_mxf || kind.seeks_by_sample() ||
        !std::holds_alternative<FileSystemAccess>(file_access_of(info)))
        return false;
    if (info.external_frames || info.open_ended || context.growing.active || context.options.derived_reader)
        return false;
    if (state->seen.shown_at(time, seen_end(info))) return false;
    return reads_through_own_demuxer(info, *state);
}

}  // namespace

SubpictureSearchBeside::SubpictureSearchBeside(mpegInInfo& info, int64_t time)
    : info_(info), answer_{.time = time} {
    if (!searches_beside(info, time)) return;
    const int64_t start = search_start(info);
    try {
        thread_ = std::thread([this, start] {
            // Nothing leaves the thread but its answer: a failure that would end the host's call ends the
            // search, and the host hears nothing from here, as its callbacks are called from its own thread.
            try {
                const QuietFailures quiet;
                answer_.status = find_unit_shown_at(info_, answer_.time, start, answer_.found);
            } catch (...) {
                answer_.status = kFailed;
            }
        });
    } catch (const std::system_error&) {
        // No thread: the seek searches as it follows the video.
    }
}

SubpictureSearchBeside::~SubpictureSearchBeside() {
    finish();
    if (info_.context->subpicture) info_.context->subpicture->searched.reset();
}

void SubpictureSearchBeside::finish() {
    if (!thread_.joinable()) return;
    thread_.join();
    info_.context->subpicture->searched = answer_;
}

namespace {

/// Follows the selection from the start of the stream, then seeks to `time`.
Status restart_subpic_stream(mpegInInfo& info, int64_t time) {
    mpegInContext& context = *info.context;
    const stream_table_entry* entry = selected_entry(info, StreamKind::subpicture);
    if (!entry || !context.subpicture) return kFailed;
    if (subpic_reader_of(info).reopen_demux_parser(entry->address) != kOk) return kFailed;
    context.subpicture->subpic_current_stream = info.subpic_stream;
    if (init_subpic_stream(info) != kOk) return kFailed;
    return seek_subpic_time(info, std::max(time, info.subpic_start_time));
}

/// Follows a changed selection, or with `sought` the seek of the video, and draws into the picture. While the
/// host draws no subpictures, the seek or restart is only noted.
void follow_video(mpegInInfo& info, int64_t delivered_time, bool sought) {
    SubpictureState* state = info.context->subpicture;
    if (!state || !state->decoder) return;
    state->subpic_clock = delivered_time;
    using Pending = SubpictureState::Pending;
    if (state->subpic_current_stream != info.subpic_stream) {
        clamp_subpic_selection(info);
        state->subpic_current_stream = info.subpic_stream;
        state->pending = Pending::restart;
        state->pending_time = delivered_time;
    } else if (sought) {
        if (state->pending != Pending::restart) state->pending = Pending::seek;
        state->pending_time = delivered_time;
    }
    if (!info.subpic_render) return;
    if (follow_pending_seek(info) != kOk) return;
    send_subpic_until(info, delivered_time);
}

}  // namespace

Status follow_pending_seek(mpegInInfo& info) {
    SubpictureState* state = info.context->subpicture;
    if (!state) return kFailed;
    using Pending = SubpictureState::Pending;
    const Pending pending = std::exchange(state->pending, Pending::none);
    const int64_t time = std::exchange(state->pending_time, kNoTime);
    switch (pending) {
        case Pending::none: return kOk;
        case Pending::seek: return seek_subpic_time(info, time);
        case Pending::restart: return restart_subpic_stream(info, time);
    }
    return kOk;
}

Status reset_subpic_after_seek(mpegInInfo& info) {
    SubpictureState* state = info.context->subpicture;
    if (!state) return kFailed;
    state->pending = SubpictureState::Pending::none;
    return restart_subpic_stream(info, state->subpic_clock);
}

void follow_step_with_subpictures(mpegInInfo& info, int64_t delivered_time) {
    follow_video(info, delivered_time, false);
}

void follow_seek_with_subpictures(mpegInInfo& info, int64_t delivered_time) {
    follow_video(info, delivered_time, true);
}

}  // namespace trovix
