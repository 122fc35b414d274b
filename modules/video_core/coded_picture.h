// A coded picture of H.264 or HEVC as the splitters cut it from the byte stream, with what its headers say
// about its place among the pictures that are shown.
#pragma once

#include <trovix/module/video_decoder.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trovix::vdec {

using Bytes = std::vector<uint8_t>;

/// Where a picture is shown. The order count starts anew at each IDR picture (and where the standards say
/// it does as if at one), and every picture before such a point is shown before it.
struct DisplayKey {
    int64_t period = 0;         ///< Counts the points where the order count starts anew.
    int64_t order_count = 0;    ///< PicOrderCnt of the picture.
    uint64_t decode_index = 0;  ///< Orders two pictures of one count as they were coded.

    auto operator<=>(const DisplayKey&) const = default;
};

/// What the sequence-level headers in force say.
struct StreamFormat {
    video_sequence_record sequence{};
    video_format_record format{};
};

struct PictureFacts {
    DisplayKey key;
    video_picture_record record{};
    /// The picture can be decoded from what came since the restart: a restart point, or a picture after one
    /// that refers to nothing before it.
    bool decodable = false;
    bool shown = true;          ///< HEVC's pic_output_flag.
    bool second_field = false;  ///< The second field of the pair whose first field came just before.
    bool idr = false;
    bool referenced = true;      ///< Later pictures may refer to it (H.264's nal_ref_idc is not 0).
    uint32_t header_status = 0;  ///< VIDEO_STATUS_NEW_SEQUENCE.
    std::shared_ptr<const StreamFormat> format;
};

struct CodedPicture {
    Bytes bytes;          ///< The access unit, from its first NAL unit on.
    uint64_t offset = 0;  ///< Of its first byte, in the bytes pushed since the restart.
    bool has_parameter_sets = false;
    PictureFacts facts;
    Bytes messages;  ///< The SEI NAL units of the access unit, with their start codes.
};

/// Cuts a byte stream into coded pictures, in the order in which they were coded.
class PictureSplitter {
public:
    virtual ~PictureSplitter() = default;

    virtual void push(std::span<const uint8_t> bytes) = 0;
    /// The bytes so far end with a whole NAL unit, as sequence-level headers given alone do.
    virtual void end_unit() = 0;
    /// The input has ended: what is held becomes the last picture.
    virtual void finish() = 0;
    virtual std::optional<CodedPicture> next() = 0;
    /// Forgets the input and where it stood; keeps the parameter sets.
    virtual void restart() = 0;
    /// Every parameter set in force, each with its start code, in the order in which they must be sent.
    virtual Bytes parameter_sets() const = 0;
    virtual bool has_sequence() const = 0;
};

}  // namespace trovix::vdec
