/*
 * Turns the chunks that a demuxer's parser or the host hands out into one run of bytes and bits.
 * Reads take from the current chunk; when it is used up, enter_next_chunk takes the oldest chunk
 * fetched ahead, or else fetches a new one. Only peek, and through it show_bits and the start-code
 * search, looks ahead; the chunks it fetches wait in a list, and each is copied out of the
 * source's memory before the next fetch. Calls that reach the parser hold the demuxer's lock
 * through a DemuxerCall.
 */
#include "instance/reader/stream_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "instance/context/context.h"

namespace trovix {
namespace {

/// A source that gives nothing but empty chunks is taken for a broken one after so many in a row.
constexpr int kMostEmptyChunks = 1 << 16;
constexpr int64_t kNoStopPosition = 0;

const Host& host_of_reader(const mpegInInfo* info) { return info->context->host; }

}  // namespace

// Closing first drops whatever an earlier opening left, on_seek and the stop position included, so
// those have to be set after opening. External frames need neither info stream nor parser. No data
// is loaded here; the first seek or read does that. After a failure the reader is closed again.
Status stream_reader::open_stream_reader(mpegInInfo& info, const StreamAddress& stream,
                                         std::shared_ptr<Demuxer> demuxer) {
    close_stream_reader();
    info_ = &info;
    link.stream = stream;
    if (info.external_frames) return kOk;
    info_stream_ = null_stream_create();
    if (!info_stream_) {
        host_of_reader(info_).fail("Unable to create a demuxer info bufstream object");
        close_stream_reader();
        return kFailed;
    }
    link.info_stream = info_stream_.get();
    if (create_demux_parser(demuxer ? std::move(demuxer) : info.context->demuxer) != kOk) {
        close_stream_reader();
        return kFailed;
    }
    return kOk;
}

// The reader joins before its parser exists. When a later step fails, it is the
// close_stream_reader call in open_stream_reader that makes it leave, and that frees the parser if
// there is one.
Status stream_reader::create_demux_parser(std::shared_ptr<Demuxer> demuxer) {
    demuxer_ = std::move(demuxer);
    if (!demuxer_) return kFailed;
    const DemuxerCall call(*demuxer_, host_of_reader(info_));
    demuxer_->join(host_of_reader(info_));
    link.parser = demuxer_->new_parser(link);
    if (!link.parser) return host_of_reader(info_).fail("Unable to create a parser object");
    return demuxer_->add_stream(link) ? kOk : kFailed;
}

// The order matters: the parser is freed while its link and info stream still exist, the reader
// leaves after that, and the demuxer goes only then, as this may be its last owner. `info_` is
// cleared late because the host is reached through it. Closing twice does no harm, since each step
// checks what is there.
void stream_reader::close_stream_reader() {
    if (demuxer_ && link.parser) {
        const DemuxerCall call(*demuxer_, host_of_reader(info_));
        demuxer_->free_parser(link);
    }
    if (demuxer_ && info_) demuxer_->leave(host_of_reader(info_));
    link = ParserLink{};
    info_stream_.reset();
    demuxer_.reset();
    forget_data();
    external_frame_.reset();
    next_external_frame_ = 0;
    stop_position_ = 0;
    seek_answer = SeekAnswer{};
    on_seek = nullptr;
    info_ = nullptr;
    error = false;
    end_of_stream = false;
}

void stream_reader::sleep_parser() {
    if (demuxer_ && link.parser) {
        const DemuxerCall call(*demuxer_, host_of_reader(info_));
        demuxer_->sleep_parser(link);
    }
}

bool stream_reader::wake_parser() {
    if (!demuxer_ || !link.parser) return true;
    const DemuxerCall call(*demuxer_, host_of_reader(info_));
    return demuxer_->wake_parser(link);
}

Status stream_reader::reopen_demux_parser(const StreamAddress& stream) {
    if (!demuxer_ || !link.parser) return kFailed;
    const DemuxerCall call(*demuxer_, host_of_reader(info_));
    if (!demuxer_->remove_stream(link)) return kFailed;
    link.stream = stream;
    if (!demuxer_->add_stream(link)) return kFailed;
    // The chunks at hand, those fetched ahead too, hold bytes of the old stream.
    forget_data();
    return kOk;
}

// Drops the data but not the flags, the stop limits or the chunk serial. As the serial runs on, a
// chunk entered after a seek never has the number of one entered before it. Until then
// byte_position() gives -1, from the fresh chunk's own position.
void stream_reader::forget_data() {
    chunk_ = Chunk{};
    ahead_.clear();
    joined_.clear();
    start_packet_ = demux_packet{};
    bit_offset_ = 0;
    time_ = kNoTime;
    drained_ = false;
}

// The stop position and stop clock outlast a seek; only the record of having stopped at the clock
// is cleared. The demuxer's lock covers the seek alone, and the fetch of the first chunk takes it
// anew.
bool stream_reader::seek(const SeekRequest& request, bool full_reset) {
    forget_data();
    clock_stop_ = -1;
    error = false;
    end_of_stream = false;
    seek_answer = SeekAnswer{};
    // Called before the source moves, so the listener is told even of a seek that then fails.
    if (on_seek) on_seek(full_reset);
    if (!info_) {
        error = true;
        return false;
    }
    if (info_->external_frames) {
        next_external_frame_ = std::max<int64_t>(request.position, 0);
    } else {
        if (!demuxer_ || !link.parser) {
            error = true;
            return false;
        }
        const DemuxerCall call(*demuxer_, host_of_reader(info_));
        switch (demuxer_->seek(link, request, seek_answer)) {
            case DEMUX_SEEK_OK: break;
            case DEMUX_SEEK_PAST_END: end_of_stream = true; return false;
            default: error = true; return false;
        }
    }
    // No chunk and no error means that the source had nothing left at the new position.
    if (!enter_next_chunk() && !error) end_of_stream = true;
    return good();
}

void stream_reader::set_stop_position(int64_t position) { stop_position_ = std::max<int64_t>(position, 0); }

void stream_reader::set_stop_clock(int64_t time) {
    time = time < 0 ? kNoTime : time;
    // Only a reader that stopped at the old clock is set going again. If it stopped with clock
    // 900, setting 900 once more changes nothing, while 1800 lets it read on; an end of any other
    // kind stays.
    if (time != stop_clock_ && clock_stop_ >= 0) {
        // The demuxer left the pack at which it stopped unread, and goes on from there.
        drained_ = false;
        end_of_stream = false;
        clock_stop_ = -1;
    }
    stop_clock_ = time;
}

// `error` stays set, and fetch gives nothing while it is, so only a plain end can be resumed.
void stream_reader::resume() {
    drained_ = false;
    end_of_stream = false;
}

// Chunks

bool stream_reader::fetch(Chunk& chunk) {
    // Once drained, the source is not asked again until a seek, a resume or a changed stop clock.
    // False means the end or a failure; callers tell them apart by `error`.
    if (drained_ || error || !info_) return false;
    return info_->external_frames ? fetch_external_frame(chunk) : fetch_packet(chunk);
}

bool stream_reader::query_packet(demux_packet& packet) {
    bufstream& stream = *link.info_stream;
    if (stream.auxinfo(&stream, 0, DEMUX_NEXT_PACKET, &packet, sizeof packet) == 0) return true;
    // An older module answers the first part of the record only.
    packet = demux_packet{};
    // The record was cleared first, so the fields beyond the short part keep their defaults
    // whatever the failed query left in them.
    return stream.auxinfo(&stream, 0, DEMUX_NEXT_PACKET_SHORT, &packet, DEMUX_SHORT_PACKET_BYTES) == 0;
}

bool stream_reader::fetch_packet(Chunk& chunk) {
    if (!link.info_stream) {
        error = true;
        return false;
    }
    bufstream& stream = *link.info_stream;
    std::optional<DemuxerCall> call;
    if (demuxer_) call.emplace(*demuxer_, host_of_reader(info_));
    // Both limits are told to the demuxer just before the query and lifted right after it, even
    // when the query failed. They thus hold for one packet only, and the setters need not call the
    // demuxer.
    int64_t stop = stop_position_;
    if (stop > kNoStopPosition) exchange_record(stream, DEMUX_NEXT_PACKET, stop);
    int64_t clock = stop_clock_;
    const bool clock_set = clock >= 0 && exchange_record(stream, DEMUX_STOP_CLOCK, clock) == 0;
    demux_packet packet{};
    const bool answered = query_packet(packet);
    if (stop > kNoStopPosition) {
        int64_t lifted = kNoStopPosition;
        exchange_record(stream, DEMUX_NEXT_PACKET, lifted);
    }
    if (clock_set) {
        int64_t lifted = kNoTime;
        exchange_record(stream, DEMUX_STOP_CLOCK, lifted);
    }
    clock_stop_ =
        answered && clock_set && packet.end_of_stream && packet.size == 0 ? packet.packet_position : -1;
    if (!answered) {
        error = true;
        return false;
    }
    sample_timing timing{};
    if (exchange_record(stream, DEMUX_SAMPLE_TIMING, timing) != 0) {
        // Without a timing record the current chunk's values are carried on, marked valid only if
        // this packet has a time of its own.
        timing = chunk_.timing;
        timing.valid = packet.time >= 0;
    }
    chunk.timing = timing;
    chunk.prores.reset();
    if (info_->prores_present) {
        prores_frame_info prores{};
        if (exchange_record(stream, DEMUX_PRORES_FRAME_INFO, prores) == 0) chunk.prores = prores;
    }
    // An end that still brings bytes is delivered as a chunk, and the next fetch asks again. This
    // test comes before the one for missing data, since a bare end need not have any.
    if (packet.end_of_stream && packet.size == 0) {
        drained_ = true;
        return false;
    }
    // A chunk of a negative size, or without its bytes, can only come from a broken source.
    if (!packet.data || packet.size < 0) {
        error = true;
        return false;
    }
    packet.header_size = std::min(packet.header_size, static_cast<uint8_t>(sizeof packet.header));
    if (packet.packet_position < 0) packet.packet_position = packet.byte_position;
    const container_kind_flags& kind = info_->context->source.kind;
    // For MP4, DMF and ASF the unit size is replaced by the packet's size at every start.
    // Elsewhere the demuxer's own figure stands, unless it is 0 at a frame start: a packet of 5000
    // bytes then gives 5000.
    const bool counts_units = !kind.is_mp4 && !kind.is_dmf && !kind.is_asf;
    if ((packet.flags & PACKET_START) && !counts_units) packet.unit_size = static_cast<uint32_t>(packet.size);
    if ((packet.flags & PACKET_FRAME_START) && packet.unit_size == 0) {
        packet.unit_size = static_cast<uint32_t>(packet.size);
    }
    bufstream* sink = info_->record_sink;
    // Records go out as packets are fetched, so after a look-ahead they are ahead of the reading
    // position.
    if (sink && info_->context->options.derived_reader) {
        sink->copy(sink, reinterpret_cast<uint8_t*>(&packet), sizeof packet);
    }
    chunk.packet = packet;
    chunk.kept.clear();
    // These bytes still lie in the demuxer's memory; Chunk::keep must copy them before another
    // fetch.
    chunk.unread = ByteSpan(packet.data, static_cast<size_t>(packet.size));
    return true;
}

bool stream_reader::fetch_external_frame(Chunk& chunk) {
    mpegInInfo& info = *info_;
    const Host& host = host_of_reader(info_);
    const int64_t frame = next_external_frame_;
    // The host said how many frames it has; while the frames are being counted `frame_count` is not known.
    const int64_t count = info.context->source.external_frame_count > 0
                              ? info.context->source.external_frame_count
                              : int64_t{info.frame_count};
    // With no count known yet, frames are asked for until the host's functions refuse one, and
    // that is an error, not an end.
    if (count >= 1 && frame >= count) {
        drained_ = true;
        return false;
    }
    if (!info.extFrameGetFrameInfo || !info.extFrameRead) {
        error = true;
        host.fail("extFrameRead failed for frame %d", static_cast<int>(frame));
        return false;
    }
    const int32_t answer = info.extFrameGetFrameInfo(info.user_handle, frame, &chunk.frame_info);
    if (answer != 0) {
        error = true;
        host.fail("extFrameGetFrameInfo returned %d for frame %d", answer, static_cast<int>(frame));
        return false;
    }
    int32_t size = 0;
    const uint8_t* data = info.extFrameRead(info.user_handle, frame, &size);
    if (!data || size < 1) {
        error = true;
        host.fail("extFrameRead failed for frame %d", static_cast<int>(frame));
        return false;
    }
    // The buffer holds the frame until the next one is read; one that cannot grow is gone, not stale.
    if (static_cast<size_t>(size) > external_frame_.size() &&
        !external_frame_.allocate(host, static_cast<size_t>(size))) {
        error = true;
        host.fail("Unable to allocate %d bytes for a extFrameIO buffer", size);
        return false;
    }
    std::memcpy(external_frame_.data(), data, static_cast<size_t>(size));
    // The frame number serves as packet position, as seek expects it, while byte positions start
    // from 0 in each frame.
    chunk.packet = demux_packet{.data = external_frame_.data(),
                                .size = size,
                                .flags = PACKET_START | PACKET_FRAME_START,
                                .packet_position = frame,
                                .byte_position = 0,
                                .time = kNoTime,
                                .unit_size = static_cast<uint32_t>(size)};
    chunk.timing = sample_timing{};
    chunk.kept.clear();
    chunk.unread = external_frame_.span().first(static_cast<size_t>(size));
    next_external_frame_ = frame + 1;
    return true;
}

// Copies only what is unread. Of a chunk of 2000 bytes with 1996 read, 4 are kept, and
// chunk_offset() still gives 1996 because it counts from the packet's size. A second call finds
// the span inside `kept` and copies nothing.
void stream_reader::Chunk::keep() {
    const bool is_kept = !kept.empty() && unread.data() >= kept.data() &&
                         unread.data() + unread.size() <= kept.data() + kept.size();
    if (is_kept) return;
    kept.assign(unread.begin(), unread.end());
    unread = ByteSpan(kept);
}

// Everything still unread is copied first, as the fetch may reuse the memory behind it; external
// frames all share one buffer. Running out of data here does not set `end_of_stream`, because the
// reading position has not got there yet.
bool stream_reader::look_ahead() {
    chunk_.keep();
    for (Chunk& chunk : ahead_) chunk.keep();
    // A chunk without bytes holds nothing to look at.
    for (int empty = 0; empty < kMostEmptyChunks; ++empty) {
        Chunk& next = ahead_.emplace_back();
        const bool fetched = fetch(next);
        if (fetched && !next.unread.empty()) return true;
        ahead_.pop_back();
        if (!fetched) return false;
    }
    error = true;
    return false;
}

bool stream_reader::enter_next_chunk() {
    for (int empty = 0; empty < kMostEmptyChunks; ++empty) {
        if (!ahead_.empty()) {
            // Moving the chunk hands over the buffer of `kept`, so `unread` still points into it.
            chunk_ = std::move(ahead_.front());
            ahead_.pop_front();
        } else {
            Chunk next;
            // Fetched into a local, so that the chunk read last stays current when there is no
            // other.
            if (!fetch(next)) return false;
            chunk_ = std::move(next);
        }
        ++chunk_serial_;
        bit_offset_ = 0;
        // Start record and time are taken on entering, not on fetching, so a look-ahead does not
        // disturb them. Empty chunks count as well: a time stamp on one is not lost.
        if (chunk_.packet.flags & PACKET_START) start_packet_ = chunk_.packet;
        if (chunk_.packet.time >= 0) time_ = chunk_.packet.time;
        if (!chunk_.unread.empty()) return true;
    }
    error = true;
    return false;
}

bool stream_reader::ensure_byte() { return !chunk_.unread.empty() || enter_next_chunk(); }

// Bytes

void stream_reader::pass(size_t count, const Sink& passed) {
    // A sink is never called with an empty piece.
    if (count == 0) return;
    if (passed) passed(chunk_.unread.first(count));
    chunk_.unread = chunk_.unread.subspan(count);
}

ByteSpan stream_reader::refill_stream_buffer() {
    align_bits();
    if (!ensure_byte()) {
        if (!error) end_of_stream = true;
        return {};
    }
    return chunk_.unread;
}

bool stream_reader::advance_video_pointer(size_t count) {
    align_bits();
    if (count > chunk_.unread.size()) return false;
    chunk_.unread = chunk_.unread.subspan(count);
    return true;
}

// Joins bytes only when no single chunk can serve. With 2 bytes left and 4 asked for, 2 are copied
// from here and 2 from the next chunk into `joined_`, which the next joining peek overwrites.
// Growing the list leaves `next` valid, as list iterators survive insertion.
ByteSpan stream_reader::peek(size_t count) {
    if (count <= chunk_.unread.size()) return chunk_.unread.first(count);
    if (chunk_.unread.empty() && !ahead_.empty() && count <= ahead_.front().unread.size()) {
        return ahead_.front().unread.first(count);
    }
    joined_.assign(chunk_.unread.begin(), chunk_.unread.end());
    for (auto next = ahead_.begin(); joined_.size() < count; ++next) {
        if (next == ahead_.end()) {
            if (!look_ahead()) break;
            next = std::prev(ahead_.end());
        }
        const ByteSpan bytes = next->unread.first(std::min(count - joined_.size(), next->unread.size()));
        joined_.insert(joined_.end(), bytes.begin(), bytes.end());
    }
    return ByteSpan(joined_).first(std::min(count, joined_.size()));
}

// Reading exactly to the end sets no flag. With 10 bytes left, asking for 10 leaves the reader
// good; asking for 12 answers 10 and sets `end_of_stream`.
size_t stream_reader::read_bytes(std::span<uint8_t> destination) {
    align_bits();
    size_t done = 0;
    while (done < destination.size()) {
        if (!ensure_byte()) {
            if (!error) end_of_stream = true;
            break;
        }
        const size_t count = std::min(destination.size() - done, chunk_.unread.size());
        std::memcpy(destination.data() + done, chunk_.unread.data(), count);
        chunk_.unread = chunk_.unread.subspan(count);
        done += count;
    }
    return done;
}

size_t stream_reader::skip_bytes(size_t count) {
    align_bits();
    size_t done = 0;
    while (done < count) {
        if (!ensure_byte()) {
            if (!error) end_of_stream = true;
            break;
        }
        const size_t step = std::min(count - done, chunk_.unread.size());
        chunk_.unread = chunk_.unread.subspan(step);
        done += step;
    }
    return done;
}

// Each chunk is searched in two steps: first the words that lie wholly inside it, then its last
// bytes, one at a time, with peek joining them to the next chunk. The sink gets every byte passed
// over, but none of the code found.
uint32_t stream_reader::next_start_code(uint32_t mask, uint32_t value, const Sink& passed) {
    align_bits();
    const auto give_up = [this] {
        end_of_stream = true;
        return 0u;
    };
    for (;;) {
        if (!ensure_byte()) return error ? 0u : give_up();
        const ByteSpan bytes = chunk_.unread;
        const int64_t first = byte_position();
        // Positions at which a whole word lies within this chunk, and not beyond the stop position.
        size_t end = bytes.size() >= 4 ? bytes.size() - 3 : 0;
        // A code that starts at the stop position itself still counts. With the stop at 100 and
        // the chunk's next byte at 98, `end` is at most 3, for positions 98, 99 and 100.
        if (stop_position_ > 0)
            end = static_cast<size_t>(std::clamp<int64_t>(stop_position_ - first + 1, 0, end));
        // A code that begins with two zero bytes, as every start code does, can only stand at a zero byte,
        // which memchr finds far faster than words built byte by byte.
        const bool zero_prefix = (mask & 0xFFFF0000) == 0xFFFF0000 && (value & 0xFFFF0000) == 0;
        for (size_t at = 0; at < end; ++at) {
            if (zero_prefix) {
                const auto* zero = static_cast<const uint8_t*>(std::memchr(bytes.data() + at, 0, end - at));
                // No zero byte before `end` means that no code can start there.
                if (!zero) break;
                at = static_cast<size_t>(zero - bytes.data());
            }
            const uint32_t word = big_endian<4>(bytes, at);
            if ((word & mask) == value) {
                pass(at, passed);
                return word;
            }
        }
        // Of 10 bytes, 7 positions were searched, so 3 bytes stay for the second step.
        pass(end, passed);
        // The last words of the chunk reach into the next one.
        while (!chunk_.unread.empty()) {
            if (stop_position_ > 0 && byte_position() > stop_position_) return give_up();
            const ByteSpan word_bytes = peek(4);
            if (word_bytes.size() == 4) {
                const uint32_t word = big_endian<4>(word_bytes);
                if ((word & mask) == value) return word;
                pass(1, passed);
                continue;
            }
            if (error) return 0;
            // Too few bytes are left to hold a word.
            do pass(chunk_.unread.size(), passed);
            while (ensure_byte());
            return error ? 0u : give_up();
        }
    }
}

// Bits

uint32_t stream_reader::show_bits(unsigned count) {
    // A count of 0 would shift by 64 bits below, which C++ leaves undefined.
    if (count == 0) return 0;
    count = std::min(count, 32u);
    // The worst case is 7 bits already read and 32 wanted: 39 bits, hence 5 bytes. At offset 3,
    // asking for 5 bits of 0xB5 (10110101) gives 10101, or 21. Bytes past the end count as zero.
    const ByteSpan bytes = peek((bit_offset_ + count + 7) / 8);
    uint64_t value = 0;
    for (size_t i = 0; i < 5; ++i) value = value << 8 | (i < bytes.size() ? bytes[i] : 0);
    // 40 bits, the first `bit_offset_` of them already read.
    return static_cast<uint32_t>((value << (24 + bit_offset_)) >> (64 - count));
}

uint32_t stream_reader::get_bits(unsigned count) {
    const uint32_t value = show_bits(count);
    skip_bits(count);
    return value;
}

// Counts from the start of the partly read byte. At offset 6, skipping 5 bits makes 11: one whole
// byte is passed and the offset becomes 3.
void stream_reader::skip_bits(size_t count) {
    if (count == 0) return;
    const size_t total = bit_offset_ + count;
    size_t whole = total / 8;
    const auto rest = static_cast<unsigned>(total % 8);
    bit_offset_ = 0;
    while (whole > 0) {
        if (!ensure_byte()) {
            if (!error) end_of_stream = true;
            return;
        }
        const size_t step = std::min(whole, chunk_.unread.size());
        chunk_.unread = chunk_.unread.subspan(step);
        whole -= step;
    }
    if (rest == 0) return;
    if (!ensure_byte()) {
        if (!error) end_of_stream = true;
        return;
    }
    // Set last, because entering a chunk clears it, and only when a byte is there. A nonzero
    // offset thus always has its byte in `chunk_.unread`.
    bit_offset_ = rest;
}

// Drops the partly read byte, which is sure to be in the chunk whenever the offset is not 0. An
// aligned reader does not move.
void stream_reader::align_bits() {
    if (bit_offset_ == 0) return;
    bit_offset_ = 0;
    chunk_.unread = chunk_.unread.subspan(1);
}

}  // namespace trovix
