/*
 * Keeps a byte fifo in one allocation, a reserve area followed by a ring, and serves it through
 * two function tables, one per end. A producer requests a block, fills it and confirms it, or has
 * bytes copied in; a consumer peeks and then advances, or has bytes copied out. Both ends reach
 * the same ring through their owner pointer, which is set at creation.
 */
#include "platform/stream/fifo_stream.h"

#include <algorithm>
#include <new>

namespace trovix {

fifo::fifo(std::unique_ptr<uint8_t[]> storage, uint32_t capacity, uint32_t block_size)
    : storage_(std::move(storage)), capacity_(capacity), block_size_(block_size) {}

uint32_t fifo::write_index() const {
    const uint32_t tail = capacity_ - read_index_;
    // The comparison avoids a sum that could overflow. With capacity 16, read index 13 and count
    // 5, the tail is 3 and the result 2.
    return count_ < tail ? read_index_ + count_ : count_ - tail;
}

/// A block that spans the ring's end has its first bytes at the end of the reserve area, right before the
/// rest.
uint8_t* fifo::contiguous_at(uint32_t index, uint32_t count) const {
    const uint32_t tail = capacity_ - index;
    if (count <= tail) return ring() + index;
    // With capacity 16, block size 4 and index 13, a block of 5 starts 3 bytes before the ring and
    // ends 2 bytes into it.
    return tail <= block_size_ ? ring() - tail : nullptr;
}

uint8_t* fifo::peek(uint32_t count) {
    uint8_t* block = count <= readable() ? contiguous_at(read_index_, count) : nullptr;
    if (block && block < ring()) std::copy(ring() + read_index_, ring() + capacity_, block);
    return block;
}

uint32_t fifo::advance(uint32_t count) {
    count = std::min(count, count_);
    const uint32_t tail = capacity_ - read_index_;
    read_index_ = count < tail ? read_index_ + count : count - tail;
    count_ -= count;
    return count;
}

uint8_t* fifo::request(uint32_t count) {
    uint8_t* block = count <= writable() ? contiguous_at(write_index(), count) : nullptr;
    // A refused request also forgets the one before, so a confirm after it adds nothing.
    requested_ = {block, block ? count : 0};
    return block;
}

uint32_t fifo::confirm(uint32_t count) {
    count = std::min(count, static_cast<uint32_t>(requested_.size()));
    // The block's first bytes lie in the reserve and must reach the ring's end, where reads look
    // for them, before count_ grows and moves the write index.
    if (count > 0 && requested_.data() < ring()) std::copy(requested_.data(), ring(), ring() + write_index());
    requested_ = {};
    count_ += count;
    return count;
}

uint32_t fifo::write(ByteSpan bytes) {
    if (bytes.size() > writable()) return 0;
    const auto tail = bytes.first(std::min<size_t>(bytes.size(), capacity_ - write_index()));
    std::ranges::copy(tail, ring() + write_index());
    std::ranges::copy(bytes.subspan(tail.size()), ring());
    // The write index moves, so a block requested earlier no longer belongs there; confirming it
    // yields 0.
    requested_ = {};
    count_ += static_cast<uint32_t>(bytes.size());
    return static_cast<uint32_t>(bytes.size());
}

uint32_t fifo::read(std::span<uint8_t> bytes) {
    if (bytes.size() > readable()) return 0;
    const size_t tail = std::min<size_t>(bytes.size(), capacity_ - read_index_);
    std::copy_n(ring(), bytes.size() - tail, std::copy_n(ring() + read_index_, tail, bytes.data()));
    return advance(static_cast<uint32_t>(bytes.size()));
}

namespace {

fifo_stream& stream_of(bufstream* end) { return *static_cast<fifo_stream*>(end->owner); }
fifo& ring_of(bufstream* end) { return stream_of(end).ring; }

constexpr bufstream kWriter = {
    .available = [](bufstream* self) { return ring_of(self).writable(); },
    .request = [](bufstream* self, uint32_t count) { return ring_of(self).request(count); },
    .commit = [](bufstream* self, uint32_t count) { return ring_of(self).confirm(count); },
    .copy =
        [](bufstream* self, uint8_t* bytes, uint32_t count) {
            return ring_of(self).write({bytes, count});
        },
    .block_size = [](bufstream* self) { return ring_of(self).block_size(); },
    .auxinfo =
        [](bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
            bufstream& reader = stream_of(self).reader;
            // Asks the stream's own reader, so a function set there replaces the default answer of
            // 0.
            return reader.auxinfo(&reader, value, code, data, size);
        },
    // The fifo_stream owns both ends: these do nothing, so that a module that calls them does no harm.
    .reserved = [](bufstream*) { return 0u; },
    .release = [](bufstream*, uint32_t) {},
    .destroy = [](bufstream*) {},
    .is_writer = 1,
};

constexpr bufstream kReader = {
    .available = [](bufstream* self) { return ring_of(self).readable(); },
    .request = [](bufstream* self, uint32_t count) { return ring_of(self).peek(count); },
    .commit = [](bufstream* self, uint32_t count) { return ring_of(self).advance(count); },
    .copy =
        [](bufstream* self, uint8_t* bytes, uint32_t count) {
            return ring_of(self).read({bytes, count});
        },
    .block_size = kWriter.block_size,
    .auxinfo = [](bufstream*, uint32_t, uint32_t, void*, uint32_t) { return 0u; },
    .reserved = kWriter.reserved,
    .release = kWriter.release,
    .destroy = kWriter.destroy,
};

}  // namespace

std::unique_ptr<fifo_stream> fifo_stream_create(uint32_t capacity, uint32_t reserve) {
    if (capacity < reserve) return nullptr;
    // A wrapped block of `reserve` bytes has at least one of them in the ring, so at most reserve
    // - 1 precede it.
    const uint32_t block_size = reserve > 0 ? reserve - 1 : 0;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[size_t{capacity} + block_size]);
    if (!storage) return nullptr;
    std::unique_ptr<fifo_stream> stream(
        new (std::nothrow) fifo_stream{kWriter, kReader, fifo(std::move(storage), capacity, block_size)});
    // Both ends point back at this object, so it must stay at its address.
    if (stream) stream->writer.owner = stream->reader.owner = stream.get();
    return stream;
}

void drain_fifo(fifo_stream& stream, uint32_t item_size) {
    // Of 10 readable bytes with items of 4, 8 go and 2 stay; the check keeps a size of 0 from
    // dividing.
    if (item_size > 0) stream.ring.advance(stream.ring.readable() / item_size * item_size);
}

}  // namespace trovix
