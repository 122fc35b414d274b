// One stream of the open file, read through a demuxer parser of its own.
#pragma once

#include "container/context.h"
#include "container/sessions/decoder_session.h"
#include "platform/stream/bufstream_handle.h"

struct stream_instance {
    stream_instance(trovixContext& owner, trovix::stream_item& stream) : context(&owner), item(&stream) {}

    trovixContext* context;
    tvx_stream_settings_t settings{};
    trovix::stream_item* item;
    bool asleep = false;
    int64_t position = -1;  ///< Of the sample last positioned on or delivered.
    /// Decoded video: the number of the frame last delivered, counted from the last seek by frame number;
    /// -1 when not known.
    int64_t frame_number = -1;
    trovix::HostBuffer coded;
    size_t coded_used = 0;
    uint32_t parser_id = 0;
    bool at_end = false;
    bool stopped = false;  ///< The demuxer said the stream has ended.
    bool sample_ready = false;
    trovix::BufstreamPtr packet_stream;
    demux_packet packet{};
    sample_timing timing{};
    bool packet_pending = false;
    bool positioned = false;
    uint32_t (*seek_op)(stream_instance&, tvx_seek_settings_t&, const tvx_sample_settings_t*,
                        tvx_sample_info_t*) = nullptr;
    uint32_t (*next_op)(stream_instance&, const tvx_sample_settings_t&, tvx_sample_info_t*) = nullptr;
    trovix::DecoderSession session;  ///< Decoded mode only.

    bool coded_mode() const { return (settings.flags & TVX_STREAM_CODED) != 0; }
};

namespace trovix {

enum FetchResult : uint32_t { kPacket = 0, kNoPacket = 1, kStreamEnd = TVX_END };

/// Null after a reported failure. The instance is in the context's list.
stream_instance* stream_create(trovixContext& context, stream_item& item,
                               const tvx_stream_settings_t& settings, stream_decoder_handle* handle);
void stream_free(trovixContext& context, stream_instance* stream);
void stream_free_all(trovixContext& context);

/// The next packet into `stream.packet`: kPacket, kNoPacket, kStreamEnd or the bufstream's code.
uint32_t get_next_stream_packet(stream_instance& stream);
uint32_t get_next_coded_sample(stream_instance& stream, tvx_sample_info_t* info);
uint32_t stream_get_next(stream_instance& stream, const tvx_sample_settings_t* settings,
                         tvx_sample_info_t* info);
uint32_t stream_seek(stream_instance& stream, tvx_seek_settings_t* seek,
                     const tvx_sample_settings_t* settings, tvx_sample_info_t* info);
uint32_t stream_auxinfo(stream_instance& stream, uint32_t offset, uint32_t id, void* buffer, int32_t size);
void stream_sleep(stream_instance& stream);
/// Positions the instance on the sample delivered at `remembered` (27 MHz), so that the next fetch gives the
/// one after it.
uint32_t return_to(stream_instance& stream, int64_t remembered);
uint32_t stream_wake(stream_instance& stream);

/// A seek's time for a sample that carries `time`: the MPEG adapter counts a seek's time from the stream's
/// start, while its samples carry the file's times.
int64_t seek_time_of(const stream_instance& stream, int64_t time);

/// A fresh instance of an item at open time, for its first sample or its count; freed with its scope.
struct TrialStream {
    TrialStream(trovixContext& context, stream_item& item);
    ~TrialStream();
    TrialStream(const TrialStream&) = delete;
    TrialStream& operator=(const TrialStream&) = delete;
    stream_instance* stream = nullptr;
    trovixContext& context;
};

}  // namespace trovix
