// An instance of the module: the open file and its parsers.
#pragma once

#include <atomic>
#include <functional>
#include <map>

#include "modules/mp2_demux/index/stream_description.h"
#include "modules/mp2_demux/unit_parser.h"
#include "parsers/dvd/information_file.h"
#include "platform/os/mutex.h"

namespace trovix::mp2 {

using SPL_DVD::DvdChoice;
using SPL_DVD::DvdTitle;
using SPL_DVD::InformationKind;

struct DemuxerSettings {
    FileAccess access;
    int64_t search_bytes = 0;
    /// The index is built only as far as reading needs it.
    bool quick_open = true;
    /// Called now and then while the index is built.
    std::function<void()> progress;
    /// For an information file: the title, angle and menus that are read.
    DvdChoice dvd;
    /// Each title of an information file becomes a program, not only the chosen one.
    bool all_titles = false;
};

/// A stream with the file or title that holds it.
struct StreamSource {
    const Multiplex* multiplex = nullptr;
    const Stream* stream = nullptr;

    explicit operator bool() const { return stream != nullptr; }
};

}  // namespace trovix::mp2

struct mpeg_demuxer {
public:
    using Status = trovix::Status;

    explicit mpeg_demuxer(const trovix::mp2::DemuxerSettings& settings);

    Status open(const trovix::Path& name);
    void close();

    /// Null while no file is open.
    const trovix::mp2::Multiplex* first_multiplex() const;
    int64_t file_size() const { return file_size_; }
    Status update_file_size(int64_t length);
    void set_split_handle(void* handle) { split_handle_ = handle; }

    int32_t program_count() const;
    const trovix::mp2::Program* find_program(int32_t program) const;
    trovix::mp2::StreamSource find_stream(int32_t program, int32_t stream) const;
    trovix::mp2::StreamSource find_stream_by_pid(uint32_t pid) const;

    /// The index of the stream's multiplex, made when first asked for.
    trovix::mp2::UnitIndex& index_of(const trovix::mp2::StreamSource& source);
    /// Reads every multiplex to its end; false after a read error. Counts and durations are told from then
    /// on, or from the open without `quick_open`.
    bool complete_indexes();
    bool tells_extents() const { return tells_extents_; }
    void free_indexes();
    /// Null when there is no such stream. It lives as long as the file is open.
    const trovix::mp2::StreamDescription* describe(int32_t program, int32_t stream);

    /// With `units`, the parser delivers the access units of the container family.
    uint32_t new_parser(const trovix::mp2::NavigationSink& navigation, bool units = false);
    Status free_parser(uint32_t id);
    /// Gives the parser a stream that it delivers chunk by chunk, or unit by unit.
    Status add_stream(uint32_t id, trovix::mp2::StreamSource source, bufstream& packets);
    Status remove_stream(uint32_t id);
    /// Null when there is none, or it has no stream.
    trovix::mp2::Parser* find_parser(uint32_t id);
    trovix::mp2::UnitParser* find_unit_parser(uint32_t id);
    Status sleep_parser(uint32_t id);
    Status wake_parser(uint32_t id);

private:
    struct ParserSlot {
        trovix::mp2::NavigationSink navigation;
        bool units = false;
        std::unique_ptr<trovix::mp2::Parser> parser;
    };

    ParserSlot* find_slot(uint32_t id);
    std::pair<const trovix::mp2::Multiplex*, const trovix::mp2::Program*> locate_program(
        int32_t program) const;
    std::unique_ptr<trovix::ByteSource> open_source(const trovix::mp2::Multiplex& multiplex) const;
    void route_split_io();
    Status open_stream_file(trovix::mp2::Multiplex multiplex);
    Status open_information_file(const trovix::Path& name, trovix::ByteSource& file,
                                 trovix::mp2::InformationKind kind);
    Status add_title(trovix::mp2::Multiplex multiplex, const trovix::mp2::DvdTitle& title,
                     std::vector<std::vector<trovix::mp2::Cell>>& cells_without_streams);
    /// Finds the streams of a title's cells, and joins the times of its cells.
    bool search_title(std::unique_ptr<trovix::ByteSource> source, trovix::mp2::Multiplex& multiplex) const;

    trovix::mp2::DemuxerSettings settings_;
    trovix::SplitterCallbackAccess split_io_{};
    std::atomic<void*> split_handle_ = nullptr;
    std::vector<trovix::mp2::Multiplex> multiplexes_;
    std::atomic<int64_t> file_size_ = 0;
    std::atomic<bool> tells_extents_ = false;

    trovix::os_mutex parsers_mutex_;
    std::map<uint32_t, ParserSlot> parsers_;
    uint32_t last_parser_id_ = 0;

    trovix::os_mutex indexes_mutex_;
    std::map<const trovix::mp2::Multiplex*, std::unique_ptr<trovix::mp2::UnitIndex>> indexes_;
    std::map<const trovix::mp2::Stream*, std::unique_ptr<trovix::mp2::StreamDescription>> descriptions_;
};
