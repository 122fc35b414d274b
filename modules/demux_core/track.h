// What is known of a file's streams once its packets have been scanned.
#pragma once

#include <trovix/module/demuxer.h>

#include <cstdint>
#include <vector>

#include "platform/host/ticks.h"

namespace trovix::demux {

using Bytes = std::vector<uint8_t>;

enum class FileFormat { mp4, mxf, avi, matroska, asf };
enum class TrackKind { video, audio, subtitle, data };

/// One packet of a track.
struct Sample {
    int64_t file_position = 0;
    int64_t stream_position = 0;  ///< The bytes that are delivered before it.
    int64_t stamp = 0;            ///< The backend's own time stamp, by which it seeks.
    int64_t time = 0;             ///< Presentation time in ticks.
    int64_t duration = 0;
    /// Video: the shown samples before it in reading order. Audio: the number of its first audio sample.
    int64_t units_before = 0;
    int32_t size = 0;
    /// Audio whose frames state their own length: the samples that the packet decodes to, else 0.
    int32_t coded_length = 0;
    uint32_t configuration = 0;  ///< Index into the track's configurations.
    bool key = false;
    bool shown = true;  ///< Otherwise it is only needed to decode others.
    /// Of a track with packed B-VOPs (packed_vops.h): where the sample's second VOP begins, which it does not
    /// deliver, and whether it is a placeholder, which delivers the second VOP of the sample before it.
    uint32_t packed_split = 0;
    bool takes_packed_tail = false;
};

/// An entry of the backend's own index.
struct SeekPoint {
    int64_t position = 0;
    int64_t stamp = 0;
};

/// How a sample becomes a piece of an elementary stream.
struct Framing {
    Bytes sample_prefix;  ///< Goes before every sample that has no start code of its own.
    Bytes key_headers;    ///< Go before every key frame that has no sequence-level headers of its own.
    uint8_t nal_length_size = 0;  ///< AVC and HEVC with lengths in place of start codes.
    Bytes adts_template;  ///< Raw AAC: a header without the frame length, and a program configuration.
};

struct Track {
    int backend_index = 0;
    uint32_t id = 0;
    TrackKind kind = TrackKind::data;
    uint32_t stream_type = STREAM_UNKNOWN;
    video_details video{};
    audio_details audio{};
    subtitle_details subtitle{};
    private_details data{};
    Bytes descriptor;  ///< The codec's configuration as the container holds it.
    Bytes extra_data;  ///< The same as the decoder modules take it.
    std::vector<Framing> configurations;

    std::vector<Sample> samples;          ///< In reading order; never empty.
    std::vector<uint32_t> display_order;  ///< The shown samples by time; never empty.
    std::vector<SeekPoint> seek_points;   ///< Matroska: one for each cluster with a key frame.
    demux_stream_extent extent{};
    double frame_period = 0;  ///< Video: nominal, in ticks.
    /// Each sample is the value of the KLV packet at its position, read from there; its `size` may then be
    /// an estimate.
    bool klv_samples = false;
    bool packed_vops = false;  ///< MPEG-4 Part 2 whose B-VOPs are packed, delivered unpacked.

    const Sample& shown(size_t frame) const { return samples[display_order[frame]]; }
    int64_t duration() const { return extent.end_time - extent.start_time; }
    /// The format record, which points into this track.
    stream_format format();
};

}  // namespace trovix::demux
