// What the H.264 and HEVC splitters share: NAL units gathered into access units, one coded picture each.
#pragma once

#include <deque>

#include "modules/video_core/annex_b_scanner.h"
#include "modules/video_core/coded_picture.h"

namespace trovix::vdec {

class NalPictureSplitter : public PictureSplitter {
public:
    void push(std::span<const uint8_t> bytes) override { scanner_.push(bytes); }
    void end_unit() override;
    void finish() override;
    std::optional<CodedPicture> next() override;
    void restart() override;

    /// An access unit that outgrows this is damaged: it is cut where it stands.
    static constexpr size_t kMaxPictureBytes = 64 << 20;

protected:
    /// Where a NAL unit stands in its access unit (ITU-T H.264 7.4.1.2.3, ITU-T H.265 7.4.2.4.4).
    enum class NalRole : uint8_t {
        opens_unit,   ///< After a picture's slices, it begins the next access unit.
        first_slice,  ///< The first slice of a new picture.
        slice,        ///< A further slice of the picture.
        belongs,      ///< Part of the access unit that it is in.
    };
    struct Examined {
        NalRole role = NalRole::belongs;
        bool parameter_set = false;
        bool message = false;
        PictureFacts picture;  ///< Of a first slice.
        /// Of a slice: I, P or B as a `video_picture_type`; a picture is B when any slice is.
        uint32_t slice_type = VIDEO_PICTURE_I;
    };

    /// Parses one unit, in the order of the stream, and says what it is.
    virtual Examined examine(const NalUnitView& unit) = 0;
    /// Completes the facts of a picture whose slices have all been examined.
    virtual void complete(PictureFacts& facts) const = 0;
    /// Forgets where the stream stood, as at a restart.
    virtual void forget_position() = 0;

    /// The length of the start code at the beginning of a unit's bytes.
    static size_t start_code_length(std::span<const uint8_t> unit);

private:
    void read_units();
    void take(const NalUnitView& unit);
    void close_picture();

    AnnexBScanner scanner_;
    CodedPicture building_;
    bool open_ = false;
    bool has_slice_ = false;
    std::deque<CodedPicture> ready_;
};

}  // namespace trovix::vdec
