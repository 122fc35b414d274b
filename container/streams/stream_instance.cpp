#include "container/streams/stream_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "parsers/wma/frame_length.h"
#include "platform/host/ticks.h"

namespace trovix {
namespace {

/// Samples whose time lies beyond the target that a coded seek reads before it stops: enough for any
/// reordering of B-frames, so that a seek across a gap in the times does not read the rest of the stream.
constexpr int kReorderWindow = 16;

/// `decode_on` found the pictures' times uneven: a seek must find the frame.
constexpr uint32_t kUnevenTimes = 0xFFFFFFFD;

void clear_delivery(stream_instance& stream) {
    stream.at_end = false;
    stream.stopped = false;
    stream.packet_pending = false;
    stream.sample_ready = false;
    stream.packet = demux_packet{};
    stream.session.packet_consumed = 0;
    stream.session.packet_time_sent = false;
}

bool decoded_mode(const stream_instance& stream) { return !stream.coded_mode(); }

uint32_t next_coded(stream_instance& stream, const tvx_sample_settings_t&, tvx_sample_info_t* info) {
    return get_next_coded_sample(stream, info);
}

uint32_t next_video(stream_instance& stream, const tvx_sample_settings_t& settings, tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    DecoderSession& session = stream.session;
    tvx_sample_info_t local{};
    tvx_sample_info_t& out = info ? *info : local;
    // With marked samples passed over, a marked picture is decoded but not written: only what is delivered
    // goes into the host's frame.
    const bool skip_marked = info && (context.open_flags() & TVX_OPEN_SKIP_MARKED);
    tvx_sample_settings_t unwritten = settings;
    unwritten.p_frame = nullptr;
    const tvx_sample_settings_t& decoded = skip_marked && session.video_info ? unwritten : settings;
    if (session.input_ended && !stream.sample_ready) {
        // The seek ended the decoder's input at the picture delivered: the same seek again, feeding on.
        if (stream.position == TROVIX_NO_TIME)
            return context.fail(TVX_FAILED, "The picture sought has no time to read on from");
        const int64_t delivered = stream.frame_number;
        if (const uint32_t result = return_to(stream, stream.position)) return result;
        stream.frame_number = delivered;
    }
    const int64_t frame = std::exchange(stream.frame_number, -1);
    for (;;) {
        if (const uint32_t result = session.video_frame(context, stream, decoded, out)) return result;
        stream.position = out.time;
        if (!skip_marked || !out.marked) break;
        out = tvx_sample_info_t{};
        out.time = -1;
    }
    if (session.video_info) {
        if (const uint32_t result = session.video_info(context, stream, settings)) return result;
    }
    if (frame >= 0) stream.frame_number = frame + 1;
    return TVX_OK;
}

uint32_t next_audio(stream_instance& stream, const tvx_sample_settings_t& settings, tvx_sample_info_t* info) {
    DecoderSession& session = stream.session;
    tvx_sample_info_t local{};
    tvx_sample_info_t& out = info ? *info : local;
    if (session.audio_output_off) {
        out.count = 0;
        return TVX_OK;
    }
    const int64_t before = stream.position;
    if (const uint32_t result = session.audio_decode(*stream.context, stream, settings, out)) return result;
    // The samples follow the ones delivered before, from the sample that the last seek found: a count stays
    // exact where packet times are rounded (ASF's milliseconds) or missing (samples left over from a packet
    // whose time was handed out already).
    const int64_t start = before >= 0 ? before : out.time;
    const stream_item& item = *stream.item;
    // MP4 counts the samples of its tracks: the last coded frame decodes whole, and what it gives past the
    // count is padding, which neither the track's duration nor its sample count holds.
    if (stream.context->container_type == CONTAINER_MP4 && item.sample_count > 0 &&
        item.ticks_per_sample > 0) {
        const int64_t first =
            std::llround(static_cast<double>(start - item.start_time) / item.ticks_per_sample);
        const int64_t left = std::max<int64_t>(item.sample_count - first, 0);
        if (out.count > left) out.count = static_cast<uint32_t>(left);
        if (out.count == 0) return TVX_END;
    }
    stream.position = start + static_cast<int64_t>(out.count * item.ticks_per_sample);
    return TVX_OK;
}

uint32_t next_subtitle(stream_instance& stream, const tvx_sample_settings_t& settings,
                       tvx_sample_info_t* info) {
    tvx_sample_info_t local{};
    tvx_sample_info_t& out = info ? *info : local;
    if (const uint32_t result = stream.session.subtitle_next(*stream.context, stream, settings, out)) {
        return result;
    }
    stream.position = out.time;
    return TVX_OK;
}

/// Decodes and drops `count` samples after an audio seek, so that delivery starts at the target.
uint32_t skip_audio_samples(stream_instance& stream, int64_t count) {
    DecoderSession& session = stream.session;
    HostBuffer scratch;
    const size_t chunk = 4096;
    if (!scratch.allocate(stream.context->host, chunk * std::max<uint32_t>(session.out_frame_bytes, 1))) {
        return stream.context->fail(TVX_NO_MEMORY, "Could not allocate memory for an audio frame buffer");
    }
    while (count > 0) {
        tvx_sample_settings_t settings{};
        settings.num_samples = static_cast<uint32_t>(std::min<int64_t>(count, chunk));
        settings.destination = scratch.data();
        tvx_sample_info_t info{};
        if (const uint32_t result = session.audio_decode(*stream.context, stream, settings, info))
            return result;
        if (info.count == 0) break;
        count -= info.count;
    }
    return TVX_OK;
}

void reset_sample_info(tvx_sample_info_t* info) {
    if (!info) return;
    info->time = -1;
    std::memset(reinterpret_cast<uint8_t*>(info) + 8, 0, 24);
    info->duration = 0;
}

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
    const size_t size = static_cast<size_t>(stream.packet.size);
    const size_t needed = stream.coded_used + size;
    if (needed > stream.coded.size()) {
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
    if (!settings) return TVX_OK;
    return stream.next_op(stream, *settings, info);
}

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

/// The samples before a seek's target that a restarted decoder must be given so that it decodes the target
/// as a decode from the start does; 0 for a format without such a history.
int64_t warm_up_samples(const stream_item& item) {
    const uint32_t type = item.format.stream_type;
    // An AAC frame overlaps the one before it (ISO/IEC 14496-3, the filterbank's overlap-add), and a decoder
    // just reset gives its first frame without the overlap too: two frames.
    if (type == STREAM_AAC || is_aac_type(type)) return 2 * aac_frame_samples(item);
    // AC-3 and E-AC-3 blocks overlap those of the frame before (ATSC A/52, the TDAC transform): two frames
    // of six blocks.
    if (type == STREAM_AC3 || type == STREAM_EAC3) return 2 * 1536;
    // The speech decoder's predictors (the gains, the line spectral frequencies, the pitch) settle within ten
    // frames of 20 ms (3GPP TS 26.090 and 26.190) to within a few steps of a decode from the start.
    if (type == STREAM_AMR) return 10 * int64_t{item.merged.audio.sample_rate} / 50;
    if (type == STREAM_MPEG1_AUDIO || type == STREAM_MPEG2_AUDIO) {
        // A Layer III frame's main data may begin up to 511 bytes before its header, in the frames before it
        // (ISO/IEC 11172-3, the bit reservoir), and its granules overlap: ten frames cover the reservoir at
        // the lowest rates. Layers I and II have only the synthesis filterbank's history: two frames.
        const uint32_t frame = item.merged.audio.sample_rate >= 32000 ? 1152 : 576;
        return item.merged.audio.format_code == 3 ? 10 * frame : 2 * frame;
    }
    return 0;
}

/// The sample frames of every coded frame of the stream, where the format fixes them; 0 where it does not
/// (E-AC-3 frames hold one, two, three or six blocks) or is not known here (AAC with SBR).
int64_t fixed_frame_samples(const stream_item& item) {
    const uint32_t type = item.format.stream_type;
    if ((type == STREAM_AAC || is_aac_type(type)) && item.aac_extension == AAC_SBR_NONE) return 1024;
    if (type == STREAM_AC3) return 1536;  // ATSC A/52: six blocks of 256
    if (type == STREAM_MPEG1_AUDIO || type == STREAM_MPEG2_AUDIO) {
        // ISO/IEC 11172-3 and 13818-3: 384 samples in Layer I, 1152 in Layer II, and in Layer III 1152 or,
        // below 32 kHz, 576.
        const audio_details& audio = item.merged.audio;
        if (audio.format_code == 1) return 384;
        if (audio.format_code == 3 && audio.sample_rate < 32000) return 576;
        return audio.format_code == 2 || audio.format_code == 3 ? 1152 : 0;
    }
    return 0;
}

/// The samples to decode and drop after a seek, from the time of the frame at which the demuxer resumed to
/// the target. A multiplex gives a frame's time to a tick of 90 kHz only (ISO/IEC 13818-1, the PTS), which
/// may put it before the frame's first sample: a frame whose time lies within that tick of a whole number
/// of frames from sample 0 is taken to begin there.
int64_t samples_before_target(const stream_instance& stream, const SeekTimes& times) {
    const stream_item& item = *stream.item;
    const double per_sample = item.ticks_per_sample;
    if (!(per_sample > 0)) return 0;
    // Rounded: both times are whole ticks, and a sample lasts a fraction of one more or less.
    const int64_t by_times = std::llround(static_cast<double>(times.target - times.resume) / per_sample);
    const int64_t frame = fixed_frame_samples(item);
    if (frame == 0) return by_times;
    const int64_t origin = -seek_time_of(stream, 0);  // the time of sample 0
    const double resumed = static_cast<double>(times.resume - origin) / per_sample;
    const double frames = std::round(resumed / static_cast<double>(frame));
    // A tick of 90 kHz, and one of 27 MHz for the rounding of the times.
    constexpr double kPtsTick = static_cast<double>(kTicksPerSecond) / 90000 + 1;
    if (std::abs(resumed - frames * static_cast<double>(frame)) * per_sample > kPtsTick) return by_times;
    const int64_t target = std::llround(static_cast<double>(times.target - origin) / per_sample);
    return target - static_cast<int64_t>(frames) * frame;
}

/// Whether only a decode from the stream's start gives a sample as reading in order gives it: WMA version 1
/// fills bands with noise from a generator that runs on from the stream's first frame, and no frame tells
/// its state (a restarted decoder draws from the generator's start).
bool needs_the_whole_history(const stream_instance& stream) {
    if (stream.item->format.stream_type != STREAM_WMA) return false;
    const ByteSpan extra = extra_data(stream);
    asf_audio_format format{};
    if (extra.size() < sizeof format) return false;
    std::memcpy(&format, extra.data(), sizeof format);
    return format.format_tag == SPL_WMA::kVersion1Tag;
}

/// Resumes the decoder early enough before the target that the samples from the target on are those of a
/// decode from the start; what the frames before give is decoded and dropped with the other samples before
/// the target.
uint32_t resume_before_the_history(stream_instance& stream, const tvx_seek_settings_t& seek,
                                   SeekTimes& times) {
    trovixContext& context = *stream.context;
    const stream_item& item = *stream.item;
    const bool whole = needs_the_whole_history(stream);
    const int64_t history = warm_up_samples(item);
    if ((history == 0 && !whole) || times.resume <= 0 || !(item.ticks_per_sample > 0)) return TVX_OK;
    const bool by_time = (seek.flags & TVX_SEEK_TIME) != 0;
    const int64_t back =
        by_time ? std::llround(static_cast<double>(history) * item.ticks_per_sample) : history;
    tvx_seek_settings_t earlier = seek;
    earlier.position = std::max<int64_t>(seek.position - back, 0);
    if (whole) {
        // From sample 0, whatever the target was asked by.
        earlier.flags &= ~uint32_t{TVX_SEEK_TIME};
        earlier.position = 0;
    }
    SeekTimes warm;
    // The frame found may start before time 0: the encoder delay of an MP4 track, which its edit list hides.
    if (context.ops.audio_seek(context, stream, earlier, warm) == TVX_OK && warm.resume != TROVIX_NO_TIME &&
        warm.resume < times.resume) {
        times.resume = warm.resume;
        return TVX_OK;
    }
    // Where the earlier seek found nothing better, the first seek's place is taken again.
    tvx_seek_settings_t again = seek;
    return context.ops.audio_seek(context, stream, again, times);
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
    DecoderSession& session = stream.session;
    PcmUnitSeek by_units;
    if (!subtitle && decoded_mode(stream) && numbers_pcm_units(stream, seek)) {
        if (const uint32_t result = seek_pcm_units(context, stream, seek, by_units)) return result;
        times = by_units.times;
    } else {
        auto* seek_fn = subtitle ? context.ops.subtitle_seek : context.ops.audio_seek;
        if (const uint32_t result = seek_fn(context, stream, seek, times)) return result;
        if (!subtitle && decoded_mode(stream) && !session.audio_output_off) {
            if (const uint32_t result = resume_before_the_history(stream, seek, times)) return result;
        }
    }
    clear_delivery(stream);
    if (decoded_mode(stream) && subtitle) {
        if (const uint32_t result = session.subtitle_reset(context, stream, seek)) return result;
    } else if (decoded_mode(stream)) {
        session.carry_samples = 0;
        session.carry_offset = 0;
        session.pcm_cut_group.clear();
        session.unit_time_unused = false;
        session.timestamps.clear();
        if (session.audio_output_off) {
            stream.position = times.target;
            return TVX_OK;
        }
        reset_audio_decoder(stream, seek.position);
        session.pcm_lead_bytes = by_units.lead_bytes;
        const int64_t skip = by_units.skip >= 0 ? by_units.skip : samples_before_target(stream, times);
        if (skip >= 1) {
            if (const uint32_t result = skip_audio_samples(stream, skip)) {
                stream.position = times.resume;
                return result;
            }
        }
    }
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

/// Decodes from where the demuxer resumed up to the frame shown at the target.
uint32_t seek_decoded_video(stream_instance& stream, const tvx_seek_settings_t& seek, const SeekTimes& times,
                            const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    DecoderSession& session = stream.session;
    session.ready_status = 0;
    session.input_ended = false;
    if (const uint32_t result = session.video_config(context, stream, seek)) return result;
    session.seek_mark = seek.mark;
    // Unless the host reads on from the frame, the decoder's input ends after its picture.
    session.ends_input_here = session.ends_input_at_target && !std::exchange(session.feed_on, false);
    session.input_end_target = times.target;
    session.target_pushed = false;
    struct InputEndsHere {
        DecoderSession& session;
        ~InputEndsHere() { session.ends_input_here = false; }
    } restore{session};
    tvx_sample_settings_t one{};
    one.num_samples = 1;
    const tvx_sample_settings_t& wanted = settings ? *settings : one;
    tvx_sample_info_t local{};
    local.time = times.target;
    tvx_sample_info_t& out = info ? *info : local;
    // The frames before the target are decoded but not written.
    tvx_sample_settings_t unwritten = wanted;
    unwritten.p_frame = nullptr;
    const double low = static_cast<double>(times.target) - stream.item->ticks_per_sample * 0.5;
    const tvx_sample_settings_t& each = session.video_info ? unwritten : wanted;
    for (;;) {
        if (const uint32_t result = session.video_frame(context, stream, each, out)) return result;
        stream.position = out.time;
        // A picture without time ends the search; one before the start (an MXF track's offset, the pictures
        // that an MP4 edit list hides) is compared as any other.
        if (out.time == TROVIX_NO_TIME) break;
        if (static_cast<double>(out.time) >= low) break;
    }
    if (session.video_info) {
        if (const uint32_t result = session.video_info(context, stream, wanted)) return result;
    }
    if (!info) stream.sample_ready = true;
    return TVX_OK;
}

/// A frame a little ahead of the one last delivered is reached by decoding on, as reading in order does, when
/// nothing that the seek would change differs: the same decoder settings, frames counted at the stream's
/// rate.
bool may_decode_on(const stream_instance& stream, const tvx_seek_settings_t& seek,
                   const tvx_sample_info_t* info) {
    const double duration = stream.item->ticks_per_sample;
    if (!decoded_mode(stream) || !info || seek.flags != 0 || stream.frame_number < 0 || !(duration > 0)) {
        return false;
    }
    if (stream.at_end || stream.stopped || stream.sample_ready) return false;
    if (seek.decode_mode != stream.session.mode_word || seek.pass_through != stream.session.aux_value)
        return false;
    // At most a second of frames, as the importer family steps on.
    const int64_t limit = std::max<int64_t>(1, std::llround(static_cast<double>(kTicksPerSecond) / duration));
    const int64_t ahead = seek.position - stream.frame_number;
    return ahead >= 1 && ahead <= limit;
}

/// Decodes on from the frame last delivered to the one asked for, writing only that one. kNoData when the
/// pictures' times do not step evenly from the last one delivered to it (a gap, a change of rate): then the
/// frame shown at the asked frame's time may be another, and only a seek finds it.
uint32_t decode_on(stream_instance& stream, const tvx_seek_settings_t& seek,
                   const tvx_sample_settings_t* settings, tvx_sample_info_t& out) {
    trovixContext& context = *stream.context;
    DecoderSession& session = stream.session;
    tvx_sample_settings_t one{};
    one.num_samples = 1;
    const tvx_sample_settings_t& wanted = settings ? *settings : one;
    tvx_sample_settings_t unwritten = wanted;
    unwritten.p_frame = nullptr;
    const int64_t ahead = seek.position - std::exchange(stream.frame_number, -1);
    const int64_t start = stream.position;
    for (int64_t step = 1; step <= ahead; ++step) {
        const bool last = step == ahead;
        // As a seek does: the frames before the target are decoded but not written, where the codec lets the
        // picture be written afterwards.
        const tvx_sample_settings_t& each = last || !session.video_info ? wanted : unwritten;
        reset_sample_info(&out);
        if (const uint32_t result = session.video_frame(context, stream, each, out)) return result;
        stream.position = out.time;
        // A picture that only decodes is not a frame of the host's where marked samples are passed over: the
        // count no longer holds, and a seek finds the frame.
        if (out.marked && (context.open_flags() & TVX_OPEN_SKIP_MARKED)) return kUnevenTimes;
    }
    const double expected =
        static_cast<double>(start) + static_cast<double>(ahead) * stream.item->ticks_per_sample;
    if (start < 0 || out.time < 0 ||
        std::abs(static_cast<double>(out.time) - expected) >= stream.item->ticks_per_sample * 0.5) {
        return kUnevenTimes;
    }
    if (session.video_info) {
        if (const uint32_t result = session.video_info(context, stream, wanted)) return result;
    }
    stream.frame_number = seek.position;
    return TVX_OK;
}

/// Seeks a video instance. In coded mode a target in a gap of the times lands on the first sample after the
/// gap, as a decoded seek does; `in_gap` says that the seek is already the one that lands there.
uint32_t seek_video_to(stream_instance& stream, tvx_seek_settings_t& seek,
                       const tvx_sample_settings_t* settings, tvx_sample_info_t* info, bool in_gap) {
    trovixContext& context = *stream.context;
    DecoderSession& session = stream.session;
    // A host that asks for a frame a little ahead of the one that a seek ended the decoder's input at steps
    // on: this seek feeds on past its frame, and the next ones decode on from there.
    if (session.input_ended && may_decode_on(stream, seek, info)) {
        session.feed_on = true;
    } else if (may_decode_on(stream, seek, info)) {
        seek.mark = 0;
        const uint32_t result = decode_on(stream, seek, settings, *info);
        if (result != kUnevenTimes) return result;
        reset_sample_info(info);
    }
    stream.frame_number = -1;
    SeekTimes times;
    if (const uint32_t result = context.ops.video_seek(context, stream, seek, times)) return result;
    if (seek.flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY)) return TVX_OK;
    clear_delivery(stream);
    stream.packet.decode_only = static_cast<uint8_t>(seek.mark != 0);
    if (decoded_mode(stream)) {
        const uint32_t result = seek_decoded_video(stream, seek, times, settings, info);
        if (result == TVX_OK && seek.flags == 0 && info) stream.frame_number = seek.position;
        return result;
    }
    tvx_sample_info_t local{};
    tvx_sample_info_t* out = info ? info : &local;
    const double half = stream.item->ticks_per_sample * 0.5;
    const double low = std::max(0.0, static_cast<double>(times.target) - half);
    const double high = static_cast<double>(times.target) + half;
    int beyond = 0;
    int64_t first_beyond = TROVIX_NO_TIME;  // the earliest time past the target
    for (;;) {
        reset_sample_info(out);
        const uint32_t result = get_next_coded_sample(stream, out);
        const bool gap_at_end = result == TVX_END && first_beyond != TROVIX_NO_TIME;
        if (result != TVX_OK && !(gap_at_end && !in_gap)) return result;
        const auto time = static_cast<double>(out->time);
        const bool past = result != TVX_OK || time > high;
        if (!past && time >= low) break;
        if (result == TVX_OK && past && (first_beyond == TROVIX_NO_TIME || out->time < first_beyond))
            first_beyond = out->time;
        // Past the target a few samples later still, or at the end: the target lies in a gap of the times.
        if (past && (++beyond >= kReorderWindow || result != TVX_OK)) {
            if (in_gap) break;  // the demuxer resumed beyond the sample: the one reached stands
            // The seek starts again from the first sample after the gap, so that none of those after it is
            // passed over.
            tvx_seek_settings_t again{};
            again.flags = TVX_SEEK_TIME;
            again.position = seek_time_of(stream, first_beyond);
            return seek_video_to(stream, again, settings, info, true);
        }
    }
    if (!info) stream.sample_ready = true;
    return TVX_OK;
}

uint32_t seek_video(stream_instance& stream, tvx_seek_settings_t& seek, const tvx_sample_settings_t* settings,
                    tvx_sample_info_t* info) {
    return seek_video_to(stream, seek, settings, info, false);
}

}  // namespace

uint32_t get_next_stream_packet(stream_instance& stream) {
    bufstream& source = *stream.packet_stream;
    stream.packet = demux_packet{};
    stream.session.packet_consumed = 0;
    if (source.auxinfo(&source, 0, DEMUX_NEXT_PACKET, &stream.packet, sizeof stream.packet) != 0) {
        demux_packet older{};
        const uint32_t code =
            source.auxinfo(&source, 0, DEMUX_NEXT_PACKET_SHORT, &older, DEMUX_SHORT_PACKET_BYTES);
        if (code != 0) {
            stream.at_end = true;
            return code;
        }
        std::memcpy(&stream.packet, &older, DEMUX_SHORT_PACKET_BYTES);
    }
    if (exchange_record(source, DEMUX_SAMPLE_TIMING, stream.timing) != 0) stream.timing = sample_timing{};
    if (stream.packet.end_of_stream && stream.packet.size == 0) {
        stream.stopped = true;
        return kStreamEnd;
    }
    if (!stream.packet.data || stream.packet.size < 0) {
        stream.at_end = true;
        return kNoPacket;
    }
    const trovixContext& context = *stream.context;
    if (context.container_type == CONTAINER_MXF && stream.item->start_time != 0 &&
        !(context.open_flags() & TVX_OPEN_MXF_ABSOLUTE) && stream.packet.time != TROVIX_NO_TIME) {
        stream.packet.time -= stream.item->start_time;
    }
    return kPacket;
}

uint32_t get_next_coded_sample(stream_instance& stream, tvx_sample_info_t* info) {
    if (stream.sample_ready) {
        stream.sample_ready = false;
        deliver(stream, info);
        return TVX_OK;
    }
    stream.coded_used = 0;
    bool started = false;
    for (;;) {
        if (stream.packet_pending) {
            stream.packet_pending = false;
        } else {
            const uint32_t fetched = get_next_stream_packet(stream);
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
                stream.packet_pending = true;
                break;
            }
            started = true;
            stream.position = stream.packet.time;
        } else if (!started) {
            // The rest of a sample whose start came before the seek.
            continue;
        }
        if (const uint32_t result = append_payload(stream)) return result;
        if (stream.packet.flags & PACKET_END) break;
    }
    deliver(stream, info);
    return TVX_OK;
}

namespace {

/// The bytes of one sample frame of decoded audio, by bits per sample; 0 for a depth that is not served.
uint32_t sample_bytes(uint32_t bits) {
    switch (bits) {
        case 8: return 1;
        case 16: return 2;
        case 20:
        case 24: return 3;
        case 32: return 4;
        case 64: return 8;
        default: return 0;
    }
}

/// Chooses the operations of a decoded instance and opens its decoder.
uint32_t set_up_decoded(trovixContext& context, stream_instance& stream, stream_decoder_handle* handle) {
    const stream_item& item = *stream.item;
    DecoderSession& session = stream.session;
    session.mode_word = stream.settings.decode_mode;
    if (item.is_video) {
        stream.next_op = next_video;
    } else if (item.is_audio) {
        stream.next_op = next_audio;
        session.out_channels = item.merged.audio.channels;
        session.out_bits = item.merged.audio.bits_per_sample;
        if (session.out_bits == 0 && !item.is_pcm) session.out_bits = 16;  // the decoders' default output
        session.out_frame_bytes = sample_bytes(session.out_bits) * session.out_channels;
        session.out_format = session.out_bits == 8 ? 0 : 4;
        if (session.out_frame_bytes == 0) {
            return context.fail(TVX_FAILED, "Unsupported audio format: %d bits in %d channels",
                                static_cast<int>(session.out_bits), static_cast<int>(session.out_channels));
        }
    } else if (item.is_subtitle) {
        stream.next_op = next_subtitle;
    } else {
        return context.fail(TVX_FAILED, "Unsupported stream type");
    }
    if (const uint32_t opened = open_stream_decoder(context, stream)) return opened;
    if (handle) {
        handle->decoder = session.decoder.get();
        const uint32_t type = item.format.stream_type;
        handle->is_ddp = static_cast<uint8_t>((type == STREAM_AC3 || type == STREAM_EAC3) && session.is_ddp);
    }
    return TVX_OK;
}

}  // namespace

int64_t seek_time_of(const stream_instance& stream, int64_t time) {
    const bool from_start = stream.context->container_type <= CONTAINER_MPEG2_TRANSPORT;
    return from_start ? time - stream.item->start_time : time;
}

stream_instance* stream_create(trovixContext& context, stream_item& item,
                               const tvx_stream_settings_t& settings, stream_decoder_handle* handle) {
    const bool coded = (settings.flags & TVX_STREAM_CODED) != 0;
    if (!coded && !item.decodable) {
        context.host.fail("Stream cannot be decoded");
        return nullptr;
    }
    if (handle) *handle = stream_decoder_handle{};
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
    stream->next_op = next_coded;
    if (!coded && set_up_decoded(context, *stream, handle) != TVX_OK) {
        if (handle) *handle = stream_decoder_handle{};
        close_stream_decoder(*stream);
        context.ops.parser_free(context, *stream);
        return nullptr;
    }
    context.streams.push_back(stream.get());
    return stream.release();
}

namespace {

void stream_destroy(trovixContext& context, stream_instance* stream) {
    close_stream_decoder(*stream);
    context.ops.parser_free(context, *stream);
    HostPtr<stream_instance>(stream, HostDeleter<stream_instance>(context.host));
}

}  // namespace

void stream_free(trovixContext& context, stream_instance* stream) {
    context.streams.remove(stream);
    stream_destroy(context, stream);
}

void stream_free_all(trovixContext& context) {
    while (!context.streams.empty()) stream_free(context, context.streams.front());
}

namespace {

/// Decoded audio is written at the request's destination, which must be there.
uint32_t check_destination(const stream_instance& stream, const tvx_sample_settings_t* settings) {
    if (!settings || !stream.item->is_audio || stream.coded_mode() || settings->destination) return TVX_OK;
    return stream.context->fail(TVX_INVALID, "Invalid tvx_sample_settings_t.destination parameter");
}

uint32_t check_sample_settings(const stream_instance& stream, const tvx_sample_settings_t* settings) {
    const trovixContext& context = *stream.context;
    if (!settings) return context.fail(TVX_INVALID, "Invalid tvx_sample_settings_t parameter");
    if (stream.item->is_audio && settings->num_samples == 0) {
        return context.fail(TVX_INVALID,
                            "Invalid tvx_sample_settings_t.num_samples parameter for audio stream");
    }
    return check_destination(stream, settings);
}

}  // namespace

uint32_t stream_get_next(stream_instance& stream, const tvx_sample_settings_t* settings,
                         tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    if (const uint32_t refused = check_sample_settings(stream, settings)) return refused;
    if (stream.asleep) return context.fail(TVX_FAILED, "Sleep mode is active");
    if (!stream.positioned) {
        // The first sample: time 0 is the start of every stream, and the only start that a private stream,
        // which has no sample numbers, can be sought to.
        tvx_seek_settings_t start{};
        if (stream.seek_op == seek_private) start.flags = TVX_SEEK_TIME;
        return stream_seek(stream, &start, settings, info);
    }
    const bool skip_marked = (context.open_flags() & TVX_OPEN_SKIP_MARKED) != 0;
    do {
        reset_sample_info(info);
        if (const uint32_t result = stream.next_op(stream, *settings, info)) return result;
    } while (skip_marked && info && info->marked);
    return TVX_OK;
}

uint32_t stream_seek(stream_instance& stream, tvx_seek_settings_t* seek,
                     const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    trovixContext& context = *stream.context;
    if (!seek) return context.fail(TVX_INVALID, "Invalid tvx_seek_settings_t parameter");
    if (stream.asleep) return context.fail(TVX_FAILED, "Sleep mode is active");
    if (const uint32_t refused = check_destination(stream, settings)) return refused;
    reset_sample_info(info);
    if (stream.item->is_video && (seek->flags & (TVX_SEEK_NEXT_KEY | TVX_SEEK_PREVIOUS_KEY))) {
        // Only the key frame is looked for, but the demuxer has moved to it: the instance goes back to the
        // sample it delivered last, so that the next fetch gives the one after it as before, or to where a
        // new instance starts.
        const int64_t remembered = stream.position;
        const bool was_positioned = stream.positioned;
        if (const uint32_t result = stream.seek_op(stream, *seek, settings, info)) return result;
        if (!was_positioned || remembered < 0) {
            stream.positioned = false;
            return TVX_OK;
        }
        const int64_t found = seek->position;
        const uint32_t result = return_to(stream, remembered);
        seek->position = found;
        return result;
    }
    if (const uint32_t result = stream.seek_op(stream, *seek, settings, info)) return result;
    stream.positioned = true;
    if (!info || !info->marked || !(context.open_flags() & TVX_OPEN_SKIP_MARKED)) return TVX_OK;
    if (const uint32_t refused = check_sample_settings(stream, settings)) return refused;
    do {
        reset_sample_info(info);
        if (const uint32_t result = stream.next_op(stream, *settings, info)) return result;
    } while (info->marked);
    return TVX_OK;
}

uint32_t stream_auxinfo(stream_instance& stream, uint32_t offset, uint32_t id, void* buffer, int32_t size) {
    if (stream.coded_mode()) {
        return stream.context->fail(TVX_FAILED, "Stream opened in coded mode, no decoder available");
    }
    return decoder_auxinfo(*stream.context, stream, offset, id, buffer, size);
}

void stream_sleep(stream_instance& stream) {
    if (stream.asleep) return;
    if (!stream.coded_mode()) close_stream_decoder(stream);
    stream.coded.reset();
    stream.coded_used = 0;
    stream.sample_ready = false;
    trovixContext& context = *stream.context;
    if (context.ops.sleep) context.ops.sleep(context, stream);
    stream.asleep = true;
}

uint32_t return_to(stream_instance& stream, int64_t remembered) {
    stream.position = -1;
    tvx_seek_settings_t seek{};
    seek.flags = TVX_SEEK_TIME;
    seek.position = seek_time_of(stream, remembered);
    if (!stream.item->is_video) return stream.seek_op(stream, seek, nullptr, nullptr);
    // Positioned on the sample last delivered, so that the next fetch gives the one after it.
    seek.demux_byte_1 = 1;
    stream.session.feed_on = true;
    tvx_sample_settings_t settings{};
    settings.num_samples = 1;
    tvx_sample_info_t info{};
    return stream.seek_op(stream, seek, &settings, &info);
}

uint32_t stream_wake(stream_instance& stream) {
    if (!stream.asleep) return TVX_OK;
    trovixContext& context = *stream.context;
    if (!context.ops.wake) return TVX_FAILED;
    if (const uint32_t result = context.ops.wake(context, stream)) return result;
    if (!stream.coded_mode()) {
        if (const uint32_t opened = open_stream_decoder(context, stream)) return opened;
    }
    stream.asleep = false;
    const int64_t remembered = stream.position;
    const uint32_t type = stream.item->format.stream_type;
    const bool avc =
        stream.item->is_video && (type == STREAM_AVC || type == STREAM_MVC_VIEW || type == STREAM_MVC);
    tvx_seek_settings_t seek{};
    seek.flags = TVX_SEEK_TIME;
    tvx_sample_settings_t one{};
    one.num_samples = 1;
    tvx_sample_info_t scratch{};
    // An AVC decoder learns its parameter sets from the stream's start before it can resume in the middle.
    if (avc && remembered != 0) {
        // Without a position the frame found stays ready for the next fetch.
        if (const uint32_t result = stream.seek_op(stream, seek, &one, remembered < 0 ? nullptr : &scratch)) {
            stream.asleep = true;
            return result;
        }
    }
    if (remembered < 0) return TVX_OK;
    const uint32_t result = return_to(stream, remembered);
    if (result != TVX_OK) stream.asleep = true;
    return result;
}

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
