/*
 * Serves stream instances in coded mode, handing the host whole coded samples joined from the
 * demuxer's packets. stream_create picks the seek operation by the kind of stream and registers
 * the instance in context.streams, where it stays until stream_free. The first stream_get_next
 * goes through stream_seek; later ones call get_next_coded_sample, which gathers packets into the
 * stream's one coded buffer. Because a packet or a finished sample can be held over between calls,
 * a seek has to drop both before reading on. Sleep releases the buffer but keeps the position,
 * from which wake seeks back.
 */
#include "container/stream_instance.h"

#include <algorithm>
#include <cstring>

namespace trovix {
namespace {

/// Samples whose time lies beyond the target that a coded seek reads before it stops: enough for any
/// reordering of B-frames, so that a seek across a gap in the times does not read the rest of the stream.
constexpr int kReorderWindow = 16;

// Forgets what was held over from the old place. A packet_pending left set would open the first
// sample after a seek with a packet from before it. The position is not touched, so the seek
// functions set it themselves.
void clear_delivery(stream_instance& stream) {
    stream.at_end = false;
    stream.stopped = false;
    stream.packet_pending = false;
    stream.sample_ready = false;
    stream.packet = demux_packet{};
}

void reset_sample_info(tvx_sample_info_t* info) {
    if (!info) return;
    info->time = -1;
    // Clears bytes 8 to 31 by offset, not by field name, so a change to the layout of
    // tvx_sample_info_t must be matched here.
    std::memset(reinterpret_cast<uint8_t*>(info) + 8, 0, 24);
    info->duration = 0;
}

// Hands out a pointer into stream.coded, not a copy: the data holds only until the next sample is
// gathered or the stream sleeps. The duration is written only for a valid, non-empty time span;
// otherwise the caller's value stays.
void deliver(stream_instance& stream, tvx_sample_info_t* info) {
    if (!info) return;
    info->marked = stream.packet.decode_only;
    info->data = stream.coded.data();
    info->size = static_cast<uint32_t>(stream.coded_used);
    info->time = stream.position;
    info->count = 1;
    info->stream_type = stream.item->format.stream_type;
    if (stream.timing.valid && stream.timing.end > stream.timing.start) {
        info->duration = stream.timing.end - stream.timing.start;
    }
}

uint32_t append_payload(stream_instance& stream) {
    // The cast relies on get_next_stream_packet having turned away negative sizes; one that got
    // through would become a huge count.
    const size_t size = static_cast<size_t>(stream.packet.size);
    const size_t needed = stream.coded_used + size;
    if (needed > stream.coded.size()) {
        // With 1000 bytes gathered and a packet of 500, needed is 1500; a buffer of 1200 must
        // grow, and coded_used tells grow that 1000 bytes are in use. On failure coded_used is
        // unchanged.
        if (!stream.coded.grow(stream.context->host, needed, stream.coded_used)) {
            return stream.context->fail(TVX_NO_MEMORY,
                                        "Could not allocate %d bytes for a coded sample buffer",
                                        static_cast<int>(needed));
        }
    }
    if (size) std::memcpy(stream.coded.data() + stream.coded_used, stream.packet.data, size);
    stream.coded_used = needed;
    return TVX_OK;
}

uint32_t fetch_after_seek(stream_instance& stream, const tvx_sample_settings_t* settings,
                          tvx_sample_info_t* info) {
    // Null settings ask for the position only; the sample there is left for the next fetch to
    // read.
    if (!settings) return TVX_OK;
    return get_next_coded_sample(stream, info);
}

// Goes through the audio seek operation, and accepts a target given as a time only.
uint32_t seek_private(stream_instance& stream, tvx_seek_settings_t& seek,
                      const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    if (!(seek.flags & TVX_SEEK_TIME)) {
        return context.fail(TVX_FAILED, "Seeking by sample in private streams is not supported");
    }
    SeekTimes times;
    if (const uint32_t result = context.ops.audio_seek(context, stream, seek, times)) return result;
    clear_delivery(stream);
    stream.position = times.target;
    return fetch_after_seek(stream, settings, info);
}

uint32_t seek_timed(stream_instance& stream, tvx_seek_settings_t& seek, const tvx_sample_settings_t* settings,
                    tvx_sample_info_t* info, bool subtitle) {
    trovixContext& context = *stream.context;
    if (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY)) {
        context.host.fail(subtitle
                              ? "Next or previous key frame seeking is not supported for subtitle streams"
                              : "Next or previous key frame seeking is not supported for audio streams");
        return TVX_OK;
    }
    SeekTimes times;
    auto* seek_fn = subtitle ? context.ops.subtitle_seek : context.ops.audio_seek;
    if (const uint32_t result = seek_fn(context, stream, seek, times)) return result;
    // Cleared only after the demuxer has moved, so a refused seek leaves a held packet or sample
    // in place.
    clear_delivery(stream);
    stream.position = times.target;
    return fetch_after_seek(stream, settings, info);
}

uint32_t seek_audio(stream_instance& stream, tvx_seek_settings_t& seek, const tvx_sample_settings_t* settings,
                    tvx_sample_info_t* info) {
    return seek_timed(stream, seek, settings, info, false);
}

uint32_t seek_subtitle(stream_instance& stream, tvx_seek_settings_t& seek,
                       const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    return seek_timed(stream, seek, settings, info, true);
}

// Reads samples from where the demuxer resumed until one lies within half a sample of the target.
// The sample settings are ignored: a sample is fetched even when the host passes none.
uint32_t seek_video(stream_instance& stream, tvx_seek_settings_t& seek, const tvx_sample_settings_t*,
                    tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    SeekTimes times;
    if (const uint32_t result = context.ops.video_seek(context, stream, seek, times)) return result;
    if (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY)) return TVX_OK;
    clear_delivery(stream);
    stream.packet.decode_only = static_cast<uint8_t>(seek.mark != 0);
    // Stands in when the host passes no info, since the loop needs the time of the sample it has
    // read.
    tvx_sample_info_t local{};
    tvx_sample_info_t* out = info ? info : &local;
    const double half = stream.item->ticks_per_sample * 0.5;
    // With 400 ticks a sample and a target of 2000, times from 1800 to 2200 match. For a target of
    // 0 the lower bound is held at 0, not -200.
    const double low = std::max(0.0, static_cast<double>(times.target) - half);
    const double high = static_cast<double>(times.target) + half;
    int beyond = 0;
    for (;;) {
        reset_sample_info(out);
        if (const uint32_t result = get_next_coded_sample(stream, out)) return result;
        const auto time = static_cast<double>(out->time);
        // Samples come in coded order, so a later time can precede the target: with times 0, 3, 1,
        // 2 and a target of 1, the sample at 3 only raises the count and the next one matches. The
        // sixteenth sample beyond the window ends the search and is the one delivered.
        if (time >= low && time <= high) break;
        // Past the target a few samples later still: the target lies in a gap of the times.
        if (time > high && ++beyond >= kReorderWindow) break;
    }
    // The sample is already gathered in stream.coded; the flag makes the next fetch deliver it
    // instead of reading past it.
    if (!info) stream.sample_ready = true;
    return TVX_OK;
}

}  // namespace

// Asks for the full packet record first and falls back to the short one. Only when both requests
// fail is the demuxer's own code returned, which get_next_coded_sample reports as an error unless
// it equals one of the end codes.
uint32_t get_next_stream_packet(stream_instance& stream) {
    bufstream& source = *stream.packet_stream;
    stream.packet = demux_packet{};
    if (source.auxinfo(&source, 0, DEMUX_NEXT_PACKET, &stream.packet, sizeof stream.packet) != 0) {
        demux_packet older{};
        const uint32_t code =
            source.auxinfo(&source, 0, DEMUX_NEXT_PACKET_SHORT, &older, DEMUX_SHORT_PACKET_BYTES);
        if (code != 0) {
            stream.at_end = true;
            return code;
        }
        // Overwrites just the front of the packet, so the short record must share the layout of
        // the first DEMUX_SHORT_PACKET_BYTES bytes of demux_packet.
        std::memcpy(&stream.packet, &older, DEMUX_SHORT_PACKET_BYTES);
    }
    // Without the reset, a packet that has no timing would be delivered with the duration of an
    // earlier one.
    if (exchange_record(source, DEMUX_SAMPLE_TIMING, stream.timing) != 0) stream.timing = sample_timing{};
    // An end mark on a packet that still carries bytes does not stop the stream here; that payload
    // is delivered first.
    if (stream.packet.end_of_stream && stream.packet.size == 0) {
        stream.stopped = true;
        return kStreamEnd;
    }
    if (!stream.packet.data || stream.packet.size < 0) {
        stream.at_end = true;
        return kNoPacket;
    }
    const trovixContext& context = *stream.context;
    // Shifts MXF times so that the stream starts at 0: with a start_time of 3000, a packet at 5000
    // becomes 2000. A packet without a time is left out, as the subtraction would turn
    // TROVIX_NO_TIME into what looks like a real time.
    if (context.container_type == CONTAINER_MXF && stream.item->start_time != 0 &&
        !(context.open_flags() & TVX_OPEN_MXF_ABSOLUTE) && stream.packet.time != TROVIX_NO_TIME) {
        stream.packet.time -= stream.item->start_time;
    }
    return kPacket;
}

// Joins packets from a start mark up to an end mark, the next start mark or the end of the stream.
uint32_t get_next_coded_sample(stream_instance& stream, tvx_sample_info_t* info) {
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver(stream, info);
        return TVX_OK;
    }
    // Only the count is reset; the buffer is reused, which overwrites the sample delivered before.
    stream.coded_used = 0;
    bool started = false;
    for (;;) {
        // This packet was fetched by the call before, which stopped at its start mark; fetching
        // another here would lose the beginning of the sample.
        if (stream.packet_pending) {
            stream.packet_pending = false;
        } else {
            const uint32_t fetched = get_next_stream_packet(stream);
            // A packet without bytes counts as the end too, even when it carries no end mark.
            const bool ended = fetched == kStreamEnd || fetched == kNoPacket ||
                               (fetched == kPacket && stream.packet.size == 0);
            if (ended) {
                // The last sample has no end mark of its own: the end of the stream closes it.
                if (started) break;
                return TVX_END;
            }
            if (fetched != kPacket) {
                return stream.context->fail(TVX_FAILED, "Unable to read a packet of stream %d",
                                            static_cast<int>(stream.item->stream_index));
            }
        }
        if (stream.packet.flags & PACKET_START) {
            if (started) {
                // For packets start, middle, start, the first call joins two and holds the third,
                // with which the next call begins.
                stream.packet_pending = true;
                break;
            }
            started = true;
            // The sample takes the time of its first packet; those of the packets that continue it
            // are not used.
            stream.position = stream.packet.time;
        } else if (!started) {
            // The rest of a sample whose start came before the seek.
            continue;
        }
        if (const uint32_t result = append_payload(stream)) return result;
        // An end mark closes the sample at once, with no need to fetch the packet after it.
        if (stream.packet.flags & PACKET_END) break;
    }
    deliver(stream, info);
    return TVX_OK;
}

stream_instance* stream_create(trovixContext& context, stream_item& item,
                               const tvx_stream_settings_t& settings, stream_decoder_handle* handle) {
    const bool coded = (settings.flags & TVX_STREAM_CODED) != 0;
    if (!coded && !item.decodable) {
        context.host.fail("Stream cannot be decoded");
        return nullptr;
    }
    // Emptied before the steps that may still fail, and left empty on success, since a coded
    // instance has no decoder to hand out.
    if (handle) *handle = stream_decoder_handle{};
    if (!coded) {
        context.host.fail("Decoded stream instances are not available in this build; open it in coded mode");
        return nullptr;
    }
    // The HostPtr owns the instance until release, so the early returns below free it.
    HostPtr<stream_instance> stream = make_hosted<stream_instance>(context.host, context, item);
    if (!stream) {
        context.host.fail("Unable to allocate bytes for a stream instance");
        return nullptr;
    }
    stream->settings = settings;
    stream->packet_stream = null_stream_create();
    if (!stream->packet_stream) {
        context.host.fail("Unable to create an info bufstream object");
        return nullptr;
    }
    if (context.ops.parser_create(context, *stream) != 0) {
        context.host.fail("Unable to create a stream parser");
        // The free runs even though the create failed, so parser_free has to cope with a parser
        // that is only partly set up.
        context.ops.parser_free(context, *stream);
        return nullptr;
    }
    if (item.is_video) {
        stream->seek_op = seek_video;
    } else if (item.is_audio) {
        stream->seek_op = seek_audio;
    } else if (item.is_subtitle) {
        stream->seek_op = seek_subtitle;
    } else {
        stream->seek_op = seek_private;
    }
    // From here the raw pointer in context.streams keeps track of the instance, and stream_free
    // must end it.
    context.streams.push_back(stream.get());
    return stream.release();
}

namespace {

void stream_destroy(trovixContext& context, stream_instance* stream) {
    context.ops.parser_free(context, *stream);
    // The temporary HostPtr takes the pointer and is destroyed at the end of this statement, which
    // frees the instance. The parser has to go first, because parser_free still uses the stream.
    HostPtr<stream_instance>(stream, HostDeleter<stream_instance>(context.host));
}

}  // namespace

void stream_free(trovixContext& context, stream_instance* stream) {
    // Taken off the list before it is destroyed, so the list never holds a dead pointer;
    // stream_free_all also relies on this removal to finish its loop.
    context.streams.remove(stream);
    stream_destroy(context, stream);
}

void stream_free_all(trovixContext& context) {
    while (!context.streams.empty()) stream_free(context, context.streams.front());
}

uint32_t stream_get_next(stream_instance& stream, const tvx_sample_settings_t* settings,
                         tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    if (!settings) return context.fail(TVX_INVALID, "Invalid tvx_sample_settings_t parameter");
    if (stream.asleep) return context.fail(TVX_FAILED, "Sleep mode is active");
    // A new instance has no place in the demuxer yet: the seek to the start also delivers the
    // first sample and marks the instance as positioned.
    if (!stream.positioned) {
        tvx_seek_settings_t start{};
        return stream_seek(stream, &start, settings, info);
    }
    const bool skip_marked = (context.open_flags() & TVX_OPEN_SKIP_MARKED) != 0;
    // Passing over marked samples needs info to see the mark; without it one sample is read and
    // the loop ends.
    do {
        reset_sample_info(info);
        if (const uint32_t result = get_next_coded_sample(stream, info)) return result;
    } while (skip_marked && info && info->marked);
    return TVX_OK;
}

uint32_t stream_seek(stream_instance& stream, tvx_seek_settings_t* seek,
                     const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    if (!seek) return context.fail(TVX_INVALID, "Invalid tvx_seek_settings_t parameter");
    if (stream.asleep) return context.fail(TVX_FAILED, "Sleep mode is active");
    reset_sample_info(info);
    if (const uint32_t result = stream.seek_op(stream, *seek, settings, info)) return result;
    // Set only after a seek that succeeded, so an instance whose first seek failed still starts
    // from the beginning at its next fetch.
    stream.positioned = true;
    // The seek may have landed on a marked sample; where those are skipped, reading goes on to the
    // first unmarked one. Settings may be null for a plain seek but are required for this.
    if (!info || !info->marked || !(context.open_flags() & TVX_OPEN_SKIP_MARKED)) return TVX_OK;
    if (!settings) return context.fail(TVX_INVALID, "Invalid tvx_sample_settings_t parameter");
    do {
        reset_sample_info(info);
        if (const uint32_t result = get_next_coded_sample(stream, info)) return result;
    } while (info->marked);
    return TVX_OK;
}

uint32_t stream_auxinfo(stream_instance& stream) {
    return stream.context->fail(TVX_FAILED, "Stream opened in coded mode, no decoder available");
}

// Frees the coded buffer, so data pointers delivered earlier are no longer valid. sample_ready has
// to fall with it, as it promises a sample in that buffer. The position is kept for stream_wake.
void stream_sleep(stream_instance& stream) {
    if (stream.asleep) return;
    stream.coded.reset();
    stream.coded_used = 0;
    stream.sample_ready = false;
    trovixContext& context = *stream.context;
    if (context.ops.sleep) context.ops.sleep(context, stream);
    stream.asleep = true;
}

uint32_t stream_wake(stream_instance& stream) {
    if (!stream.asleep) return TVX_OK;
    trovixContext& context = *stream.context;
    // The sleep operation may be absent, but without a wake operation the instance stays asleep.
    if (!context.ops.wake) return TVX_FAILED;
    if (const uint32_t result = context.ops.wake(context, stream)) return result;
    stream.asleep = false;
    const int64_t remembered = stream.position;
    // A negative position means there is no sample to return to, so no seek is made.
    if (remembered < 0) return TVX_OK;
    stream.position = -1;
    tvx_seek_settings_t seek{};
    seek.flags = TVX_SEEK_TIME;
    seek.position = remembered;
    uint32_t result = TVX_OK;
    if (stream.item->is_video) {
        // Positioned on the sample last delivered, so that the next fetch gives the one after it.
        seek.demux_byte_1 = 1;
        tvx_sample_settings_t settings{};
        settings.num_samples = 1;
        // Passing an info makes the seek consume the sample it finds. With null, seek_video would
        // set sample_ready and the next fetch would repeat the sample delivered before the sleep.
        tvx_sample_info_t info{};
        result = stream.seek_op(stream, seek, &settings, &info);
    } else {
        result = stream.seek_op(stream, seek, nullptr, nullptr);
    }
    // Put back to sleep, so that fetches are refused instead of reading from an unknown place.
    if (result != TVX_OK) stream.asleep = true;
    return result;
}

// Holds a coded-mode instance for the lifetime of the object. The stream is null when
// stream_create fails, so users must test it.
TrialStream::TrialStream(trovixContext& owner, stream_item& item) : context(owner) {
    tvx_stream_settings_t settings{};
    settings.title_idx = item.title_index;
    settings.stream_idx = item.stream_index;
    settings.flags = TVX_STREAM_CODED;
    stream = stream_create(owner, item, settings, nullptr);
}

TrialStream::~TrialStream() {
    if (stream) stream_free(context, stream);
}

}  // namespace trovix
