// Whole coded frames with their times, for SR mode and pass-through.
#pragma once

#include <trovix/importer_info.h>

#include <array>

#include "platform/host/host_memory.h"
#include "platform/host/ticks.h"

namespace trovix {

/// A coded frame on its way into the decoder.
struct CodedFrame {
    HostBuffer buffer;
    uint32_t size = 0;
    int64_t pts = kNoTime;

    ByteSpan bytes() const { return buffer.span().first(size); }
};

/// One coded frame in a slot: the part of it already pushed into the decoder or handed out, and where and
/// when it lies.
struct aframe {
    CodedFrame frame;  ///< Its buffer is the slot's.
    uint32_t pushed = 0;
    uint32_t sequence = 0;
    bool filled = false;  ///< Holds the frame of its sequence number.
    int64_t byte_position = 0;
    int64_t end_time = kNoTime;

    ByteSpan unpushed() const { return frame.bytes().subspan(pushed); }
    bool used_up() const { return pushed >= frame.size; }
};

/// Two slots take the frames in turn: one is being used while the other receives the frame after it.
struct AframeQueue {
    std::array<aframe, 2> aframe_slots;
    uint32_t current_aframe = 0;  ///< The slot being used.
    /// When the frame after the last one decoded is due; -1 until a frame has been decoded since the last
    /// seek.
    double audio_clock = kNoTime;
};

Status create_aframe_fifo(mpegInInfo& info);
void free_aframe_fifo(mpegInInfo& info);

/// Fills the slot with the next coded frame, each at its own size; a frame without a time of its own starts
/// at `start_time`. kEnd at the end of the audio.
Status put_aframe(mpegInInfo& info, uint32_t slot, int64_t start_time, uint32_t sequence);
/// Makes sure that the other slot holds the frame after the one in `slot`.
Status read_next_aframe(mpegInInfo& info, uint32_t slot);

}  // namespace trovix
