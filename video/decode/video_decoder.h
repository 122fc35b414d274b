// The instance's video decoder and the operations that drive it.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/module/video_decoder.h>

#include <array>

#include "instance/context/function_table.h"
#include "platform/host/host_memory.h"
#include "platform/host/status.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {

/// The sequence-level headers that restart the decoder after a seek: room for parameter sets with their
/// scaling lists, long MPEG-4 headers and JPEG 2000 main headers.
struct HeaderBytes {
    static constexpr size_t kCapacity = 16'384;
    std::array<uint8_t, kCapacity> bytes{};
    uint32_t length = 0;

    ByteSpan span() const { return ByteSpan(bytes).first(length); }
};

struct VideoDecoder {
    BufstreamPtr stream;

    /// MPEG-1/2 with reordering: the I or P picture that is decoded but not yet shown.
    int32_t held_frame_number = -1;
    bool held_ready = false;
    video_picture_record held_picture_record{};
    int64_t held_picture_time = -1;  ///< The time the decoder gave the held picture; -1 none.
    int32_t held_gop_number = -1;    ///< SR mode names it by these two.
    int32_t held_temporal_reference = -1;

    bool decode_only_request = false;  ///< Sent with the coded pictures.
    bool decode_only = false;          ///< Of the picture that came out.
    bool seek_stepping = false;
    /// A seek decodes a counted number of pictures of one temporal reference: the reference stays as asked.
    bool counting = false;
    bool video_ended = false;
    /// A seek drains the decoder once the reader reaches this chunk position (-1 never), so that the
    /// pictures it needs come out without the decoder's frame threads taking pictures beyond them first.
    int64_t drain_at = -1;
    /// The decoder has been drained: the next picture needs a restart.
    bool drained = false;
    /// The next start of decoding tells the decoder that it may leave undecoded what nothing refers to of
    /// the first pictures that it is fed (VIDEO_HINT_PASS_OVER), as a seek that does not show them may.
    uint32_t pass_over = 0;
    /// The next seek decodes on past its frame, as reading in order goes on from it.
    bool keep_feeding = false;
    /// The time of the current chunk of the video reader has been sent to the decoder.
    bool time_sent = false;
    uint64_t time_sent_chunk = 0;
    /// VC-1 of the simple and main profiles has no start codes: each chunk of the reader is a frame, whose
    /// end the decoder is told of before its bytes (VIDEO_HINT_FRAME_END).
    bool frames_without_start_codes = false;
    uint64_t frame_end_chunk = UINT64_MAX;  ///< The chunk whose end was told last.

    uint32_t decoder_option_bits = 0;
    HeaderBytes header_bytes;
    uint8_t avc_setting = 0;  ///< The host's AVC setting, sent to the decoder when not 0.

    /// Motion JPEG, Motion JPEG 2000 and DV: one whole coded frame.
    HostBuffer frame_buffer;
    size_t frame_bytes = 0;
    /// The time of the packet in which the frame of `frame_buffer` begins (the first packet of its bytes
    /// with a time, for a frame that its packets do not mark); -1 none.
    int64_t frame_time = -1;
    /// DV is decoded through the module's frame entry points, with a decoder of its own kind.
    void* dv_decoder = nullptr;
    /// AVC and HEVC decoders come from a session that the instances with the same callbacks share.
    std::shared_ptr<void> session;
};

/// Creates the decoder for the codec and primes it with the first sequence-level headers.
Status init_video_decoder(mpegInInfo& info);
/// SR mode reads whole groups of MPEG-1/2 or AVC pictures only: any other codec is refused with the
/// text the host gets (0 for those two).
Status refuse_outside_sr(mpegInInfo& info);
/// VC-1: hands the decoder the container's sequence bytes and the picture size.
void send_vc1_sequence(mpegInInfo& info, bufstream& stream);
/// Harmless when there is none.
void release_video_decoder(mpegInInfo& info);
/// Collects the stream's first sequence-level headers, which restart the decoder after a seek.
Status find_first_video_header(mpegInInfo& info);

/// Fills the three video slots of the function table by codec.
void select_video_functions(mpegInInfo& info);

// What the decode operations of every codec and of SR mode share.

/// The common tail of every start_decode: decodes `count` pictures, delivering the last.
Status decode_frames(mpegInInfo& info, const start_request& request);
void store_picture_info(mpegInInfo& info, const video_picture_record* record);
void save_picture_info(const mpegInInfo& info, video_picture_record& record);
void store_gop_record(mpegInInfo& info, const video_gop_record* record);
Status apply_sequence_record(mpegInInfo& info, const video_sequence_record* record);
/// The time that came out with the picture, and its decode-only mark; -1 none.
int64_t query_picture_time(mpegInInfo& info);
/// Pushes until every byte is taken; fails when the decoder takes none.
Status send_to_decoder(mpegInInfo& info, ByteSpan bytes);
Status send_4_bytes(mpegInInfo& info, bufstream& decoder, uint32_t word);
void send_decoder_timestamp(mpegInInfo& info);

/// Restores the record's picture fields from the held picture without publishing it.
void restore_held_picture_info(mpegInInfo& info);

}  // namespace trovix
