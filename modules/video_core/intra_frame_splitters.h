// The intra-coded formats whose frames say how long they are.
#pragma once

#include "modules/video_core/whole_frame_splitter.h"

namespace trovix::vdec {

/// ProRes frames (SMPTE RDD 36 5.1): a 32-bit frame size, "icpf", the frame header and the pictures.
class ProResSplitter final : public WholeFrameSplitter {
protected:
    size_t find_frame(std::span<const uint8_t> bytes, size_t from) const override;
    Extent measure(std::span<const uint8_t> bytes) const override;
    bool describe(std::span<const uint8_t> frame, CodedUnit& unit) const override;
    size_t kept_tail() const override { return 7; }
};

/// JPEG 2000 codestreams (ISO/IEC 15444-1 Annex A), from SOC to EOC, measured by their marker segments
/// and tile-part lengths.
class J2kSplitter final : public WholeFrameSplitter {
public:
    uint32_t command(uint32_t value, uint32_t code, const void* data, uint32_t size) override;

protected:
    size_t find_frame(std::span<const uint8_t> bytes, size_t from) const override;
    Extent measure(std::span<const uint8_t> bytes) const override;
    bool describe(std::span<const uint8_t> frame, CodedUnit& unit) const override;
    size_t kept_tail() const override { return 3; }
};

/// VC-3 coding units (SMPTE ST 2019-1 7): a header that names the compression, whose table fixes the size of
/// the unit; a field-coded frame is two units, which libavcodec decodes from one piece.
class Vc3Splitter final : public WholeFrameSplitter {
protected:
    size_t find_frame(std::span<const uint8_t> bytes, size_t from) const override;
    Extent measure(std::span<const uint8_t> bytes) const override;
    bool describe(std::span<const uint8_t> frame, CodedUnit& unit) const override;
    size_t kept_tail() const override { return 7; }
};

std::unique_ptr<UnitSplitter> make_prores_splitter();
std::unique_ptr<UnitSplitter> make_vc3_splitter();
std::unique_ptr<UnitSplitter> make_j2k_splitter();

}  // namespace trovix::vdec
