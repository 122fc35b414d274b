// Access units: the frames and pictures of one stream, cut from its PES payloads.
#pragma once

#include <memory>
#include <vector>

#include "modules/mp2_demux/packets/pes_assembler.h"

namespace trovix::mp2 {

using Bytes = std::vector<uint8_t>;

/// What the headers of a unit say about it.
struct UnitFacts {
    bool key = false;            ///< Decoding can begin with it.
    bool starts_period = false;  ///< Its display order counts from 0: a group of pictures, an IDR picture.
    int64_t order = -1;          ///< Its place in display order within its period; -1 unknown.
    uint8_t picture_coding_type = 0;  ///< MPEG-1/2 video: I 1, P 2, B 3 (ISO/IEC 13818-2 6.3.9).
    bool single_field = false;        ///< A field whose partner has not come yet.
    bool bottom_field = false;
    uint32_t frame_number = 0;  ///< H.264 frame_num, by which fields pair.
    uint32_t samples = 0;       ///< Audio: per channel.
    uint32_t sample_rate = 0;
    int64_t duration = 0;  ///< Ticks, where the unit's own headers tell; 0 otherwise.
};

struct AccessUnit {
    Bytes bytes;
    Bytes header;  ///< PCM: the audio header, which `bytes` begins with; subpictures: the sub-stream id.
    uint32_t extra =
        0;  ///< DVD LPCM: bytes behind the header that complete the packet before's last samples.
    int64_t packet_position = 0;  ///< Of the PES packet (elementary streams: the unit itself).
    int64_t byte_position = 0;
    uint32_t payload_offset = 0;  ///< Where it begins in that packet's payload.
    int64_t pts = kNoTime;        ///< Ticks, as the file has it.
    int64_t dts = kNoTime;
    UnitFacts facts;
};

/// Cuts the payloads of one stream, in the order of the file, into its access units.
class UnitFramer {
public:
    virtual ~UnitFramer() = default;

    /// Appends the units that the chunk completes.
    virtual void add(const Packet& packet, std::vector<AccessUnit>& units) = 0;
    /// The end of what there is to read: appends the unit under assembly.
    virtual void finish(std::vector<AccessUnit>& units) = 0;
    /// Forgets what it has; the first `skip` payload bytes that follow belong to the unit before.
    virtual void reset(uint32_t skip) = 0;
    /// Video: frames a second as the stream's headers state it; 0 when they don't.
    virtual double frame_rate() const { return 0; }
};

std::unique_ptr<UnitFramer> make_unit_framer(const Stream& stream, bool is_elementary);

/// Where the bytes of a stream came from: the chunks that were added, by the stream offset of their first
/// payload byte.
class ChunkMarks {
public:
    explicit ChunkMarks(bool is_elementary) : is_elementary_(is_elementary) {}

    struct Place {
        int64_t packet_position = 0;
        int64_t byte_position = 0;
        uint32_t payload_offset = 0;
        int64_t pts = kNoTime;
        int64_t dts = kNoTime;
    };

    /// The chunk's payload from `skip` on begins at stream offset `offset`.
    void add(const Packet& packet, uint64_t offset, uint32_t skip);
    /// Of the byte at that stream offset. A unit's start takes the time stamps of its chunk if no unit
    /// started there before, as ISO/IEC 13818-1 2.4.3.7 has it.
    Place place(uint64_t offset, bool starts_unit);
    void forget_before(uint64_t offset);
    /// Whether a chunk's payload begins at that stream offset.
    bool begins_chunk(uint64_t offset) const;
    void clear() { marks_.clear(); }

private:
    struct Mark {
        uint64_t offset;
        int64_t packet_position;
        int64_t byte_position;
        uint64_t payload_base;  ///< The offset of the chunk in its PES packet's payload.
        uint64_t size;
        int64_t pts;
        int64_t dts;
        bool unit_started;
    };

    bool is_elementary_;
    std::vector<Mark> marks_;
};

/// Appends a chunk's payload to `buffer`, whose first byte lies at stream offset `start`, less the bytes of
/// `skip` still to be passed over, and marks where it came from.
void append_payload(const Packet& packet, uint64_t start, uint32_t& skip, Bytes& buffer, ChunkMarks& marks);
/// Drops the first `count` bytes of `buffer`, and the marks of the chunks that lie wholly before them.
void drop_front(size_t count, Bytes& buffer, uint64_t& start, ChunkMarks& marks);

}  // namespace trovix::mp2
