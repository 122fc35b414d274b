// What the modules over FFmpeg share: owning types for its objects, and its silence.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace trovix::ffmpeg {

/// Deletes through one of the functions that take the address of the pointer.
template <auto Free>
struct FreeWith {
    template <class Object>
    void operator()(Object* object) const {
        Free(&object);
    }
};

struct CloseParser {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, FreeWith<avcodec_free_context>>;
using PacketPtr = std::unique_ptr<AVPacket, FreeWith<av_packet_free>>;
using ParserPtr = std::unique_ptr<AVCodecParserContext, CloseParser>;
using FramePtr = std::unique_ptr<AVFrame, FreeWith<av_frame_free>>;

/// Throw std::bad_alloc.
PacketPtr make_packet();
FramePtr make_frame();

/// Keeps FFmpeg's messages off the terminal. Call it before anything else of FFmpeg's.
void silence_backend();

}  // namespace trovix::ffmpeg
