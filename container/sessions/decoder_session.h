// The decoder of a stream instance in decoded mode: its module, its decoder object and the operations through
// which the instance has pictures, samples and subtitles decoded.
#pragma once

#include <trovix/container.h>
#include <trovix/module/audio_decoder.h>

#include <deque>
#include <vector>

#include "audio/pcm/pcm_codings.h"
#include "components/module_loader.h"
#include "container/context.h"
#include "platform/host/host_memory.h"
#include "platform/stream/bufstream_handle.h"

struct stream_instance;

namespace trovix {

using VideoConfigFn = uint32_t (*)(trovixContext&, stream_instance&, const tvx_seek_settings_t&);
using DecodeFn = uint32_t (*)(trovixContext&, stream_instance&, const tvx_sample_settings_t&,
                              tvx_sample_info_t&);
using VideoInfoFn = uint32_t (*)(trovixContext&, stream_instance&, const tvx_sample_settings_t&);
/// Converts delivered PCM in place; answers the bytes it leaves.
using AudioConvertFn = int32_t (*)(uint8_t* buffer, int32_t bytes);

/// The codec header data that a session copies out of its decoder for the host (`tvx_sample_info_t`).
constexpr size_t kHeaderBlockBytes = 8056;

/// A packet's time and value, kept until the samples decoded from it are delivered.
struct PacketTime {
    int64_t time = -1;
    uint32_t value = 0;
};

/// A unit of DVD LPCM, HDMV LPCM or SMPTE 302M: its time, and the coded sample bytes of the units before it.
struct PcmUnitPlace {
    int64_t time = -1;
    int64_t coded_before = 0;
};

/// Where a seek by sample number resumes a stream that numbers its samples by its units.
struct PcmUnitSeek {
    SeekTimes times;
    int64_t skip = -1;  ///< Samples to decode and drop from there; -1 when the times tell.
    size_t lead_bytes = 0;
};

struct DecoderSession {
    VideoConfigFn video_config = nullptr;
    DecodeFn video_frame = nullptr;
    VideoInfoFn video_info = nullptr;
    DecodeFn audio_decode = nullptr;
    AudioConvertFn audio_convert = nullptr;
    VideoConfigFn subtitle_reset = nullptr;
    DecodeFn subtitle_next = nullptr;

    DecoderModule module;  ///< The bufstream decoders and Motion JPEG.
    LoadedModule<dv_dec_struct> dv;
    void* dv_decoder = nullptr;
    bool is_ddp = false;         ///< AC-3 decoded by ddp_adec.
    bool ddp_new_entry = false;  ///< ...made through `createDecoderDDP`.
    BufstreamPtr decoder{nullptr, BufstreamCloser{0}};
    HostBuffer frame_buffer;  ///< DV, Motion JPEG and JPEG 2000 collect a coded frame here.
    size_t frame_used = 0;

    uint32_t decode_flags = 0;
    uint32_t aux_value = 0;
    uint32_t mode_word = 0;  ///< The stream settings' decoding mode, replaced at every seek.
    uint32_t ready_status = 0;
    uint32_t seek_mark = 0;
    bool packet_time_sent = false;
    bool frame_ends = false;  ///< VC-1 without start codes: each sample's size is told before its bytes.
    /// AVC and HEVC decode on frame threads, which give a picture out only when more input comes or the input
    /// ends: a seek ends the input after the picture sought, so that nothing past it is decoded.
    bool ends_input_at_target = false;
    /// The seek under way ends the input once a picture after the one at `input_end_target` (the seek's time,
    /// 27 MHz) begins; `target_pushed` says that the picture at that time has gone in.
    bool ends_input_here = false;
    int64_t input_end_target = 0;
    bool target_pushed = false;
    /// The last seek ended the input after its picture: the pictures after it need the seek again, feeding
    /// on.
    bool input_ended = false;
    /// The next seek feeds on past its picture, for a host that reads on from there.
    bool feed_on = false;
    size_t packet_consumed = 0;
    std::deque<PacketTime> timestamps;

    // Decoded audio: the output format, and what the last request left in the frame buffer.
    uint32_t out_bits = 0;
    uint16_t out_channels = 0;
    uint32_t out_format = 0;
    uint32_t out_frame_bytes = 0;
    bool audio_output_off = false;
    uint32_t carry_samples = 0;
    uint32_t carry_offset = 0;
    audio_output_block output{};
    /// Uncompressed audio: how the library converts it; per packet for ADPCM of one block a packet.
    PcmLayout pcm_layout;
    PcmLayout packet_layout;
    /// Bytes of the audio header that each unit begins with (DVD LPCM, HDMV LPCM, SMPTE 302M), passed over.
    size_t pcm_unit_header = 0;
    /// The coded bytes of a group that a packet's end cut, completed from the next packet.
    std::vector<uint8_t> pcm_cut_group;
    /// The time of the current packet's first whole group, until a delivery has taken it.
    PacketTime unit_time;
    bool unit_time_unused = false;
    /// Bytes to pass over after the next unit's audio header: the end of a group that a seek did not resume
    /// in.
    size_t pcm_lead_bytes = 0;
    /// Where each unit of the stream begins among its samples, read once for the first seek that needs it.
    std::vector<PcmUnitPlace> pcm_units;
    bool pcm_units_read = false;

    alignas(8) uint8_t header_block[kHeaderBlockBytes] = {};
};

/// Loads the module of the instance's stream type and makes its decoder: TVX_OK, TVX_FAILED, TVX_NO_MEMORY,
/// or kHookRefused when the host's decoder hook said no. Reports its failures.
constexpr uint32_t kHookRefused = 8;
uint32_t open_stream_decoder(trovixContext& context, stream_instance& stream);
/// Destroys the decoder and unloads its module; safe after an open that failed part-way.
void close_stream_decoder(stream_instance& stream);

// What the sessions share.

/// Sample frames decoded into the frame buffer (at least 1), 0 for none, -1 when the input has failed.
int32_t feed_audio_decoder(trovixContext& context, stream_instance& stream);
/// TVX_OK with samples delivered, TVX_FAILED, or TVX_END.
uint32_t get_audio_samples(trovixContext& context, stream_instance& stream,
                           const tvx_sample_settings_t& settings, tvx_sample_info_t& info);
/// True when all of the bytes were taken.
bool push_all_bytes(bufstream& decoder, ByteSpan bytes);
/// Tells the decoder the current packet's time and value.
void set_decoder_timestamps(stream_instance& stream);
/// The time and values of the picture just decoded, into the sample info.
void query_picture_info(stream_instance& stream, tvx_sample_info_t& info);
/// Has the decoder write the picture just decoded into the caller's frame description.
uint32_t get_video_frame_info(trovixContext& context, stream_instance& stream,
                              const tvx_sample_settings_t& settings);
/// The current packet's bytes that the decoder has not taken yet.
ByteSpan remaining_packet(const stream_instance& stream);
/// The next packet when the current one is used up: TVX_OK, or the fetch's result.
uint32_t next_packet_if_used(stream_instance& stream);
/// The stream item's decoder configuration.
ByteSpan extra_data(const stream_instance& stream);

// The sessions, by kind.
uint32_t open_audio_session(trovixContext& context, stream_instance& stream);
uint32_t open_video_session(trovixContext& context, stream_instance& stream);
uint32_t open_subtitle_session(trovixContext& context, stream_instance& stream);
/// The PCM family, which the library converts itself.
uint32_t open_decoder_pcm(trovixContext& context, stream_instance& stream);
/// DVD LPCM, HDMV LPCM and SMPTE 302M number their samples as they are read: their packets' times need not
/// agree with the samples that the packets carry (a multiplexer may stamp them by a clock of its own), so a
/// seek by sample number finds the unit that holds the sample by the coded bytes before it.
bool numbers_pcm_units(const stream_instance& stream, const tvx_seek_settings_t& seek);
uint32_t seek_pcm_units(trovixContext& context, stream_instance& stream, const tvx_seek_settings_t& seek,
                        PcmUnitSeek& found);
/// The sample frames that decoding a DVD LPCM, HDMV LPCM or SMPTE 302M stream delivers, from the coded bytes
/// of all its units: their times may run faster or slower than the samples (a multiplexer that stamps them
/// by a clock of its own), so the length between the first and last time stamps is not the count.
uint32_t count_packet_pcm_samples(trovixContext& context, stream_item& item, int64_t& count);
/// Resets the decoder of an audio instance after a seek to `position`.
void reset_audio_decoder(stream_instance& stream, int64_t position);
/// Forwards an auxinfo request to the decoder and follows the output format it sets.
uint32_t decoder_auxinfo(trovixContext& context, stream_instance& stream, uint32_t offset, uint32_t id,
                         void* buffer, int32_t size);

}  // namespace trovix
