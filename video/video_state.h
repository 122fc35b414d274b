// Everything that video access keeps for an open file.
#pragma once

#include "instance/context/context.h"
#include "platform/host/host_memory.h"
#include "video/decode/video_decoder.h"
#include "video/gop/gop_reader.h"
#include "video/headers/codec_headers.h"
#include "video/headers/nal_picture_header.h"
#include "video/headers/picture_header.h"
#include "video/output/picture_buffers.h"
#include "video/seek/frame_access.h"
#include "video/seek/picture_store.h"
#include "video/setup/video_setup.h"
#include "video/video_format.h"

namespace trovix {

struct VideoState {
    // What the open found out: kept by a fast re-open, and copied into a second reader.
    VideoFormat format;
    VideoTimeline timeline;

    // Each reader's own.
    PictureScan scan;
    AvcHeaderState avc;
    HevcHeaderState hevc;
    Mpeg4Headers mpeg4;
    Playback playback;
    PictureBuffers buffers;
    VideoDecoder decoder;
    /// The reader of whole groups of pictures, made at its first use (`gop_of`): its 1.3 MB of records are
    /// not made, nor cleared, for a file that is read picture by picture.
    HostPtr<GopReader> gop;
    PictureStore store;
};

inline VideoState& video_of(const mpegInInfo& info) { return *info.context->video; }
inline stream_reader& video_reader_of(const mpegInInfo& info) { return info.context->readers.video; }
/// The group reader, made in the host's memory when it is first asked for; throws std::bad_alloc when the
/// host has none, which the exported functions turn into a failure.
GopReader& gop_of(const mpegInInfo& info);

}  // namespace trovix
