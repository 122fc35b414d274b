// The entry points of `mpeg_dmux_struct`, and the version query.
#include <algorithm>

#include "modules/common/module_version.h"
#include "modules/mp2_demux/shared_entries.h"

using namespace trovix;
using namespace trovix::mp2;

namespace {

// The splitter's callbacks take precedence when both flags are set; with neither, files are opened
// by name.
FileAccess access_of(const mpeg_demux_settings& s) {
    if (s.use_split_io)
        return SplitterCallbackAccess{s.split_read, s.split_seek, s.split_handle, s.file_length};
    if (s.use_host_io)
        return ImporterCallbackAccess{s.open, s.open_w, s.seek, s.read, s.close, s.handle, s.file_length};
    return FileSystemAccess{};
}

// quick_open and all_titles keep their defaults, so the index is built as needed and one title is
// read. The size is widened before the shift, as 4096 mebibytes would not fit in 32 bits. A title
// or angle of 0 counts as 1.
DemuxerSettings settings_of(const mpeg_demux_settings& settings) {
    return {.access = access_of(settings),
            .search_bytes = int64_t{settings.search_mebibytes} << 20,
            .dvd = {.menus = settings.dvd_menu != 0,
                    .title = std::max<uint32_t>(settings.dvd_title, 1),
                    .angle = std::max<uint32_t>(settings.dvd_angle, 1),
                    .language_unit = settings.dvd_language_unit}};
}

}  // namespace

TROVIX_EXPORT trovix_function mpegDemuxGetAPIExt(int32_t selector) { return module_api_ext<11, 5>(selector); }

// The caller owns the instance and gives it back through mpegDemuxFree. Null settings are replaced
// by an empty record, and null is the result when construction throws, so that no exception
// crosses the exported interface.
TROVIX_EXPORT mpeg_demuxer* mpegDemuxNew(const callback_record*, const mp2_demux_hooks*,
                                         const mpeg_demux_settings* settings) {
    return without_exceptions<mpeg_demuxer*>(
        nullptr, [&] { return new mpeg_demuxer(settings_of(settings ? *settings : mpeg_demux_settings{})); });
}

// Deleting null does nothing, so the result of a failed mpegDemuxNew may be passed on.
TROVIX_EXPORT void mpegDemuxFree(mpeg_demuxer* demuxer) { delete demuxer; }

TROVIX_EXPORT int32_t mpegDemuxOpen(mpeg_demuxer* demuxer, uint64_t, const char* name) {
    return open_file(demuxer, Path(name));
}

TROVIX_EXPORT int32_t mpegDemuxOpenW(mpeg_demuxer* demuxer, uint64_t, const trovix_char16* name) {
    return open_file(demuxer, Path(name));
}

TROVIX_EXPORT int32_t mpegDemuxClose(mpeg_demuxer* demuxer) { return close_file(demuxer); }

TROVIX_EXPORT int32_t mpegDemuxGetFileInfo(mpeg_demuxer* demuxer, mpeg_file_info* info) {
    // The record describes the first multiplex, except that the program count covers all of them.
    // A negative earliest_timestamp stands for none, and the time stamp flag then stays off.
    const Multiplex* multiplex = first_multiplex_of(demuxer, info);
    if (!multiplex) return kFailed;
    // The size is atomic and may be updated by another thread. Reading it once keeps file_size and
    // last_position in agreement.
    const int64_t size = demuxer->file_size();
    *info = {.program_count = demuxer->program_count(),
             .file_kind = multiplex->kind,
             .dvd_title_count = multiplex->dvd_title_count,
             .dvd_angle_count = multiplex->dvd_angle_count,
             .file_size = static_cast<uint64_t>(size),
             .transport_packet_size = multiplex->transport_packet_size,
             .flags = multiplex->earliest_timestamp >= 0 ? uint32_t{MPEG_FILE_HAS_TIMESTAMPS} : 0,
             .first_position = static_cast<uint64_t>(multiplex->first_position),
             .last_position = static_cast<uint64_t>(std::min(size, multiplex->trailer_position))};
    return kOk;
}

TROVIX_EXPORT int32_t mpegDemuxGetProgramInfo(mpeg_demuxer* demuxer, mpeg_program_info* info,
                                              int32_t program) {
    return get_program_info(demuxer, info, program);
}

TROVIX_EXPORT int32_t mpegDemuxGetStreamInfo(mpeg_demuxer* demuxer, mpeg_stream_info* info, int32_t program,
                                             int32_t stream) {
    // A null instance, a null record and a program or stream number out of range all end as a null
    // stream, so the one check below covers them.
    const Stream* found = demuxer && info ? demuxer->find_stream(program, stream).stream : nullptr;
    if (!found) return kFailed;
    *info = stream_record_of<mpeg_stream_info>(*found);
    // The assignment above replaces the whole record, so these two fields have to be set after it.
    info->kind = names_of(found->codec).kind;
    info->frame_prefix_bytes = found->frame_prefix_bytes;
    return kOk;
}

TROVIX_EXPORT uint32_t mpegDemuxNewParser(mpeg_demuxer* demuxer, const mpeg_parser_settings* settings) {
    NavigationSink navigation;
    // Without settings the sink stays empty. The parser is made with units left at false, so it
    // delivers its stream chunk by chunk; 0 means that none was made.
    if (settings) navigation = {settings->copy_pci, settings->copy_dsi, settings->navigation_context};
    return with_demuxer<uint32_t>(
        demuxer, [&] { return demuxer->new_parser(navigation); }, 0);
}

TROVIX_EXPORT int32_t mpegDemuxFreeParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return free_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mpegDemuxAddStream(mpeg_demuxer* demuxer, uint32_t parser,
                                         const mpeg_stream_settings* settings) {
    if (!settings || !settings->packets) return kFailed;
    return with_demuxer(demuxer, [&] {
        // An unknown pid gives an empty source, which add_stream() refuses, so it needs no check
        // of its own here.
        return demuxer->add_stream(parser, demuxer->find_stream_by_pid(settings->pid), *settings->packets);
    });
}

// The stream settings play no part, because a parser holds at most one stream and its id is enough
// to find it.
TROVIX_EXPORT int32_t mpegDemuxRemoveStream(mpeg_demuxer* demuxer, uint32_t parser,
                                            const mpeg_stream_settings*) {
    return remove_stream(demuxer, parser);
}

TROVIX_EXPORT int32_t mpegDemuxSeek(mpeg_demuxer* demuxer, uint32_t parser, int64_t position) {
    return with_demuxer(demuxer, [&] {
        Parser* found = demuxer->find_parser(parser);
        // The parser is null for an unknown id and also before a stream is added, so a seek must
        // follow mpegDemuxAddStream.
        return found ? found->seek(position) : kFailed;
    });
}

TROVIX_EXPORT int32_t mpegDemuxPush(mpeg_demuxer* demuxer, uint32_t parser) {
    return push_packet(demuxer, parser);
}

TROVIX_EXPORT int32_t mpegDemuxWakeParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mpegDemuxSleepParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

// The length matters for callback access; for files opened by name,
// mpeg_demuxer::update_file_size() asks the file itself.
TROVIX_EXPORT int32_t mpegDemuxUpdateFilesize(mpeg_demuxer* demuxer, uint32_t, int64_t length) {
    return update_file_size(demuxer, length);
}

TROVIX_EXPORT int32_t mpegDemuxSetFirstSplitRead(mpeg_demuxer* demuxer, uint32_t, void* handle) {
    if (!demuxer) return kFailed;
    // No file has to be open for this. Splitter callbacks use the new handle from their next call
    // on, including those of sources opened earlier.
    demuxer->set_split_handle(handle);
    return kOk;
}

// Opening through mpegDemuxOpen does not read the index to its end, because settings_of() leaves
// quick_open on.
TROVIX_EXPORT int32_t mpegDemuxCreateIndex(mpeg_demuxer* demuxer) { return create_index(demuxer); }

TROVIX_EXPORT uint32_t mpegDemuxGetIndexCount(mpeg_demuxer* demuxer, int32_t program, int32_t stream) {
    return get_index_count(demuxer, program, stream);
}

TROVIX_EXPORT int32_t mpegDemuxGetIndexEntry(mpeg_demuxer* demuxer, int32_t program, int32_t stream,
                                             uint32_t number, mpeg_index_entry* entry) {
    return get_index_entry(demuxer, program, stream, number, entry);
}

TROVIX_EXPORT int32_t mpegDemuxFreeIndex(mpeg_demuxer* demuxer) { return free_index(demuxer); }
