// What the subpicture reader has already passed: the chunks of the stream by position, with their times, and
// which of them it saw follow one another.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace trovix {

/// Tells apart the ends of data that the reader has met: the end of the video's bytes and the length of the
/// file when the reader met it. A file that grows has another end, and what was last at the old end may be
/// followed by more.
struct SeenEnd {
    int64_t video_end = 0;
    int64_t file_length = 0;
    bool operator==(const SeenEnd&) const = default;
};

/**
 * A bounded record of the subpicture chunks that the reader entered, so that a seek finds the unit shown at
 * its time without reading again what an earlier seek or the reading in order passed over.
 *
 * A chunk is known to follow another only when the reader went from the one straight to the other, and to be
 * the last when the reader met the end of the data after it. The record answers only from such chains, so
 * what it answers is what a search would find. It holds at most `kMostChunks` chunks (24 bytes each); one
 * more makes it start over. It belongs to one open of one stream: whoever reopens the stream clears it.
 */
class SeenSubpictureChunks {
public:
    static constexpr size_t kMostChunks = 4096;

    void clear() {
        count_ = 0;
        last_ = kUnknown;
        quiet_.reset();
    }
    /// The reader entered the chunk at `position`, with `time` (negative: none), straight from the chunk at
    /// `left` (negative: from a seek).
    void note_entered(int64_t position, int64_t time, int64_t left);
    /// The reader met the end of the data `end` right after the chunk at `position`.
    void note_last(int64_t position, const SeenEnd& end);
    /// The position of the chunk with a time that is shown at `time`: the last with a time at or before
    /// `time` before one with a later time or the end of the data. Nothing when the record cannot tell, or
    /// when more than one chunk would do, as in a stream whose times go back.
    std::optional<int64_t> shown_at(int64_t time, const SeenEnd& end) const;
    /// Whether the record knows that no chunk follows the one at `position` before the end `end`.
    bool known_last(int64_t position, const SeenEnd& end) const;

    /// How far the reader went on from a chunk without meeting another: up to the pack at `resume`, whose
    /// system clock reference lies past `clock`. No chunk that begins there or later has a time at or before
    /// `clock`, since a unit has arrived whole by its presentation time (ISO/IEC 13818-1 2.5.2).
    struct Quiet {
        int64_t position = 0;
        int64_t time = 0;  ///< The chunk's own, negative for none.
        int64_t clock = 0;
        int64_t resume = 0;
    };
    /// The reader went on from the chunk at `position` up to `resume` without meeting another chunk, and
    /// stopped there at a pack whose clock lies past `clock`. Only the latest such walk is kept.
    void note_quiet(int64_t position, int64_t clock, int64_t resume);
    const std::optional<Quiet>& quiet() const { return quiet_; }

private:
    static constexpr int64_t kUnknown = -1;
    struct Chunk {
        int64_t position = 0;
        int64_t time = 0;
        int64_t next = kUnknown;  ///< The position of the chunk that follows, once the reader went there.
    };

    /// The index of the chunk at `position`, or where it would stand.
    size_t index_of(int64_t position) const;
    Chunk* find(int64_t position);
    const Chunk* find(int64_t position) const;
    /// The chunk at `position`, added when it is new; null only when the record has just started over and
    /// cannot take it either.
    Chunk* at(int64_t position, int64_t time);

    std::array<Chunk, kMostChunks> chunks_{};  ///< By position.
    size_t count_ = 0;
    /// The chunk after which the reader met the end, and that end; `last_` is negative for none.
    int64_t last_ = kUnknown;
    SeenEnd last_end_{};
    std::optional<Quiet> quiet_;
};

}  // namespace trovix
