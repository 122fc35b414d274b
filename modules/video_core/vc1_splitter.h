// Cuts VC-1 advanced-profile streams (SMPTE 421M Annex E, with start codes) into frames.
#pragma once

#include "modules/video_core/start_code_splitter.h"
#include "parsers/vc1/sequence_layer.h"

namespace trovix::vdec {

/// A unit holds one frame, both fields of a field-interlaced frame, with the sequence header and entry point
/// before it. The simple and main profiles carry no start codes and are refused: their sequence header comes
/// as VIDEO_SET_CODEC_BYTES, and the frame parser then does not start.
class Vc1Splitter final : public StartCodeSplitter {
public:
    uint32_t command(uint32_t value, uint32_t code, const void* data, uint32_t size) override;

protected:
    void handle(std::span<const uint8_t> segment, size_t begin) override;

private:
    void begin_sequence_header(std::span<const uint8_t> segment, size_t begin);
    void begin_frame(std::span<const uint8_t> segment, size_t begin);

    SPL_VC1::VC1HdrSequenceLayer sequence_;
    bool has_sequence_ = false;
    bool codec_bytes_without_start_codes_ = false;
};

std::unique_ptr<UnitSplitter> make_vc1_splitter();

}  // namespace trovix::vdec
