// Whole coded frames with their times, for SR mode and pass-through.
#pragma once

#include <trovix/importer_info.h>

#include <array>

#include "core/host/host_memory.h"
#include "core/host/ticks.h"
#include "core/stream/fifo_stream.h"

namespace trovix {

struct aframe {
    uint8_t* buffer = nullptr;  ///< The slot's.
    uint32_t capacity = 0;
    uint32_t size = 0;
    int64_t pts = kNoTime;
    int64_t end_time = kNoTime;
};

/// Two slots take the frames in turn, so that the next can be read and timed while one is being decoded. The
/// records of the frames that have been read but not used wait in the fifo.
struct AframeQueue {
    std::array<HostBuffer, 2> aframe_slots;
    uint32_t current_aframe = 0;  ///< The slot filled last.
    std::unique_ptr<fifo_stream> aframe_fifo;
    int64_t next_pts = kNoTime;    ///< For the next frame, should it have no time of its own.
    double audio_clock = kNoTime;  ///< Up to where samples, silent ones too, have been made.
};

Status create_aframe_fifo(mpegInInfo& info);
void free_aframe_fifo(mpegInInfo& info);

/// Forgets the frames that were read ahead. The next one is at `time`, unless it says otherwise.
void restart_aframes(mpegInInfo& info, int64_t time);

/// The record of the next frame, which stays the next until `drop_aframe`. kEnd at the end of the audio.
Status read_next_aframe(mpegInInfo& info, aframe& frame);
/// The frame's bytes stay valid while one more is read.
void drop_aframe(mpegInInfo& info);

}  // namespace trovix
