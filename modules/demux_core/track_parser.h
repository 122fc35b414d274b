// One reader's position in a track, and the packet source that it installs in the reader's bufstream.
#pragma once

#include "modules/demux_core/sample_source.h"
#include "modules/demux_core/timeline.h"

namespace trovix::demux {

class TrackParser {
public:
    /// Without `elementary` the samples are delivered as the container holds them.
    TrackParser(FileOrigin origin, bool elementary) : origin_(std::move(origin)), elementary_(elementary) {}
    TrackParser(const TrackParser&) = delete;
    TrackParser& operator=(const TrackParser&) = delete;

    /// Takes over the `auxinfo` of `output`, which may be null. A parser reads one track at a time.
    bool attach(const Track& track, bufstream* output);
    /// For the modules that choose the form of the samples by stream rather than by parser.
    void set_elementary(bool elementary) { elementary_ = elementary; }
    void detach();
    /// Null until a track is attached.
    const Track* track() const { return track_; }

    /// The next packet is the sample with that index in reading order.
    void move_to(size_t sample) { next_ = sample; }
    /// Moves to the start of a location, or to the end of the track for none.
    demux_seek_result move_to(const std::optional<Location>& location);
    /// Hands the next packet to the output's `copy`.
    demux_seek_result push();

    /// Closes the file and drops the last packet; the next read opens it again.
    void close_file();
    bool open_file();
    void set_split_handle(void* handle);

private:
    uint32_t answer(uint32_t code, std::span<uint8_t> data);
    bool next_packet(demux_packet& packet);
    /// The bytes that sample `index` delivers, valid until the next read.
    std::optional<ByteSpan> read_sample(size_t index);
    int64_t seek_position_of(size_t sample) const;
    bool locate(demux_frame_location& location) const;

    FileOrigin origin_;
    bool elementary_;
    const Track* track_ = nullptr;
    bufstream* output_ = nullptr;
    std::unique_ptr<SampleSource> source_;
    Bytes framed_;
    Bytes unpacked_;
    size_t next_ = 0;
    int64_t stop_position_ = 0;
    sample_timing timing_{};
};

}  // namespace trovix::demux
