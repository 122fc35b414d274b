#pragma once

#include <trovix/importer_info.h>

#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "instance/reader/demuxer.h"
#include "platform/host/host_memory.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {

constexpr uint32_t kStartCodeMask = 0xFFFFFF00;
constexpr uint32_t kStartCodePrefix = 0x00000100;

/**
 * Reads one elementary stream, chunk by chunk from a demuxer's parser or frame by frame from the host.
 *
 * Bits and bytes are read from one position, and what the reader tells about times and positions belongs to
 * the byte at that position, however far it has looked ahead. No read fails by its result: past the end of
 * the data it gives zeros and sets `end_of_stream`, and a failing source sets `error`. Spans last until the
 * next call.
 */
class stream_reader {
public:
    /// Gets the bytes that a search passes over, piece by piece.
    using Sink = std::function<void(ByteSpan)>;

    bool error = false;
    bool end_of_stream = false;
    ParserLink link;
    SeekAnswer seek_answer;  ///< Of the last seek.
    /// Called by every seek, for whoever keeps state about what was read. Cleared by close.
    std::function<void(bool full_reset)> on_seek;

    stream_reader() = default;
    stream_reader(const stream_reader&) = delete;
    stream_reader& operator=(const stream_reader&) = delete;
    ~stream_reader() { close_stream_reader(); }

    /// Attaches to the instance's demuxer, or to the host's frames in external-frame mode; to `demuxer` in
    /// place of the instance's where one is given (a demuxer of the reader's own over the same file).
    Status open_stream_reader(mpegInInfo& info, const StreamAddress& stream,
                              std::shared_ptr<Demuxer> demuxer = nullptr);
    void close_stream_reader();
    bool is_open() const { return info_ != nullptr; }
    bool good() const { return !error && !end_of_stream; }
    /// Closes the source's file and keeps the position; wake_parser opens it again. Nothing for a reader that
    /// is not open, or one of external frames.
    void sleep_parser();
    bool wake_parser();
    /// Moves the parser to another stream of the file (MPEG demuxer only).
    Status reopen_demux_parser(const StreamAddress& stream);

    /// Clears the flags, positions the source (see SeekRequest; a frame number for external frames) and loads
    /// the first chunk. `full_reset` makes the header parsers forget their parameter sets too. Answers
    /// good().
    bool seek_stream_reader(int64_t position, bool full_reset = false) {
        return seek({position}, full_reset);
    }
    bool seek(const SeekRequest& request, bool full_reset = false);

    /// Searches and the demuxer give up beyond this byte position, as at the end of the data; 0 for no limit.
    void set_stop_position(int64_t position);
    int64_t stop_position() const { return stop_position_; }
    /// In a program stream, the demuxer also gives up at the first pack whose system clock reference lies
    /// past this time (once it has finished a unit begun before it); kNoTime for none. A demuxer that has no
    /// such clock reads on.
    /// A changed clock lets a reader that stopped at the old one read on.
    void set_stop_clock(int64_t time);
    int64_t stop_clock() const { return stop_clock_; }
    /// Where the demuxer last gave up at the stop clock: the pack from which reading goes on; -1 when the
    /// last end was not that one.
    int64_t clock_stop() const { return clock_stop_; }
    /// The source has reported its end; bytes may still be waiting here.
    bool drained() const { return drained_; }
    /// Asks the source again after its end, for a file that has grown.
    void resume();

    // Bytes. These first drop the rest of a partly read byte, but for peek, which starts with that byte.

    /// The unread bytes of the current chunk, or else of the next one. Empty, with a flag set, when there are
    /// none.
    ByteSpan refill_stream_buffer();
    /// The unread bytes of the current chunk, without loading another.
    ByteSpan unread() const { return chunk_.unread; }
    /// Passes `count` bytes of the current chunk; false, and unmoved, when it has fewer.
    bool advance_video_pointer(size_t count);
    /// The next `count` bytes in one piece, fewer at the end of the data. Consumes nothing and never sets
    /// `end_of_stream`. It copies only where they span chunks.
    ByteSpan peek(size_t count);
    /// These two answer how many bytes there were.
    size_t read_bytes(std::span<uint8_t> destination);
    size_t skip_bytes(size_t count);

    /// Moves to the next byte at which (32 bits & mask) == value and answers those bits, which stay unread.
    /// At the end of the data or the stop position it answers 0 and sets `end_of_stream`.
    uint32_t next_start_code(uint32_t mask = kStartCodeMask, uint32_t value = kStartCodePrefix,
                             const Sink& passed = {});

    // Bits, most significant first; 32 at most, but for skip_bits.

    uint32_t show_bits(unsigned count);
    uint32_t get_bits(unsigned count);
    uint32_t get_bit() { return get_bits(1); }
    void skip_bits(size_t count);
    void align_bits();
    bool is_byte_aligned() const { return bit_offset_ == 0; }

    // The chunk that the reader stands in. One that has been read to its end stays current until the next
    // read or refill_stream_buffer; after a start-code search it is the one that holds the code's first byte.

    const demux_packet& packet() const { return chunk_.packet; }
    const sample_timing& timing() const { return chunk_.timing; }
    const std::optional<prores_frame_info>& prores_info() const { return chunk_.prores; }
    const externalFrameInfo& external_frame_info() const { return chunk_.frame_info; }
    /// Bytes of the chunk that have been read.
    size_t chunk_offset() const { return static_cast<size_t>(chunk_.packet.size) - chunk_.unread.size(); }
    /// Changes with every chunk that is entered.
    uint64_t chunk_serial() const { return chunk_serial_; }
    /// The record of the last chunk entered that had PACKET_START: header bytes and unit size.
    const demux_packet& start_packet() const { return start_packet_; }
    /// The file position of the next byte; -1 before the first chunk.
    int64_t byte_position() const {
        return chunk_.packet.byte_position + static_cast<int64_t>(chunk_offset());
    }
    /// Where a seek finds this chunk again; the frame number for external frames.
    int64_t packet_position() const { return chunk_.packet.packet_position; }
    /// The time stamp of the last chunk entered that had one, until it is taken; else kNoTime.
    int64_t time() const { return time_; }
    int64_t take_time() { return std::exchange(time_, kNoTime); }

private:
    struct Chunk {
        demux_packet packet{.packet_position = -1, .byte_position = -1, .time = kNoTime};
        sample_timing timing{};
        std::optional<prores_frame_info> prores;
        externalFrameInfo frame_info{};
        ByteSpan unread;
        std::vector<uint8_t> kept;  ///< Holds `unread` once the source's own memory is no longer valid.

        /// Copies `unread` out of the source's memory, which the next fetch may reuse.
        void keep();
    };

    Status create_demux_parser(std::shared_ptr<Demuxer> demuxer);
    void forget_data();
    /// Makes the next chunk with bytes the current one.
    bool enter_next_chunk();
    /// True when the current chunk has a byte left, after entering the next one if need be.
    bool ensure_byte();
    /// Fetches one more chunk behind the current one and those fetched before.
    bool look_ahead();
    bool fetch(Chunk& chunk);
    bool fetch_packet(Chunk& chunk);
    bool query_packet(demux_packet& packet);
    bool fetch_external_frame(Chunk& chunk);
    void pass(size_t count, const Sink& passed);

    mpegInInfo* info_ = nullptr;
    std::shared_ptr<Demuxer> demuxer_;
    BufstreamPtr info_stream_;
    Chunk chunk_;
    std::list<Chunk> ahead_;
    std::vector<uint8_t> joined_;
    demux_packet start_packet_{};
    uint64_t chunk_serial_ = 0;
    unsigned bit_offset_ = 0;
    int64_t time_ = kNoTime;
    int64_t stop_position_ = 0;
    int64_t stop_clock_ = kNoTime;
    int64_t clock_stop_ = -1;
    bool drained_ = false;
    HostBuffer external_frame_;
    int64_t next_external_frame_ = 0;
};

}  // namespace trovix
