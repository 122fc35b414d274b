// Cuts MPEG-1 (ISO/IEC 11172-2) and MPEG-2 (ISO/IEC 13818-2) video into coded frames.
#pragma once

#include <deque>

#include "modules/video_core/coded_unit.h"
#include "parsers/mpeg2v/picture.h"

namespace trovix::vdec {

/// A unit begins at a sequence header, a GOP header or a picture header that is not the second field of
/// the frame before, and holds one frame picture or two field pictures of opposite parity.
class MpegVideoSplitter final : public UnitSplitter {
public:
    void push(std::span<const uint8_t> bytes) override;
    void finish() override;
    std::optional<CodedUnit> next() override;
    bool has_unit() const override { return !units_.empty(); }
    void reset() override;

    /// A unit that outgrows this is damaged: it is cut where it stands.
    static constexpr size_t kMaxUnitBytes = 16 << 20;

private:
    /// The unit being collected; positions are in `buffer_`.
    struct Building {
        CodedUnit unit;
        bool frame_complete = false;  ///< A frame picture, or both fields.
        bool in_second_field = false;
        uint8_t first_structure = SPL_VES::kFramePicture;
        SPL_VES::VESPictureCodingExtFields coding{};
        std::optional<size_t> pending_field;  ///< A picture header that may be the second field.
        std::optional<size_t> sequence_begin;
        std::optional<size_t> sequence_end;
    };

    void scan();
    /// The bytes of one header or slice, from its start code to the next.
    void handle_segment(size_t begin, size_t end);
    bool resolves_second_field(std::span<const uint8_t> segment);
    void begin_sequence(std::span<const uint8_t> segment, size_t begin);
    void begin_gop(std::span<const uint8_t> segment);
    void begin_picture(std::span<const uint8_t> segment, size_t begin);
    void handle_extension(std::span<const uint8_t> segment);
    void close_sequence(size_t at);
    /// Ends the unit at `at`, where the next one begins.
    void cut(size_t at);
    void compact();

    Bytes buffer_;
    uint64_t buffer_offset_ = 0;  ///< Of buffer_[0] in the stream.
    size_t unit_start_ = 0;
    size_t search_from_ = 0;
    std::optional<size_t> segment_start_;
    Building building_;
    bool progressive_sequence_ = true;  ///< As MPEG-1 is.
    std::deque<CodedUnit> units_;
};

std::unique_ptr<UnitSplitter> make_mpeg_video_splitter();

}  // namespace trovix::vdec
