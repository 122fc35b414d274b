// The container family's description of a stream: its `stream_format`, details and extra data.
#pragma once

#include <trovix/stream_types.h>

#include <variant>

#include "modules/mp2_demux/index/unit_index.h"

namespace trovix::mp2 {

/// What DVD navigation adds to the description of a subpicture stream.
struct SubpictureSetting {
    bool is_625_lines = false;
    std::optional<std::array<uint8_t, 64>> palette;
};

/// Its pointers stay valid as long as the description lives, and it does not move.
class StreamDescription {
public:
    StreamDescription(const StreamUnits& units, const SubpictureSetting& subpictures);
    StreamDescription(const StreamDescription&) = delete;
    StreamDescription& operator=(const StreamDescription&) = delete;

    const stream_format& format() const { return format_; }

private:
    void describe_video(const StreamUnits& units);
    void describe_audio(const StreamUnits& units);
    void describe_subpictures(const SubpictureSetting& setting);

    std::variant<video_details, audio_details, subtitle_details, private_details> details_;
    Bytes extra_data_;
    stream_format format_{};
};

/// The stream type that the container family is told.
stream_type type_of_stream(const StreamUnits& units);

}  // namespace trovix::mp2
