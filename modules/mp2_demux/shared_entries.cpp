#include "modules/mp2_demux/shared_entries.h"

namespace trovix::mp2 {

int32_t close_file(mpeg_demuxer* demuxer) {
    return with_demuxer(demuxer, [&] {
        demuxer->close();
        return kOk;
    });
}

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

}  // namespace trovix::mp2
