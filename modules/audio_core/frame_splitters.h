// The ways in which the decoders cut their input into coded frames.
#pragma once

#include <deque>

#include "modules/audio_core/coded_frame.h"

namespace trovix::adec {

/// What a probe finds at the start of some bytes.
struct FrameStart {
    enum Result : uint8_t {
        no_frame,   ///< No frame begins here.
        need_more,  ///< A frame may begin here: more bytes will tell.
        frame,
    };
    Result result = no_frame;
    uint32_t size = 0;  ///< Bytes of the frame, header included.
    /// Filled once the whole frame is at hand; its bytes are left empty.
    CodedAudioFrame info;
    /// The frame belongs to the access unit of the frame before it, as a dependent substream of E-AC-3.
    bool continues_unit = false;
};

/// Tells where the frames of a format begin, from their headers.
class FrameProbe {
public:
    virtual ~FrameProbe() = default;
    virtual FrameStart start(ByteSpan bytes) = 0;
    /// Forgets what earlier frames said.
    virtual void reset() {}
};

/// Frames that begin with a sync word and say their own size. With `group_units`, the frames that continue
/// an access unit are given out with it, in one coded frame.
class SyncedFrameSplitter final : public FrameSplitter {
public:
    SyncedFrameSplitter(std::unique_ptr<FrameProbe> probe, bool group_units);

    void push(ByteSpan bytes) override;
    void finish() override { ended_ = true; }
    std::optional<CodedAudioFrame> next() override;
    void reset() override;
    size_t buffered() const override { return buffer_.size() - start_; }

private:
    FrameStart probe_at(size_t at);
    /// The end of the access unit that begins with `first` at the read position, or none while it may
    /// grow.
    std::optional<size_t> unit_end(const FrameStart& first);

    std::unique_ptr<FrameProbe> probe_;
    bool group_units_;
    Bytes buffer_;
    size_t start_ = 0;
    bool ended_ = false;
};

/// Each piece of input is one frame, as the access units of a container are.
class PacketSplitter final : public FrameSplitter {
public:
    void push(ByteSpan bytes) override;
    void finish() override {}
    std::optional<CodedAudioFrame> next() override;
    void reset() override;
    size_t buffered() const override { return bytes_; }

private:
    std::deque<Bytes> packets_;
    size_t bytes_ = 0;
};

/// Frames of one size, the block alignment of an ASF audio stream.
class BlockSplitter final : public FrameSplitter {
public:
    explicit BlockSplitter(uint32_t block_bytes) : block_bytes_(block_bytes) {}

    void push(ByteSpan bytes) override;
    void finish() override {}
    std::optional<CodedAudioFrame> next() override;
    void reset() override;
    size_t buffered() const override { return buffer_.size() - start_; }

private:
    uint32_t block_bytes_;
    Bytes buffer_;
    size_t start_ = 0;
};

}  // namespace trovix::adec
