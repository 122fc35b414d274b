// The bodies of the entry points that both families have.
#pragma once

#include "modules/mp2_demux/demuxer.h"

namespace trovix::mp2 {

/// The frame of an entry point: `failure` for a null instance and for an exception.
template <class Result = int32_t, class Body>
Result with_demuxer(mpeg_demuxer* demuxer, Body&& body, Result failure = kFailed) {
    return demuxer ? without_exceptions<Result>(failure, body) : failure;
}

/// Both families' records of a stream begin alike: what the stream is and where it is carried.
template <class Record>
Record stream_record_of(const Stream& stream) {
    Record record{};
    record.iso_stream_type = static_cast<decltype(record.iso_stream_type)>(names_of(stream.codec).iso_type);
    record.pid = stream.pid;
    record.stream_id = stream.stream_id;
    record.sub_stream_id = stream.sub_stream_id;
    record.scrambled = stream.scrambled;
    record.without_data = !stream.has_data;
    return record;
}

/// The record of a unit in the index that both families hand out and the container family saves.
mpeg_index_entry index_entry_of(const UnitRecord& record);
/// The first multiplex of the open file; null without an instance or a record to fill.
const Multiplex* first_multiplex_of(mpeg_demuxer* demuxer, const void* info);

int32_t open_file(mpeg_demuxer* demuxer, const Path& name);
int32_t close_file(mpeg_demuxer* demuxer);
int32_t get_program_info(mpeg_demuxer* demuxer, mpeg_program_info* info, int32_t program);
int32_t free_parser(mpeg_demuxer* demuxer, uint32_t parser);
int32_t remove_stream(mpeg_demuxer* demuxer, uint32_t parser);
int32_t push_packet(mpeg_demuxer* demuxer, uint32_t parser);
int32_t wake_parser(mpeg_demuxer* demuxer, uint32_t parser);
int32_t sleep_parser(mpeg_demuxer* demuxer, uint32_t parser);
int32_t update_file_size(mpeg_demuxer* demuxer, int64_t length);
int32_t create_index(mpeg_demuxer* demuxer);
uint32_t get_index_count(mpeg_demuxer* demuxer, int32_t program, int32_t stream);
int32_t get_index_entry(mpeg_demuxer* demuxer, int32_t program, int32_t stream, uint32_t number,
                        mpeg_index_entry* entry);
int32_t free_index(mpeg_demuxer* demuxer);

}  // namespace trovix::mp2
