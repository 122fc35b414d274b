// What the video decoder sessions share: the codecs they tell apart, the flags of a delivered picture, where
// each codec's records go in the header block, and the steps that more than one kind of session takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "container/sessions/decoder_session.h"
#include "container/streams/stream_instance.h"

namespace trovix {

/// Pushes without a picture and without any byte taken before the session gives up on the decoder.
constexpr int kStalledRounds = 64;
/// Empty pushes of a flush.
constexpr int kFlushTries = 3;

enum class Codec { avc, mvc, hevc, mpeg2, mpeg4, vc1, vc3, prores, dv, j2k, mjpeg };

// The picture flags of a delivered sample.
enum PictureFlag : uint32_t {
    kFlagErrors = 0x1,
    kFlagAvcMessage = 0x10,
    kFlagTopField = 0x20,
    kFlagBottomField = 0x40,
    kFlagFrame = 0x80,
    kFlagProgressive = 0x100,
    kFlagInterlaced = 0x200,
    kFlagTopFirst = 0x400,
    kFlagBottomFirst = 0x800,
    kFlagRepeatField = 0x1000,
    kFlagSecondTop = 0x2000,
    kFlagUnpaired = 0x10000,
    kFlagViewsRepeated = 0x20000,
};

struct CodecTraits {
    uint32_t header_bytes;    ///< Of the header block handed out.
    size_t picture_offset;    ///< Of the copied picture record in the header block.
    const char* header_text;  ///< When the configuration is not taken at open.
    const char* resend_text;  ///< When it is not taken after a seek.
};

CodecTraits traits_of(Codec codec);

/// The host's hook on the decoder: true when it refuses.
bool hook_refuses(stream_instance& stream, uint32_t first);
bufstream* create_decoder(trovixContext& context, stream_instance& stream, Codec codec);

uint32_t header_u32(const stream_instance& stream, size_t offset);
void collect_headers(stream_instance& stream, Codec codec, uint32_t status);
void set_header_fields(stream_instance& stream, tvx_sample_info_t& info, uint32_t size);
void set_picture_flags(tvx_sample_info_t& info, uint32_t flags);
/// The views of an MVC stream; the module decodes the first, the base view, only.
uint32_t view_count(const stream_instance& stream);
void deliver_picture(stream_instance& stream, Codec codec, tvx_sample_info_t& info, uint32_t status);

void take_seek_values(stream_instance& stream, const tvx_seek_settings_t& seek);

/// Decodes one picture per view, views in order; the first view's picture is the one described.
uint32_t next_mvc_picture(trovixContext& context, stream_instance& stream, const tvx_sample_settings_t&,
                          tvx_sample_info_t& info);
/// Writes the base view into the caller's frame description and each further view into its own.
uint32_t get_mvc_frame_info(trovixContext& context, stream_instance& stream,
                            const tvx_sample_settings_t& settings);

/// The sessions whose decoder is a bufstream, by codec.
struct BufstreamSession {
    Codec codec;
    uint32_t (*open)(trovixContext&, stream_instance&);
    VideoConfigFn configure;
    DecodeFn next;
};

/// One row per codec whose decoder is a bufstream: AVC, MVC, HEVC, MPEG-2, MPEG-4, VC-1, VC-3 and ProRes.
extern const BufstreamSession kBufstreamSessions[8];

/// DV, Motion JPEG and JPEG 2000: one coded frame at a time, collected from the packets.
uint32_t open_frame_session(trovixContext& context, stream_instance& stream, Codec codec);

}  // namespace trovix
