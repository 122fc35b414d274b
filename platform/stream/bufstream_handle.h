// Owning and calling a bufstream.
#pragma once

#include <trovix/bufstream.h>

#include <memory>
#include <type_traits>

#include "platform/io/bytes.h"

namespace trovix {

/// Ends any bufstream but a fifo's ends: its release operation with the argument, then its destroy operation.
inline void close_bufstream(bufstream* stream, uint32_t argument) {
    stream->release(stream, argument);
    stream->destroy(stream);
}

struct BufstreamCloser {
    uint32_t argument = 1;
    void operator()(bufstream* stream) const { close_bufstream(stream, argument); }
};

using BufstreamPtr = std::unique_ptr<bufstream, BufstreamCloser>;

/// A bufstream that answers nothing until a demuxer takes it over; null without memory.
BufstreamPtr null_stream_create();

/// A command or status query without data.
inline uint32_t send_code(bufstream& stream, uint32_t code, uint32_t value = 0) {
    return stream.auxinfo(&stream, value, code, nullptr, 0);
}

/// A command or query with a record that the stream reads or fills.
template <class Record>
uint32_t exchange_record(bufstream& stream, uint32_t code, Record& record, uint32_t value = 0) {
    static_assert(!std::is_pointer_v<Record>, "a query for an address goes through query_address");
    return stream.auxinfo(&stream, value, code, const_cast<uint8_t*>(bytes_of(record).data()), sizeof record);
}

/// A query that the stream answers with the address of a record of its own; null where it gives none.
template <class Record>
uint32_t query_address(bufstream& stream, uint32_t code, const Record*& address) {
    const void* answer = nullptr;
    const uint32_t result = stream.auxinfo(&stream, 0, code, &answer, sizeof answer);
    address = static_cast<const Record*>(answer);
    return result;
}

/// Offers bytes once and answers how many were taken, never more than were offered.
inline size_t push_bytes(bufstream& stream, ByteSpan bytes) {
    if (bytes.empty()) return 0;
    const auto count = static_cast<uint32_t>(bytes.size() < INT32_MAX ? bytes.size() : INT32_MAX);
    const uint32_t taken = stream.copy(&stream, const_cast<uint8_t*>(bytes.data()), count);
    return taken < count ? taken : count;
}

/// Offers bytes until all are taken or an offer takes none, and answers how many were taken.
inline size_t push_until_refused(bufstream& stream, ByteSpan bytes) {
    size_t total = 0;
    while (const size_t taken = push_bytes(stream, bytes.subspan(total))) total += taken;
    return total;
}

/// Tells a decoder that its input has ended.
inline uint32_t push_end_of_input(bufstream& stream) { return stream.copy(&stream, nullptr, 0); }

}  // namespace trovix
