/*
 * Implements entry points as thin wrappers around the demuxer. Most run their body through
 * `with_demuxer`, which turns a null instance or an exception into a failure value, so that no
 * exception reaches the caller. Streams are looked up by program and stream number, parsers by
 * their id, and results are copied into records that the caller provides.
 */
#include "modules/mp2_demux/shared_entries.h"

#include <algorithm>

namespace trovix::mp2 {

// The 64-bit duration is clamped to fit the 32-bit field: -5 becomes 0, and anything above
// `UINT32_MAX` becomes `UINT32_MAX` instead of wrapping to a small value.
mpeg_index_entry index_entry_of(const UnitRecord& record) {
    return {.packet_position = record.packet_position,
            .time = record.time,
            .payload_offset = record.payload_offset,
            .size = record.size,
            .duration = static_cast<uint32_t>(std::clamp<int64_t>(record.duration, 0, UINT32_MAX)),
            .flags = record.facts.key ? uint32_t{PACKET_KEY_FRAME} : 0};
}

const Multiplex* first_multiplex_of(mpeg_demuxer* demuxer, const void* info) {
    return demuxer && info ? demuxer->first_multiplex() : nullptr;
}

int32_t open_file(mpeg_demuxer* demuxer, const Path& name) {
    return with_demuxer(demuxer, [&] { return demuxer->open(name); });
}

int32_t close_file(mpeg_demuxer* demuxer) {
    return with_demuxer(demuxer, [&] {
        demuxer->close();
        return kOk;
    });
}

// On failure `info` is left untouched. The descriptors are not copied: the pointer leads into the
// demuxer's own program, so it must not be used once that program is changed or destroyed.
int32_t get_program_info(mpeg_demuxer* demuxer, mpeg_program_info* info, int32_t program) {
    const Program* found = demuxer && info ? demuxer->find_program(program) : nullptr;
    if (!found) return kFailed;
    *info = {.program_number = found->number,
             .map_pid = found->map_pid,
             .clock_pid = found->clock_pid,
             .stream_count = static_cast<int32_t>(found->streams.size()),
             .descriptors_size = static_cast<int32_t>(found->descriptors.size()),
             .descriptors = found->descriptors.data()};
    return kOk;
}

int32_t free_parser(mpeg_demuxer* demuxer, uint32_t parser) {
    return with_demuxer(demuxer, [&] { return demuxer->free_parser(parser); });
}

int32_t remove_stream(mpeg_demuxer* demuxer, uint32_t parser) {
    return with_demuxer(demuxer, [&] { return demuxer->remove_stream(parser); });
}

int32_t push_packet(mpeg_demuxer* demuxer, uint32_t parser) {
    return with_demuxer(demuxer, [&] {
        // The id is resolved inside the guarded body, and an unknown one fails without pushing
        // anything.
        Parser* found = demuxer->find_parser(parser);
        return found ? found->push() : kFailed;
    });
}

int32_t wake_parser(mpeg_demuxer* demuxer, uint32_t parser) {
    return with_demuxer(demuxer, [&] { return demuxer->wake_parser(parser); });
}

int32_t sleep_parser(mpeg_demuxer* demuxer, uint32_t parser) {
    return with_demuxer(demuxer, [&] { return demuxer->sleep_parser(parser); });
}

int32_t update_file_size(mpeg_demuxer* demuxer, int64_t length) {
    return with_demuxer(demuxer, [&] { return demuxer->update_file_size(length); });
}

int32_t create_index(mpeg_demuxer* demuxer) {
    return with_demuxer(demuxer, [&] { return demuxer->complete_indexes() ? kOk : kFailed; });
}

// Here 0 stands for failure as well as for an empty stream, so the result type and failure value
// are given explicitly instead of using `kFailed`.
uint32_t get_index_count(mpeg_demuxer* demuxer, int32_t program, int32_t stream) {
    return with_demuxer<uint32_t>(
        demuxer,
        [&]() -> uint32_t {
            const StreamSource source = demuxer->find_stream(program, stream);
            if (!source) return 0;
            UnitIndex& index = demuxer->index_of(source);
            // An index that is still incomplete reports 0, not the number of units gathered so
            // far.
            if (!demuxer->tells_extents() || !index.is_complete()) return 0;
            const StreamUnits units = index.stream_units(*source.stream);
            // Video counts only the units that are shown, while other streams count every unit.
            return is_video(source.stream->codec) ? units.shown_count
                                                  : static_cast<uint32_t>(units.units.size());
        },
        0);
}

int32_t get_index_entry(mpeg_demuxer* demuxer, int32_t program, int32_t stream, uint32_t number,
                        mpeg_index_entry* entry) {
    // Checked up front because `with_demuxer` guards only the instance. The entry is written only
    // once a record is found, so a failed call leaves it as it was.
    if (!entry) return kFailed;
    return with_demuxer(demuxer, [&] {
        const StreamSource source = demuxer->find_stream(program, stream);
        if (!source) return kFailed;
        const std::optional<UnitRecord> record = demuxer->index_of(source).record(*source.stream, number);
        if (!record) return kFailed;
        *entry = index_entry_of(*record);
        return kOk;
    });
}

int32_t free_index(mpeg_demuxer* demuxer) {
    return with_demuxer(demuxer, [&] {
        demuxer->free_indexes();
        return kOk;
    });
}

}  // namespace trovix::mp2
