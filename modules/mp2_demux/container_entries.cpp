// The entry points of `mp2_dmux_struct`: whole access units for the container family.
#include "modules/mp2_demux/shared_entries.h"
#include "platform/stream/bufstream_handle.h"

using namespace trovix;
using namespace trovix::mp2;

namespace {

// Each of the three pointers may be null; what is missing leaves the default in place.
DemuxerSettings settings_of(const callback_record* callbacks, const mp2_demux_hooks* hooks,
                            const mp2_demux_settings* settings) {
    DemuxerSettings result;
    // The host's I/O is used only when the flag is set and a record is given; either alone keeps
    // the default access.
    if (settings && settings->use_host_io && settings->io) result.access = *settings->io;
    result.quick_open = settings && settings->quick_open;
    result.all_titles = true;
    if (hooks && hooks->yield) {
        // The function and its argument are captured by value, so the callback does not depend on
        // the caller's two records staying alive after creation.
        result.progress = [yield = hooks->yield, app = callbacks ? callbacks->app : nullptr] { yield(app); };
    }
    return result;
}

// This family has its own value for elementary files; the other kinds pass through unchanged.
mpeg_file_kind container_file_kind(mpeg_file_kind kind) {
    return kind == MPEG_FILE_ELEMENTARY ? MP2_FILE_ELEMENTARY : kind;
}

// The next key frame wins when both flags are set; with neither, the search is not tied to key
// frames.
KeySearch key_search_of(const mp2_seek_request& request) {
    if (request.next_key_frame) return KeySearch::next;
    return request.previous_key_frame ? KeySearch::previous : KeySearch::none;
}

/// "MIDX", then for each stream its PID, its number of units and their `mpeg_index_entry`.
Bytes index_file(mpeg_demuxer& demuxer) {
    Bytes file = {'M', 'I', 'D', 'X'};
    // Appends a value's bytes as they are, without a separator or length, so a reader must know
    // the type of each field.
    const auto append = [&](const auto& value) {
        const ByteSpan bytes = bytes_of(value);
        file.insert(file.end(), bytes.begin(), bytes.end());
    };
    for (int32_t program = 0; program < demuxer.program_count(); ++program) {
        const Program* found = demuxer.find_program(program);
        // A program that is not found adds nothing to the file. Nothing marks where a program
        // ends: the streams simply follow one another in program order.
        for (int32_t stream = 0; found && stream < std::ssize(found->streams); ++stream) {
            const StreamSource source = demuxer.find_stream(program, stream);
            const StreamUnits units = demuxer.index_of(source).stream_units(*source.stream);
            append(source.stream->pid);
            // The cast fixes the field at four bytes, whatever the platform's size_t. A stream
            // without units still writes its PID and a count of 0, so two streams with 3 and 0
            // units give PID, 3, three entries, PID, 0.
            append(static_cast<uint32_t>(units.units.size()));
            for (const UnitRecord& record : units.units) append(index_entry_of(record));
        }
    }
    return file;
}

}  // namespace

TROVIX_EXPORT mpeg_demuxer* mp2DemuxNew(const callback_record* callbacks, const mp2_demux_hooks* hooks,
                                        const mp2_demux_settings* settings) {
    // Exceptions must not cross the C interface, so a failed construction comes back as null.
    return without_exceptions<mpeg_demuxer*>(
        nullptr, [&] { return new mpeg_demuxer(settings_of(callbacks, hooks, settings)); });
}

// Deleting null does nothing, so the result of a failed mp2DemuxNew can be passed here.
TROVIX_EXPORT void mp2DemuxFree(mpeg_demuxer* demuxer) { delete demuxer; }

TROVIX_EXPORT int32_t mp2DemuxOpen(mpeg_demuxer* demuxer, uint64_t, const char* name) {
    return open_file(demuxer, Path(name));
}

TROVIX_EXPORT int32_t mp2DemuxOpenW(mpeg_demuxer* demuxer, uint64_t, const trovix_char16* name) {
    return open_file(demuxer, Path(name));
}

TROVIX_EXPORT int32_t mp2DemuxClose(mpeg_demuxer* demuxer) { return close_file(demuxer); }

TROVIX_EXPORT int32_t mp2DemuxGetFileInfo(mpeg_demuxer* demuxer, mp2_file_info* info) {
    // The file kind reported below is that of the first multiplex; without one the call fails.
    const Multiplex* multiplex = first_multiplex_of(demuxer, info);
    if (!multiplex) return kFailed;
    *info = {.program_count = demuxer->program_count(),
             .file_kind = static_cast<uint32_t>(container_file_kind(multiplex->kind)),
             .file_size = static_cast<uint64_t>(demuxer->file_size())};
    return kOk;
}

TROVIX_EXPORT int32_t mp2DemuxGetProgramInfo(mpeg_demuxer* demuxer, mpeg_program_info* info,
                                             int32_t program) {
    return get_program_info(demuxer, info, program);
}

TROVIX_EXPORT int32_t mp2DemuxGetStreamFormat(mpeg_demuxer* demuxer, mp2_stream_format* format,
                                              int32_t program, int32_t stream) {
    if (!format) return kFailed;
    return with_demuxer(demuxer, [&] {
        const StreamSource source = demuxer->find_stream(program, stream);
        const StreamDescription* description = demuxer->describe(program, stream);
        // Both lookups must succeed before the caller's record is touched.
        if (!source || !description) return kFailed;
        const Stream& found = *source.stream;
        const StreamUnits units = demuxer->index_of(source).stream_summary(found);
        // A duration needs both ends of the stream and a demuxer that tells extents. If any of
        // these is missing the duration is 0, while a known start time is still reported.
        const bool has_extent =
            demuxer->tells_extents() && units.start_time != kNoTime && units.end_time != kNoTime;
        *format = stream_record_of<mp2_stream_format>(found);
        // The assignment above replaces the whole record, so the fields set one by one have to
        // follow it.
        format->descriptors_size = static_cast<int32_t>(found.descriptors.size());
        // The record borrows the stream's own bytes and does not copy them, so the pointer is good
        // only as long as that stream keeps them. An empty vector's data() need not be null, hence
        // the explicit null.
        format->descriptors = found.descriptors.empty() ? nullptr : found.descriptors.data();
        format->format = description->format();
        // kNoTime stays internal: the caller sees 0 for an unknown start, the same as for a stream
        // that really starts at 0.
        format->start_time = units.start_time != kNoTime ? units.start_time : 0;
        format->duration = has_extent ? static_cast<uint64_t>(units.end_time - units.start_time) : 0;
        format->view_count = 1;
        return kOk;
    });
}

TROVIX_EXPORT uint32_t mp2DemuxNewParser(mpeg_demuxer* demuxer, const mp2_parser_settings*) {
    // The result is a parser number, so 0 replaces kFailed as the failure value. The caller's
    // settings are not read.
    return with_demuxer<uint32_t>(
        demuxer, [&] { return demuxer->new_parser({}, true); }, 0);
}

TROVIX_EXPORT int32_t mp2DemuxFreeParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return free_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mp2DemuxAddStream(mpeg_demuxer* demuxer, uint32_t parser,
                                        const mp2_stream_settings* settings) {
    // The packets record is dereferenced below, so it is required along with the settings.
    if (!settings || !settings->packets) return kFailed;
    return with_demuxer(demuxer, [&] {
        const StreamSource source = demuxer->find_stream(static_cast<int32_t>(settings->program_index),
                                                         static_cast<int32_t>(settings->stream_index));
        return demuxer->add_stream(parser, source, *settings->packets);
    });
}

// The parser number alone decides what is removed; the settings are ignored.
TROVIX_EXPORT int32_t mp2DemuxRemoveStream(mpeg_demuxer* demuxer, uint32_t parser,
                                           const mp2_stream_settings*) {
    return remove_stream(demuxer, parser);
}

TROVIX_EXPORT int32_t mp2DemuxSeekTime(mpeg_demuxer* demuxer, mp2_seek_request* request) {
    if (!request) return kFailed;
    return with_demuxer(demuxer, [&] {
        UnitParser* parser = demuxer->find_unit_parser(request->parser);
        const StreamSource named = demuxer->find_stream(static_cast<int32_t>(request->program_index),
                                                        static_cast<int32_t>(request->stream_index));
        // The request names both a parser and a stream, and they must agree: the addresses are
        // compared, so the stream has to be the very one that the parser reads. Testing the parser
        // for null first is what makes the call to stream() valid.
        if (!parser || !named || named.stream != &parser->stream()) return kFailed;
        const std::optional<SeekPoint> point =
            parser->index().seek_point(parser->stream(), request->target, key_search_of(*request));
        // The parser moves before the request is written, so a failure at either step leaves the
        // caller's times unchanged.
        if (!point || parser->seek_to_unit(point->unit) != kOk) return kFailed;
        // The requested time is replaced by that of the point found, so the field must be set
        // again before another seek.
        request->target = point->target_time;
        request->resume_time = point->resume_time;
        return kOk;
    });
}

TROVIX_EXPORT int32_t mp2DemuxPush(mpeg_demuxer* demuxer, uint32_t parser) {
    return push_packet(demuxer, parser);
}

TROVIX_EXPORT int32_t mp2DemuxWakeParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mp2DemuxSleepParser(mpeg_demuxer* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

// The middle argument is ignored; the new length applies to the demuxer as a whole.
TROVIX_EXPORT int32_t mp2DemuxUpdateFilesize(mpeg_demuxer* demuxer, uint32_t, int64_t length) {
    return update_file_size(demuxer, length);
}

TROVIX_EXPORT int32_t mp2DemuxCreateIndex(mpeg_demuxer* demuxer) { return create_index(demuxer); }

TROVIX_EXPORT uint32_t mp2DemuxGetIndexCount(mpeg_demuxer* demuxer, int32_t program, int32_t stream) {
    return get_index_count(demuxer, program, stream);
}

TROVIX_EXPORT int32_t mp2DemuxGetIndexEntry(mpeg_demuxer* demuxer, int32_t program, int32_t stream,
                                            uint32_t number, mpeg_index_entry* entry) {
    return get_index_entry(demuxer, program, stream, number, entry);
}

TROVIX_EXPORT int32_t mp2DemuxFreeIndex(mpeg_demuxer* demuxer) { return free_index(demuxer); }

TROVIX_EXPORT int32_t mp2DemuxSaveIndex(mpeg_demuxer* demuxer, bufstream* output) {
    if (!output) return kFailed;
    return with_demuxer(demuxer, [&] {
        // The indexes have to be complete first, since the file states unit counts and entries for
        // every stream it lists.
        if (!demuxer->complete_indexes()) return kFailed;
        const Bytes file = index_file(*demuxer);
        // The file is built in memory and then pushed. An output that takes fewer bytes than its
        // full size makes the call fail, though it may already hold the first part.
        return push_until_refused(*output, file) == file.size() ? kOk : kFailed;
    });
}
