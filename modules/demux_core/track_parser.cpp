/*
 * Delivers a track's samples one by one, either on request through the bufstream's callback or
 * pushed into its copy function. Both ways share one routine, which reads the sample at the
 * current position, frames it if elementary streams are wanted, fills the packet record and moves
 * on. A track must be attached before the parser is moved or read from. The file is opened at the
 * first read, and a packet's bytes last until the next read or until the file is closed.
 */
#include "modules/demux_core/track_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "modules/demux_core/elementary_stream.h"
#include "modules/demux_core/packed_vops.h"
#include "platform/host/status.h"

namespace trovix::demux {
namespace {

template <class Record>
uint32_t hand_over(const Record& record, std::span<uint8_t> data, size_t size = sizeof(Record)) {
    if (data.size() < size) return kFailed;
    std::memcpy(data.data(), &record, size);
    return kOk;
}

}  // namespace

bool TrackParser::attach(const Track& track, bufstream* output) {
    if (track_) return false;
    track_ = &track;
    output_ = output;
    if (!output) return true;
    // The bufstream keeps a bare pointer to the parser, which must stay alive while the callback
    // can be called.
    output->user = this;
    output->auxinfo = [](bufstream* self, uint32_t, uint32_t code, void* data, uint32_t size) {
        if (!data) return BUFSTREAM_NOT_SERVED;
        return without_exceptions<uint32_t>(kFailed, [&] {
            return static_cast<TrackParser*>(self->user)->answer(code, {static_cast<uint8_t*>(data), size});
        });
    };
    return true;
}

void TrackParser::detach() {
    close_file();
    track_ = nullptr;
    output_ = nullptr;
    next_ = 0;
}

demux_seek_result TrackParser::move_to(const std::optional<Location>& location) {
    // No location puts the position after the last sample, where the next read reports the end of
    // the stream.
    next_ = location ? location->start : track_->samples.size();
    return location ? DEMUX_SEEK_OK : DEMUX_SEEK_PAST_END;
}

demux_seek_result TrackParser::push() {
    demux_packet packet{};
    if (!output_ || !output_->copy || !next_packet(packet)) return DEMUX_SEEK_FAILED;
    if (packet.end_of_stream) return DEMUX_SEEK_PAST_END;
    const auto size = static_cast<uint32_t>(packet.size);
    return output_->copy(output_, const_cast<uint8_t*>(packet.data), size) == size ? DEMUX_SEEK_OK
                                                                                   : DEMUX_SEEK_FAILED;
}

void TrackParser::close_file() {
    source_.reset();
    framed_ = Bytes();
}

bool TrackParser::open_file() {
    if (track_ && !source_) source_ = open_sample_source(origin_, *track_);
    return source_ != nullptr;
}

void TrackParser::set_split_handle(void* handle) {
    auto* splitter = std::get_if<SplitterCallbackAccess>(&origin_.access);
    // The exchange stores the new handle and gives back the old one. Only a change closes the
    // file, so that the next read opens it through the new handle.
    if (splitter && std::exchange(splitter->handle, handle) != handle) close_file();
}

uint32_t TrackParser::answer(uint32_t code, std::span<uint8_t> data) {
    // Detaching leaves the callback installed, so a request can arrive without a track.
    if (!track_) return BUFSTREAM_NOT_SERVED;
    // One code has two meanings, told apart by the buffer's size: exactly the eight bytes of a
    // position set the stop, and other sizes ask for a packet. This must be tested before the
    // switch.
    if (code == DEMUX_NEXT_PACKET && data.size() == sizeof stop_position_) {
        std::memcpy(&stop_position_, data.data(), sizeof stop_position_);
        return kOk;
    }
    demux_packet packet{};
    demux_frame_location location{};
    switch (code) {
        case DEMUX_NEXT_PACKET: return next_packet(packet) ? hand_over(packet, data) : uint32_t{kFailed};
        case DEMUX_NEXT_PACKET_SHORT:
            return next_packet(packet) ? hand_over(packet, data, DEMUX_SHORT_PACKET_BYTES)
                                       : uint32_t{kFailed};
        case DEMUX_SAMPLE_TIMING: return hand_over(timing_, data);
        case DEMUX_STREAM_EXTENT: return hand_over(track_->extent, data);
        case DEMUX_LOCATE_FRAME:
            std::memcpy(&location, data.data(), std::min(data.size(), sizeof location));
            return locate(location) ? hand_over(location, data) : uint32_t{kFailed};
        default: return BUFSTREAM_NOT_SERVED;
    }
}

bool TrackParser::next_packet(demux_packet& packet) {
    const std::vector<Sample>& samples = track_->samples;
    // Audio that an edit list cuts out is left out; only that before the start is needed, to prime the
    // decoder.
    const auto cut_out = [&](const Sample& sample) { return !sample.shown && sample.units_before >= 0; };
    while (track_->kind == TrackKind::audio && next_ < samples.size() && cut_out(samples[next_])) ++next_;

    // The record starts out as the end of the stream, and the early exits below return it as it
    // is. Reaching the end is thus a success, and false means that a read failed.
    packet = {.packet_position = -1, .byte_position = -1, .time = kNoTime, .end_of_stream = 1};
    timing_ = {};
    if (next_ >= samples.size()) return true;
    const Sample& sample = samples[next_];
    const int64_t position =
        origin_.format == FileFormat::mxf ? sample.file_position : sample.stream_position;
    // A sample that begins exactly at the stop is still delivered, and 0 sets no limit. The
    // position stays put, so a later stop lets reading go on from here.
    if (stop_position_ > 0 && position > stop_position_) return true;

    std::optional<ByteSpan> bytes = open_file() ? read_sample(next_) : std::nullopt;
    // The position hasn't moved yet, so after a failed read the next request tries the same sample
    // again.
    if (!bytes) return false;
    if (elementary_) {
        const Framing& framing = track_->configurations[sample.configuration];
        bytes = frame_sample(track_->stream_type, framing, sample.key, *bytes, framed_);
    }
    packet = {.data = bytes->data(),
              .size = static_cast<int32_t>(std::min<size_t>(bytes->size(), INT32_MAX)),
              .flags = PACKET_START | PACKET_END | PACKET_FRAME_START |
                       (sample.key ? uint32_t{PACKET_KEY_FRAME} : 0),
              .packet_position = seek_position_of(next_),
              .byte_position = position,
              .time = sample.time == kNoTime ? 0 : sample.time,
              .unit_size = static_cast<uint32_t>(bytes->size()),
              .decode_only = !sample.shown};
    timing_ = {.start = sample.time, .end = sample.time + sample.duration, .valid = 1};
    ++next_;
    return true;
}

std::optional<ByteSpan> TrackParser::read_sample(size_t index) {
    const Sample& sample = track_->samples[index];
    if (sample.takes_packed_tail && index > 0) {
        const std::optional<ByteSpan> before = source_->read(index - 1);
        if (!before) return std::nullopt;
        // The tail comes from reading the sample before once more. If that one has 900 bytes and
        // splits at 600, it delivers the first 600 itself and this one the other 300. The minimum
        // guards against a read that is shorter than the split.
        return before->subspan(std::min<size_t>(track_->samples[index - 1].packed_split, before->size()));
    }
    std::optional<ByteSpan> bytes = source_->read(index);
    if (!bytes || !track_->packed_vops) return bytes;
    if (sample.packed_split != 0) bytes = bytes->first(std::min<size_t>(sample.packed_split, bytes->size()));
    // The result needs a buffer apart from `framed_`, which may be filled from these bytes next.
    return with_plain_user_data(*bytes, unpacked_);
}

/// In the unit by which the importer positions this kind of file.
int64_t TrackParser::seek_position_of(size_t sample) const {
    // MXF is positioned by file offset, MP4 by frame number and the others by time, where priming
    // audio before 0 counts as 0.
    if (origin_.format == FileFormat::mxf) return track_->samples[sample].file_position;
    if (origin_.format == FileFormat::mp4) return static_cast<int64_t>(frame_number_of(*track_, sample));
    return std::max<int64_t>(start_time_of(*track_, sample), 0);
}

bool TrackParser::locate(demux_frame_location& location) const {
    if (track_->kind != TrackKind::video) return false;
    const auto found =
        location.frame >= 0 ? locate_frame(*track_, location.frame) : locate_time(*track_, location.time);
    if (!found) return false;
    const auto frame = static_cast<int64_t>(found->frame);
    // Pictures are counted in display order, packets in reading order. If pictures of times 0, 3,
    // 1, 2 are stored in that order and the one of time 3 is wanted, 3 pictures but only 1 packet
    // come before it.
    location = {.frame = frame,
                .time = found->target_time,
                .key_time = found->start_time,
                .pictures_before = static_cast<int32_t>(frame - track_->samples[found->start].units_before),
                .packets_before = static_cast<int32_t>(found->target - found->start)};
    return true;
}

}  // namespace trovix::demux
