// ffmpeg's `-c copy` packets of a video stream in the form that the container family hands coded samples of
// MP4, MOV, AVI, Matroska and ASF files out in (container.h): an elementary stream that can be decoded from
// any key frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {

/// One packet as the container holds it.
struct CopiedPacket {
    Bytes bytes;
    bool key = false;
    bool discard = false;  ///< The container says it lies before the stream's start (an edit list's).
};

/// The packets of stream `stream` ("v:0") of `path`, as ffprobe reads them.
std::vector<CopiedPacket> copied_packets(const std::string& path, const std::string& stream);
/// The stream's configuration (its extra data), as ffprobe reads it.
Bytes configuration_of(const std::string& path, const std::string& stream);

/// The rules of one codec, by ffmpeg's codec name ("h264", "hevc", "mpeg2video", "mpeg4", "vc1", ...).
class ElementaryForm {
public:
    ElementaryForm(const std::string& codec_name, std::span<const uint8_t> configuration);
    /// `packet` as it is handed out.
    Bytes of(const CopiedPacket& packet) const;

private:
    enum class Codec { other, avc, hevc, mpeg12, mpeg4, vc1 };
    enum class Unit { other, delimiter, sequence_header, picture };
    /// What a unit that begins with the byte `code` after its start code prefix is.
    static Unit unit_of(Codec codec, uint8_t code);

    Codec codec_ = Codec::other;
    size_t length_size_ = 0;  ///< AVC and HEVC with lengths in place of start codes.
    Bytes key_headers_;       ///< Put before a key frame that has no sequence header of its own.
    bool frame_start_code_ = false;
};

}  // namespace trovix::test
