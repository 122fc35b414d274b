// A coded picture as the decoders cut it from their input, with what its headers say.
#pragma once

#include <trovix/module/video_decoder.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace trovix::vdec {

using Bytes = std::vector<uint8_t>;

/// The sequence-level headers in force, in the records of the contract.
struct SequenceHeaders {
    video_sequence_record sequence{};
    mpeg_sequence_extension_record extension{};
    mpeg_display_extension_record display{};
    video_format_record format{};  ///< What VIDEO_GET_FORMAT answers; all 0 when the codec gives none.
    /// From the sequence header up to the first header of a lower level: what a restart begins with when
    /// the stream that follows does not.
    Bytes bytes;
};

/// One coded frame: a frame picture or a pair of field pictures, with the headers that come before it.
struct CodedUnit {
    Bytes bytes;
    bool has_picture = false;  ///< Else the unit holds only headers.
    /// Where the first picture header begins, counted in the bytes that the splitter took since its reset:
    /// the time sent before those bytes is the picture's.
    uint64_t picture_offset = 0;
    video_picture_record picture{};
    /// A `video_picture_type` for codecs whose record counts the types otherwise; 0 takes the record's
    /// picture_coding_type.
    uint32_t picture_kind = 0;
    /// The AVCodecID of the backend that decodes this unit when it is not the profile's; 0 for the profile's.
    int backend_codec = 0;
    /// The container's FourCC that the backend needs to know the unit's profile by, 0 when it needs none.
    uint32_t backend_tag = 0;
    std::unique_ptr<SequenceHeaders> sequence;  ///< When the unit begins with sequence-level headers.
    std::optional<video_gop_record> gop;
    Bytes user_data;  ///< Every user_data() of the unit, each with its start code.
};

/// Cuts a codec's byte stream, which may arrive in pieces of any size, into coded units.
class UnitSplitter {
public:
    virtual ~UnitSplitter() = default;

    virtual void push(std::span<const uint8_t> bytes) = 0;
    /// The input has ended: what is held becomes the last unit.
    virtual void finish() = 0;
    /// The next complete unit, in the order of the stream.
    virtual std::optional<CodedUnit> next() = 0;
    virtual bool has_unit() const = 0;
    /// Forgets all input.
    virtual void reset() = 0;
    /// The information codes of one codec, which the decoder does not serve itself; DECODER_INIT_FRAME_PARSER
    /// comes here first.
    virtual uint32_t command(uint32_t /*value*/, uint32_t /*code*/, const void* /*data*/, uint32_t /*size*/) {
        return BUFSTREAM_NOT_SERVED;
    }
};

using SplitterFactory = std::unique_ptr<UnitSplitter> (*)();

}  // namespace trovix::vdec
