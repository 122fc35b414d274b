/*
 * Turns a named file into a list of multiplexes with their programs and streams, and hands out the
 * parsers and unit indexes that read them. Opening looks at the first bytes to choose between a
 * plain stream file and a DVD information file, whose chosen titles become multiplexes over the
 * same joined files. Parsers, indexes and descriptions refer to multiplexes and streams by
 * address, so the list is filled during opening and emptied only by closing, after everything that
 * points into it. One mutex guards the parser table, another the index and description tables.
 */
#include "modules/mp2_demux/demuxer.h"

#include <algorithm>

#include "modules/mp2_demux/dvd/title_set.h"
#include "modules/mp2_demux/probe/file_kind.h"
#include "modules/mp2_demux/probe/stream_search.h"

using namespace trovix;
using namespace trovix::mp2;
using namespace trovix::SPL_DVD;

// The rerouted callbacks carry this object's address, so the instance must stay where it was
// built.
mpeg_demuxer::mpeg_demuxer(const DemuxerSettings& settings) : settings_(settings) { route_split_io(); }

/// The splitter's handle changes from call to call, so its callbacks are reached through the instance.
void mpeg_demuxer::route_split_io() {
    auto* io = std::get_if<SplitterCallbackAccess>(&settings_.access);
    if (!io || !io->read || !io->seek) return;
    // The original callbacks are saved before the settings are overwritten. In the other order
    // split_io_ would hold the lambdas below, which would then call themselves without end.
    split_io_ = *io;
    split_handle_ = io->handle;
    io->handle = this;
    // A lambda without captures converts to a plain function pointer, so the instance travels in
    // the handle argument. split_handle_ is read at each call, which lets a new handle reach
    // sources that are already open.
    io->read = [](void* self, uint8_t* buffer, uint32_t count) {
        auto& demuxer = *static_cast<mpeg_demuxer*>(self);
        return demuxer.split_io_.read(demuxer.split_handle_, buffer, count);
    };
    io->seek = [](void* self, int64_t position) {
        auto& demuxer = *static_cast<mpeg_demuxer*>(self);
        return demuxer.split_io_.seek(demuxer.split_handle_, position);
    };
}

std::unique_ptr<ByteSource> mpeg_demuxer::open_source(const Multiplex& multiplex) const {
    if (!multiplex.parts.empty()) return open_joined(settings_.access, multiplex.parts);
    return open_byte_source(settings_.access, multiplex.name);
}

Status mpeg_demuxer::open(const Path& name) {
    // The earlier file goes first, so a failed open leaves no multiplexes instead of the old ones.
    close();
    std::unique_ptr<ByteSource> source = open_byte_source(settings_.access, name);
    if (!source) return kFailed;
    std::array<uint8_t, 16> start{};
    const int64_t read = source->read_at(0, start);
    if (read < 0) return kFailed;
    // A file shorter than 16 bytes is no failure: if 5 bytes were read, only those 5 are compared.
    // A negative count has to be ruled out before, as first() needs a valid length.
    if (const std::optional<InformationKind> kind = information_kind(ByteSpan(start).first(read)))
        return open_information_file(name, *source, *kind);
    return open_stream_file({.name = name});
}

// The multiplex is completed as a local value and stored only once its kind and streams are known,
// so an early failure leaves the list untouched.
Status mpeg_demuxer::open_stream_file(Multiplex multiplex) {
    std::unique_ptr<ByteSource> source = open_source(multiplex);
    if (!source) return kFailed;
    multiplex.size = source->size();
    FileWindow window(std::move(source));
    if (multiplex.size < 0 || !detect_file_kind(window, multiplex)) return kFailed;
    if (multiplex.kind != MPEG_FILE_ELEMENTARY && !find_streams(window, multiplex, settings_.search_bytes))
        return kFailed;
    file_size_ = multiplex.size;
    // Must come before complete_indexes(), which walks this list and keys each index by the
    // address of its element.
    multiplexes_.push_back(std::move(multiplex));
    if (!settings_.quick_open && !complete_indexes()) {
        close();
        return kFailed;
    }
    return kOk;
}

Status mpeg_demuxer::open_information_file(const Path& name, ByteSource& file, InformationKind kind) {
    // 64 << 20 is 67,108,864 bytes. The cap bounds the buffer below, however large a size the
    // source reports.
    constexpr int64_t kLargestInformationFile = 64 << 20;
    const bool menus = settings_.dvd.menus || kind == InformationKind::video_manager;
    std::vector<Path> parts = existing_files(settings_.access, video_object_names(name, kind, menus));
    if (parts.empty()) return kFailed;
    // A recording needs no title table here. The multiplex keeps the information file's name, but
    // open_source() prefers the parts, so the object file is what gets read.
    if (kind == InformationKind::recording_manager) return open_stream_file({.name = name, .parts = parts});

    const int64_t size = file.size();
    if (size <= 0) return kFailed;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, kLargestInformationFile)));
    const int64_t read = file.read_at(0, bytes);
    if (read <= 0) return kFailed;
    // A read may return fewer bytes than asked for; trimming keeps the zeroes behind them from
    // being parsed as titles.
    bytes.resize(static_cast<size_t>(read));
    const std::vector<DvdTitle> titles = read_titles(bytes, kind, settings_.dvd);
    multiplexes_.reserve(titles.size());  // Parsers keep pointers to them.
    // With titles 1, 2 and 3 and a setting of 5, nothing is found and the loop falls back to title
    // 1.
    const auto chosen = std::ranges::find(titles, settings_.dvd.title, &DvdTitle::number);
    std::vector<std::vector<Cell>> cells_without_streams;
    for (const DvdTitle& title : titles) {
        // Titles are compared by address, so two with the same number cannot both pass. front() is
        // evaluated only inside the loop, hence never on an empty list.
        if (!settings_.all_titles && &title != (chosen != titles.end() ? &*chosen : &titles.front()))
            continue;
        Multiplex multiplex{.name = name,
                            .parts = parts,
                            .dvd_title_count = static_cast<uint32_t>(titles.size()),
                            .dvd_angle_count = title.angle_count};
        // A title of which no stream is found is left out.
        add_title(std::move(multiplex), title, cells_without_streams);
    }
    // The status of add_title() is not looked at in the loop, so an empty list is the sign that no
    // title could be used.
    if (multiplexes_.empty()) return kFailed;
    file_size_ = multiplexes_.front().size;
    if (!settings_.quick_open && !complete_indexes()) {
        close();
        return kFailed;
    }
    return kOk;
}

namespace {

// The time offsets are left out of the comparison on purpose: stored cells may already have theirs
// from join_cell_times(), while those of a new title do not.
bool same_cells(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    return std::ranges::equal(a, b, [](const Cell& x, const Cell& y) {
        return x.first == y.first && x.end == y.end && x.playback_ticks == y.playback_ticks;
    });
}

}  // namespace

Status mpeg_demuxer::add_title(Multiplex multiplex, const DvdTitle& title,
                               std::vector<std::vector<Cell>>& cells_without_streams) {
    std::unique_ptr<ByteSource> source = open_source(multiplex);
    if (!source) return kFailed;
    multiplex.kind = MPEG_FILE_PROGRAM;
    multiplex.size = source->size();
    multiplex.cells = cells_of(title, multiplex.size);
    // Happens when the title lists no cells or all of them lie beyond the end of the files;
    // front() below needs at least one.
    if (multiplex.cells.empty()) return kFailed;
    multiplex.first_position = multiplex.cells.front().first;
    // Titles that play the same cells (a disc may list one chain under many titles) hold the same
    // streams at the same times: the cells are searched once.
    const auto matches = [&](const std::vector<Cell>& cells) { return same_cells(cells, multiplex.cells); };
    // Failed searches are remembered as well: ten titles on one chain without streams cost one
    // search, not ten.
    if (std::ranges::any_of(cells_without_streams, matches)) return kFailed;
    if (const auto same = std::ranges::find_if(multiplexes_, matches, &Multiplex::cells);
        same != multiplexes_.end()) {
        // The cells are copied along with the programs because the stored ones carry the finished
        // time offsets.
        multiplex.cells = same->cells;
        multiplex.programs = same->programs;
        multiplex.earliest_timestamp = same->earliest_timestamp;
    } else if (!search_title(std::move(source), multiplex)) {
        cells_without_streams.push_back(std::move(multiplex.cells));
        return kFailed;
    }
    // Titles that share cells can still differ in number and palette, so copied programs are
    // relabelled too.
    for (Program& program : multiplex.programs) {
        program.number = title.number;
        program.palette = title.palette;
    }
    multiplexes_.push_back(std::move(multiplex));
    return kOk;
}

bool mpeg_demuxer::search_title(std::unique_ptr<ByteSource> source, Multiplex& multiplex) const {
    FileWindow window(std::move(source));
    if (multiplex.size <= multiplex.first_position ||
        !find_streams(window, multiplex, settings_.search_bytes))
        return false;
    // Time stamps are unwrapped against the multiplex's earliest_timestamp, so the joining has to
    // wait for the search.
    join_cell_times(window, multiplex);
    return true;
}

// Destroys users before what they use: parsers, then descriptions and indexes, then the
// multiplexes that all of them point to.
void mpeg_demuxer::close() {
    const std::lock_guard lock(parsers_mutex_);
    parsers_.clear();
    // No other method here holds both mutexes at once; one that did would have to take them in
    // this order to avoid a deadlock.
    const std::lock_guard index_lock(indexes_mutex_);
    descriptions_.clear();
    indexes_.clear();
    multiplexes_.clear();
    tells_extents_ = false;
}

const Multiplex* mpeg_demuxer::first_multiplex() const {
    return multiplexes_.empty() ? nullptr : &multiplexes_.front();
}

// With file system access the length passed in is replaced by the size of a newly opened source;
// with callbacks the caller's figure is used.
Status mpeg_demuxer::update_file_size(int64_t length) {
    if (multiplexes_.empty()) return kFailed;
    if (std::holds_alternative<FileSystemAccess>(settings_.access)) {
        const std::unique_ptr<ByteSource> source = open_source(multiplexes_.front());
        if (!source) return kFailed;
        length = source->size();
    }
    if (length > file_size_) {
        // The index goes on from where it stopped only while it is not complete.
        const std::lock_guard lock(indexes_mutex_);
        for (auto& [multiplex, index] : indexes_)
            if (index->is_complete()) index->restart();
    }
    // A size of zero or less, such as the -1 of a failed query, leaves the known size in place.
    if (length > 0) file_size_ = length;
    return kOk;
}

int32_t mpeg_demuxer::program_count() const {
    size_t count = 0;
    for (const Multiplex& multiplex : multiplexes_) count += multiplex.programs.size();
    return static_cast<int32_t>(count);
}

// Program numbers run on across multiplexes. With two programs in the first and one in the second,
// number 2 becomes index 0 of the second.
std::pair<const Multiplex*, const Program*> mpeg_demuxer::locate_program(int32_t program) const {
    // A negative number turns into a huge unsigned one, which no multiplex can reach, so it ends
    // in the empty result.
    auto index = static_cast<size_t>(program);
    for (const Multiplex& multiplex : multiplexes_) {
        if (index < multiplex.programs.size()) return {&multiplex, &multiplex.programs[index]};
        index -= multiplex.programs.size();
    }
    return {};
}

const Program* mpeg_demuxer::find_program(int32_t program) const { return locate_program(program).second; }

StreamSource mpeg_demuxer::find_stream(int32_t program, int32_t stream) const {
    const auto [multiplex, found] = locate_program(program);
    if (!found || stream < 0 || stream >= std::ssize(found->streams)) return {};
    return {multiplex, &found->streams[stream]};
}

// Titles may repeat a pid; the first match in multiplex order wins.
StreamSource mpeg_demuxer::find_stream_by_pid(uint32_t pid) const {
    for (const Multiplex& multiplex : multiplexes_)
        for (const Program& program : multiplex.programs)
            for (const Stream& stream : program.streams)
                if (stream.pid == pid) return {&multiplex, &stream};
    return {};
}

// The map owns each index through a pointer, so the reference returned holds until close(), even
// while other indexes are added.
UnitIndex& mpeg_demuxer::index_of(const StreamSource& source) {
    const std::lock_guard lock(indexes_mutex_);
    std::unique_ptr<UnitIndex>& index = indexes_[source.multiplex];
    if (!index) {
        const Multiplex* multiplex = source.multiplex;
        // The lambda captures the multiplex pointer and not the source argument, which can be a
        // temporary, as in complete_indexes().
        index = std::make_unique<UnitIndex>(
            *multiplex, [this, multiplex] { return open_source(*multiplex); }, settings_.progress);
    }
    return *index;
}

bool mpeg_demuxer::complete_indexes() {
    tells_extents_ = true;
    bool complete = true;
    for (const Multiplex& multiplex : multiplexes_) {
        if (multiplex.programs.empty() || multiplex.programs.front().streams.empty()) continue;
        // An index covers a whole multiplex, so any of its streams will do to find it. complete()
        // stands left of && so that it runs for every multiplex; the other way round, one failure
        // would skip the rest.
        complete = index_of({&multiplex, &multiplex.programs.front().streams.front()}).complete() && complete;
    }
    return complete;
}

void mpeg_demuxer::free_indexes() {
    const std::lock_guard lock(indexes_mutex_);
    // Indexes are restarted and not erased, because index_of() has given out references to them.
    for (auto& [multiplex, index] : indexes_) index->restart();
}

const StreamDescription* mpeg_demuxer::describe(int32_t program, int32_t stream) {
    const StreamSource source = find_stream(program, stream);
    if (!source) return nullptr;
    {
        // The pointers of a description that was given out stay valid.
        const std::lock_guard lock(indexes_mutex_);
        if (const auto found = descriptions_.find(source.stream); found != descriptions_.end())
            return found->second.get();
    }
    // index_of() locks indexes_mutex_ itself, so the lookup above keeps its lock in an inner
    // scope. The reading below runs without it and does not hold up other threads.
    UnitIndex& index = index_of(source);
    // Enough of the stream for its first key unit and its rate.
    index.reach(*source.stream, 0);
    const StreamUnits units = index.stream_summary(*source.stream);
    SubpictureSetting subpictures;
    for (const Program& candidate : source.multiplex->programs) {
        // Streams are matched by address, since the palette must come from the program that holds
        // this very stream.
        const bool holds =
            std::ranges::any_of(candidate.streams, [&](const Stream& s) { return &s == source.stream; });
        if (holds) subpictures.palette = candidate.palette;
    }
    for (const Program& candidate : source.multiplex->programs) {
        for (const Stream& other : candidate.streams) {
            if (!is_video(other.codec)) continue;
            const double rate = index.stream_summary(other).frame_rate;
            // 25 or 50 pictures a second mean 625 lines: 25.0 lies in the first range, while
            // 23.976, 29.97 and 59.94 lie in neither.
            subpictures.is_625_lines = (rate > 24.5 && rate < 25.5) || (rate > 49 && rate < 51);
            break;
        }
    }
    const std::lock_guard lock(indexes_mutex_);
    std::unique_ptr<StreamDescription>& description = descriptions_[source.stream];
    // Another thread may have stored a description since the lookup. That one is kept, as its
    // pointer may already be in use.
    if (!description) description = std::make_unique<StreamDescription>(units, subpictures);
    return description.get();
}

uint32_t mpeg_demuxer::new_parser(const NavigationSink& navigation, bool units) {
    const std::lock_guard lock(parsers_mutex_);
    if (multiplexes_.empty()) return 0;
    // Ids begin at 1, because 0 reports failure, and the count runs on across files. The slot has
    // no parser until add_stream().
    parsers_[++last_parser_id_] = {navigation, units};
    return last_parser_id_;
}

Status mpeg_demuxer::free_parser(uint32_t id) {
    const std::lock_guard lock(parsers_mutex_);
    return parsers_.erase(id) > 0 ? kOk : kFailed;
}

// The pointer outlives the lock: a map node stays put while other ids come and go. It ends with
// free_parser() for this id or with close(), so neither may run while the slot is in use.
mpeg_demuxer::ParserSlot* mpeg_demuxer::find_slot(uint32_t id) {
    const std::lock_guard lock(parsers_mutex_);
    const auto found = parsers_.find(id);
    return found != parsers_.end() ? &found->second : nullptr;
}

Parser* mpeg_demuxer::find_parser(uint32_t id) {
    const ParserSlot* slot = find_slot(id);
    return slot ? slot->parser.get() : nullptr;
}

UnitParser* mpeg_demuxer::find_unit_parser(uint32_t id) {
    const ParserSlot* slot = find_slot(id);
    // The cast holds because add_stream() makes a UnitParser in just those slots whose units flag
    // is set.
    return slot && slot->units ? static_cast<UnitParser*>(slot->parser.get()) : nullptr;
}

Status mpeg_demuxer::add_stream(uint32_t id, StreamSource source, bufstream& packets) {
    ParserSlot* slot = find_slot(id);
    // A slot takes one stream at a time; remove_stream() has to come before the next.
    if (!slot || slot->parser || !source) return kFailed;
    std::unique_ptr<ByteSource> bytes = open_source(*source.multiplex);
    if (!bytes) return kFailed;
    if (slot->units) {
        slot->parser = std::make_unique<UnitParser>(*source.multiplex, *source.stream, std::move(bytes),
                                                    packets, index_of(source));
    } else {
        slot->parser = std::make_unique<Parser>(*source.multiplex, *source.stream, std::move(bytes),
                                                slot->navigation, packets);
    }
    return kOk;
}

Status mpeg_demuxer::remove_stream(uint32_t id) {
    ParserSlot* slot = find_slot(id);
    if (!slot || !slot->parser) return kFailed;
    // The parser is detached while it still exists. The slot survives with its sink and units
    // flag, so the same id can take another stream.
    slot->parser->detach();
    slot->parser.reset();
    return kOk;
}

Status mpeg_demuxer::sleep_parser(uint32_t id) {
    Parser* parser = find_parser(id);
    if (!parser) return kFailed;
    // Only the source is given up; the parser keeps its multiplex, from which wake_parser() opens
    // the files again.
    parser->replace_source(nullptr);
    return kOk;
}

Status mpeg_demuxer::wake_parser(uint32_t id) {
    Parser* parser = find_parser(id);
    // The new source is opened before the old one is replaced, so a failure leaves the parser as
    // it was.
    std::unique_ptr<ByteSource> source = parser ? open_source(parser->multiplex()) : nullptr;
    if (!source) return kFailed;
    parser->replace_source(std::move(source));
    return kOk;
}
