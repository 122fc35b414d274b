#pragma once

#include <trovix/bufstream.h>

#include <memory>

#include "platform/io/bytes.h"

namespace trovix {

/// A ring of bytes behind a reserve area, in which a block that spans the ring's end is made contiguous.
class fifo {
public:
    /// `storage` holds capacity + block_size bytes.
    fifo(std::unique_ptr<uint8_t[]> storage, uint32_t capacity, uint32_t block_size);

    uint32_t readable() const { return count_; }
    uint32_t writable() const { return capacity_ - count_; }
    uint32_t block_size() const { return block_size_; }

    uint8_t* peek(uint32_t count);
    uint32_t advance(uint32_t count);
    uint8_t* request(uint32_t count);
    uint32_t confirm(uint32_t count);
    /// These two move all the bytes or none.
    uint32_t write(ByteSpan bytes);
    uint32_t read(std::span<uint8_t> bytes);

private:
    uint8_t* ring() const { return storage_.get() + block_size_; }
    uint32_t write_index() const;
    uint8_t* contiguous_at(uint32_t index, uint32_t count) const;

    std::unique_ptr<uint8_t[]> storage_;
    uint32_t capacity_;
    uint32_t block_size_;
    uint32_t read_index_ = 0;
    uint32_t count_ = 0;
    std::span<uint8_t> requested_;
};

/// A byte fifo with a bufstream at either end. It takes no lock: its users arrange who calls when.
struct fifo_stream {
    bufstream writer;
    bufstream reader;
    fifo ring;

    /// False, and nothing moved, when the whole record does not fit or is not there.
    template <class Record>
    bool put(const Record& record) {
        return ring.write(bytes_of(record)) == sizeof record;
    }
    template <class Record>
    bool take(Record& record) {
        return ring.read(bytes_of(record)) == sizeof record;
    }
};

/// Requests of up to `reserve` - 1 bytes are always contiguous. Null without memory or when capacity <
/// reserve.
std::unique_ptr<fifo_stream> fifo_stream_create(uint32_t capacity, uint32_t reserve);

/// Drops every whole item of that size.
void drain_fifo(fifo_stream& stream, uint32_t item_size);

}  // namespace trovix
