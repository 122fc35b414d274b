// Cuts VC-1 streams (SMPTE 421M) into frames: the advanced profile by its start codes (Annex E), the simple
// and main profiles by the frame ends that the caller gives.
#pragma once

#include <deque>

#include "modules/video_core/start_code_splitter.h"
#include "parsers/vc1/sequence_layer.h"

namespace trovix::vdec {

/// A unit holds one frame, both fields of a field-interlaced frame, with the sequence header and entry point
/// before it (the advanced profile).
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
};

/// The simple and main profiles (Annex J) carry no start codes: their sequence layer (STRUCT_C) comes as
/// VIDEO_SET_CODEC_BYTES and the picture size as VIDEO_SET_CODED_SIZE, and the caller says where each frame
/// ends by a VIDEO_HINT_FRAME_END before its bytes. A unit is one frame; the first after a reset carries the
/// sequence layer, which the backend opens with.
class Vc1FrameSplitter final : public UnitSplitter {
public:
    void push(std::span<const uint8_t> bytes) override;
    void finish() override;
    std::optional<CodedUnit> next() override;
    bool has_unit() const override { return !units_.empty(); }
    void reset() override;
    uint32_t command(uint32_t value, uint32_t code, const void* data, uint32_t size) override;

private:
    void cut_frames();
    void emit(size_t size);

    SPL_VC1::VC1HdrSequenceLayer sequence_;
    Bytes sequence_bytes_;  ///< STRUCT_C, as the container gave it.
    bool has_sequence_ = false;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    Bytes buffer_;
    uint64_t buffer_offset_ = 0;  ///< Of buffer_[0], in the bytes taken since the reset.
    std::deque<uint64_t> frame_ends_;
    std::deque<CodedUnit> units_;
    bool sequence_sent_ = false;
};

/// The advanced profile's splitter, or the simple and main profiles' once their sequence layer has come.
class Vc1ProfileSplitter final : public UnitSplitter {
public:
    void push(std::span<const uint8_t> bytes) override { active().push(bytes); }
    void finish() override { active().finish(); }
    std::optional<CodedUnit> next() override { return active().next(); }
    bool has_unit() const override { return frames_ ? frames_splitter_.has_unit() : advanced_.has_unit(); }
    void reset() override { active().reset(); }
    uint32_t command(uint32_t value, uint32_t code, const void* data, uint32_t size) override;

private:
    UnitSplitter& active() { return frames_ ? static_cast<UnitSplitter&>(frames_splitter_) : advanced_; }

    Vc1Splitter advanced_;
    Vc1FrameSplitter frames_splitter_;
    bool frames_ = false;
};

std::unique_ptr<UnitSplitter> make_vc1_splitter();

}  // namespace trovix::vdec
