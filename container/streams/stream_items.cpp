// Stream items: the container's description merged with the stream's own first headers, and the records
// through which the host reads them.
#include <cmath>
#include <cstring>

#include "container/streams/aac_sbr_detection.h"
#include "container/streams/audio_headers.h"
#include "container/streams/stream_instance.h"
#include "video/detection/detect_video_stream.h"

namespace trovix {
namespace {

// Linear scan over a short list; an empty list gives false.
bool in(uint32_t type, std::initializer_list<uint32_t> types) {
    for (uint32_t one : types) {
        if (one == type) return true;
    }
    return false;
}

/// Step 1 of the build: what the stream type, its extra data and the adapter's mark allow.
bool decodable_by_type(const stream_format& format) {
    // Each test below returns at once, so a type is judged by the first rule that names it, and a
    // type that no rule names ends up not decodable.
    const uint32_t type = format.stream_type;
    // Extra data counts only with both a size and a pointer, so a size without bytes is treated as
    // no configuration.
    const bool extra = format.extra_data_size > 0 && format.extra_data;
    if (type == STREAM_DVD_SUBPICTURE) return true;
    if (in(type, {2,   3,   4,   5,   10,  11,  12,  13,  131, 132, 133, 134, 140, 141,
                  142, 143, 150, 151, 152, 153, 160, 172, 202, 203, 210, 230, 231, 240})) {
        // These types depend on their configuration: without extra data the answer is final and no
        // later rule is tried.
        return extra;
    }
    // AES3 samples from a container (an MXF file's sound element) carry no configuration: the library
    // converts them itself from the sample size and channels of the container's description.
    if (type == STREAM_AES3_382M || type == STREAM_AES3_331M) {
        // The details are read as audio details on the strength of the stream type alone, so the
        // adapter must supply that record for an AES3 type. A null pointer is accepted and leaves
        // the decision to the extra data.
        const auto* audio = static_cast<const audio_details*>(format.details);
        return extra || (audio && audio->channels > 0 &&
                         (audio->bits_per_sample == 16 || audio->bits_per_sample == 24));
    }
    // These types are accepted without any extra data.
    if (in(type, {14, 15, 20, 25, 26, 30, 201, 232, 233, 241, 242})) return true;
    // WMA passes with exactly 1008 bytes of extra data; 1007 or 1009 make the stream not
    // decodable.
    return type == STREAM_WMA && format.extra_data_size == 1008;
}

// Tells whether the module that the session would load for this item is there. It must pick
// modules the way codec_of and load_decoder_module do, or an item is marked decodable and then
// fails to open. Types without a case need no check here and pass.
bool video_module_present(const trovixContext& context, const stream_item& item) {
    const DecoderAvailability& table = context.decoders;
    switch (item.format.stream_type) {
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO: return available(table, ComponentId::mp2v);
        case STREAM_MPEG4_VIDEO:
        case STREAM_H263: return available(table, ComponentId::mp4v);
        // A stream with further views is decoded by the MVC session, whatever its type.
        case STREAM_AVC: return available(table, item.view_count >= 2 ? ComponentId::mvc : ComponentId::avc);
        case STREAM_MVC_VIEW:
        case STREAM_MVC: return available(table, ComponentId::mvc);
        case STREAM_HEVC: return available(table, ComponentId::hevc);
        case STREAM_PRORES: return available(table, ComponentId::prores);
        case STREAM_VC1: return available(table, ComponentId::vc1);
        case STREAM_J2K: return available(table, ComponentId::j2k);
        case STREAM_VC3: return available(table, ComponentId::vc3);
        // The session decodes through mjpg_vdec's frame entry: without it the stream cannot be decoded.
        case STREAM_MJPEG: return available(table, ComponentId::mjpg);
        case STREAM_DV: {
            // The dv100 slot serves any rate. Without it a rate above 50 has no decoder, 26 to 50
            // needs dv50, and 25 or less takes dv50 or dv25. The bounds 25 and 50 are those that
            // load_decoder_module uses.
            if (available(table, DecoderSlot::dv100)) return true;
            const uint32_t rate = dv_data_rate(item.merged.video.profile);
            if (rate > 50) return false;
            if (rate > 25) return available(table, DecoderSlot::dv50);
            return available(table, DecoderSlot::dv50) || available(table, DecoderSlot::dv25);
        }
        default: return true;
    }
}

// The audio counterpart, asked by type alone. build_audio_item calls it after it has folded the
// variant types, so the variants need no cases here.
bool audio_module_present(const trovixContext& context, uint32_t type) {
    const DecoderAvailability& table = context.decoders;
    switch (type) {
        case STREAM_MPEG1_AUDIO:
        case STREAM_MPEG2_AUDIO: return available(table, ComponentId::mpa);
        case STREAM_AAC:
        case STREAM_AAC_RAW:
        case STREAM_AAC_LATM:
        case STREAM_AAC_ADTS: return available(table, ComponentId::aac);
        // Either component will do for AC-3, while E-AC-3 below insists on ddp.
        case STREAM_AC3: return available(table, ComponentId::ddp) || available(table, ComponentId::dd);
        case STREAM_EAC3: return available(table, ComponentId::ddp);
        case STREAM_AMR: return available(table, ComponentId::amr);
        // The session loads wma_adec: without it the stream cannot be decoded.
        case STREAM_WMA: return available(table, ComponentId::wma);
        case STREAM_DTS: return false;  // No DTS decoder module is known to this build.
        default: return true;
    }
}

/// The stream's first coded sample, read through a trial instance.
bool read_first_sample(trovixContext& context, stream_item& item, HostBuffer& sample) {
    // The trial instance is freed when this function returns, on every path, so nothing that
    // points into it may leave; the sample goes out as a copy.
    TrialStream trial(context, item);
    if (!trial.stream) return false;
    // All other fields stay zero, which makes this a seek to time 0.
    tvx_seek_settings_t start{};
    start.flags = TVX_SEEK_TIME;
    SeekTimes times;
    // The choice depends on item.is_video, which build_stream_item therefore sets before it builds
    // the video item.
    auto* seek = item.is_video ? context.ops.video_seek : context.ops.audio_seek;
    if (seek(context, *trial.stream, start, times) != TVX_OK) return false;
    tvx_sample_info_t info{};
    if (get_next_coded_sample(*trial.stream, &info) != TVX_OK) return false;
    return sample.assign(context.host, {info.data, info.size});
}

/// A JPEG 2000 stream whose container record (MP4 and MXF: the common format at +4) names the type too.
bool is_jpeg2000_record(const stream_item& item) {
    // The type is four bytes at offset 8, so a record shorter than 12 bytes answers false before
    // anything is read from it.
    constexpr size_t kTypeOffset = 8;
    if (item.format.stream_type != STREAM_J2K || item.record.size() < kTypeOffset + 4) return false;
    uint32_t type = 0;
    std::memcpy(&type, item.record.data() + kTypeOffset, sizeof type);
    return type == STREAM_J2K;
}

// Lets the container's value in only where the stream's header left zero. The header's value wins
// a disagreement, and two zeros stay zero, which the builders below test for.
template <class Field>
void fill_zero(Field& field, Field value) {
    if (field == Field{}) field = value;
}

// Starts from what detection found in the first coded sample, fills the gaps from the container
// and then settles frame period, scan and rates. The order matters: display duration falls back on
// the final frame period, and the three rates are computed last.
uint32_t build_video_stream_item(trovixContext& context, stream_item& item) {
    const video_details& from = item.container.video;
    HostBuffer sample;
    if (!read_first_sample(context, item, sample)) return TVX_FAILED;
    detected_video detected;
    // A failed detection is not an error. The header details are then left as they were, and the
    // container's values fill whatever is zero in them.
    if (detect_video_stream(item.format.stream_type, sample.span(), from.frame_period, detected) == kOk) {
        item.headers.video = detected.details;
    }
    video_details& merged = item.merged.video;
    merged = item.headers.video;
    // Kept apart because merged.frame_period may be replaced below, while stream_rate must still
    // express what the stream itself says.
    const int64_t detected_period = merged.frame_period;
    fill_zero(merged.profile, from.profile);
    fill_zero(merged.level, from.level);
    // Rate and variable-rate mark are taken as a pair, so that the mark describes the rate it came
    // with.
    if (merged.bit_rate == 0) {
        merged.bit_rate = from.bit_rate;
        merged.variable_rate = from.variable_rate;
    }
    fill_zero(merged.width, from.width);
    fill_zero(merged.height, from.height);
    fill_zero(merged.aspect_x, from.aspect_x);
    fill_zero(merged.aspect_y, from.aspect_y);
    fill_zero(merged.container_flag, from.container_flag);
    fill_zero(merged.container_value, from.container_value);
    const bool mp4 = context.container_type == CONTAINER_MP4;
    // The stream's own period normally stands, except in MP4. A container frame with its own
    // display duration overrides it, and so does a container period more than twice as long:
    // detected 200000 against 417083 takes the container's, as 417083 exceeds 400000, while
    // detected 333667 against 400000 keeps the stream's.
    if (detected_period > 0 && !mp4) {
        if (from.scan_flags & SCAN_OWN_DISPLAY_DURATION) {
            merged.frame_period = from.frame_period;
            merged.display_duration = from.display_duration;
            merged.scan_flags |= SCAN_OWN_DISPLAY_DURATION;
        } else if (from.frame_period > 2 * detected_period) {
            merged.frame_period = from.frame_period;
        }
    } else if (from.frame_period > 0) {
        // Reached for MP4, or when detection gave no period. A container without a period changes
        // nothing, and the check near the end decides whether one was found at all.
        merged.frame_period = from.frame_period;
        merged.scan_flags |= from.scan_flags & SCAN_OWN_DISPLAY_DURATION;
    }
    // The two scan bits are one answer: the container is asked only when the stream gave neither.
    // If the container sets both, interlaced is taken, so this step adds at most one of them.
    if (!(merged.scan_flags & (SCAN_INTERLACED | SCAN_PROGRESSIVE))) {
        merged.scan_flags |= (from.scan_flags & SCAN_INTERLACED) ? uint32_t{SCAN_INTERLACED}
                                                                 : from.scan_flags & SCAN_PROGRESSIVE;
    }
    // Field order follows the same scheme, with top field first preferred when the container sets
    // both bits.
    if (!(merged.scan_flags & (SCAN_TOP_FIELD_FIRST | SCAN_BOTTOM_FIELD_FIRST))) {
        merged.scan_flags |= (from.scan_flags & SCAN_TOP_FIELD_FIRST)
                                 ? uint32_t{SCAN_TOP_FIELD_FIRST}
                                 : from.scan_flags & SCAN_BOTTOM_FIELD_FIRST;
    }
    if (merged.display_duration == 0) {
        // Has to follow the choice of frame period, which is the last fallback here.
        merged.display_duration = from.display_duration ? from.display_duration : merged.frame_period;
    }
    if (is_jpeg2000_record(item)) {
        // A JPEG 2000 codestream does not say how it is shown: the container's aspect and scan do. Interlaced
        // pictures are coded as one codestream a field, whose height the detection found: the picture that
        // the session puts together has both (ISO/IEC 15444-1 leaves fields to the container, SMPTE 422M).
        merged.aspect_x = from.aspect_x;
        merged.aspect_y = from.aspect_y;
        merged.scan_flags = from.scan_flags;
        // A detected field height of 540 gives a picture height of 1080. With no detected height
        // the merged value, filled from the container, stays as it is.
        if ((from.scan_flags & SCAN_INTERLACED) && item.headers.video.height != 0)
            merged.height = 2 * item.headers.video.height;
    }
    // The least that a usable video item needs. The caller treats the failure as fatal only for a
    // decodable stream and otherwise falls back on the container's details.
    if (merged.frame_period <= 0 || merged.width == 0 || merged.height == 0) return TVX_FAILED;
    // Three rates in 27 MHz ticks: the merged one for general use, and the stream's and the
    // container's own for seeks that ask for them by flag. Zero in the latter two means unknown,
    // and get_seek_rate refuses it.
    item.ticks_per_sample = frame_duration_to_27mhz(merged.frame_period);
    item.stream_rate = detected_period > 0 ? frame_duration_to_27mhz(detected_period) : 0;
    item.container_rate = from.frame_period > 0 ? frame_duration_to_27mhz(from.frame_period) : 0;
    return TVX_OK;
}

// Merges as the video builder does, but without reading a sample: build_audio_item must have
// filled item.headers.audio and item.is_pcm before.
uint32_t build_audio_stream_item(stream_item& item) {
    const audio_details& from = item.container.audio;
    audio_details& merged = item.merged.audio;
    merged = item.headers.audio;
    fill_zero(merged.format_code, from.format_code);
    fill_zero(merged.channels, from.channels);
    fill_zero(merged.sample_rate, from.sample_rate);
    fill_zero(merged.bytes_per_second, from.bytes_per_second);
    fill_zero(merged.bits_per_sample, from.bits_per_sample);
    // Coded audio has no sample size of its own to report, so 16 stands in. For PCM the size is
    // part of the format, and a missing one makes the check below fail.
    if (merged.bits_per_sample == 0 && !item.is_pcm) merged.bits_per_sample = 16;
    // These two come from the container without condition and replace anything the header reader
    // put there.
    merged.pcm_flags = from.pcm_flags;
    merged.block_align = from.block_align;
    if (merged.channels == 0 || merged.bits_per_sample == 0 || merged.sample_rate == 0) return TVX_FAILED;
    // Kept as a double because it is often not whole: at 27 MHz, 48000 Hz gives 562.5 ticks a
    // sample.
    item.ticks_per_sample = static_cast<double>(kTicksPerSecond) / merged.sample_rate;
    return TVX_OK;
}

}  // namespace

// The middle test relies on the numeric order of the stream type constants: every type from the
// DVD subpicture to the HDMV subtitle counts as a subtitle.
bool is_subtitle_type(uint32_t type) {
    return type == STREAM_TELETEXT || (type >= STREAM_DVD_SUBPICTURE && type <= STREAM_HDMV_SUBTITLE) ||
           type == STREAM_TIMED_TEXT || type == STREAM_CEA608_CAPTIONS || type == STREAM_CEA708_CAPTIONS;
}

// Takes a duration in 100 ns units, of which each is 2.7 ticks. The common frame rates are listed
// because their durations are rounded: 333667 times 2.7 would give 900900.9, and the table returns
// 900900, so that long frame counts do not drift. 400000 is exact and takes the default, 1080000.
double frame_duration_to_27mhz(int64_t duration) {
    switch (duration) {
        case 166666:
        case 166667: return 450'000;
        case 166833: return 450'450;
        case 333333: return 900'000;
        case 333666:
        case 333667: return 900'900;
        case 416666:
        case 416667: return 1'125'000;
        case 417083: return 1'126'125;
        default: return static_cast<double>(duration) * 2.7;
    }
}

// Computes the answer afresh from decodable_but_module instead of narrowing item.decodable. It can
// therefore be called again after view_count changes, which may switch the required module, and
// can turn the mark back on.
void require_video_module(const trovixContext& context, stream_item& item) {
    item.decodable = item.decodable_but_module && video_module_present(context, item);
}

namespace {

/// An audio stream: its container's details, completed by its first header where the container says less.
uint32_t build_audio_item(trovixContext& context, stream_item& item, const stream_format& format) {
    // A reference, so folding the variant types below changes the type that the item reports.
    uint32_t& type = item.format.stream_type;
    item.is_audio = true;
    item.format.details = &item.merged.audio;
    std::memcpy(&item.container.audio, format.details, sizeof(audio_details));
    // Folded before any test of the type, because the header list, the module check and later
    // users know the base types.
    if (type == STREAM_MPEG1_AUDIO_VARIANT) type = STREAM_MPEG1_AUDIO;
    if (type == STREAM_MPEG2_AUDIO_VARIANT) type = STREAM_MPEG2_AUDIO;
    if (type == STREAM_AC3_VARIANT) type = STREAM_AC3;
    if (type == STREAM_EAC3_VARIANT) type = STREAM_EAC3;
    // Relies on the numbering: every type from STREAM_PCM_FIRST upwards is taken as PCM.
    item.is_pcm = type >= STREAM_PCM_FIRST;
    // The first coded sample's header says what the stream is where the container does not; a stream
    // whose first sample cannot be read is described by its container alone.
    HostBuffer first;
    // For a type in this list the header reader runs only when the first sample could be read. For
    // the others it is called with an empty span and has the type and the container's details to
    // go by.
    const bool has_header = in(type, {131, 132, 140, 141, 142, 143, 150, 151, 172});
    const bool first_read = has_header && read_first_sample(context, item, first);
    bool header_read = false;
    if (first_read || !has_header) {
        header_read = read_audio_header(type, first.span(), item.container.audio, item.headers.audio);
    }
    // The first LATM frame is kept with the item because the local copy in `first` ends with this
    // function.
    if (type == STREAM_AAC_LATM && first_read && header_read &&
        !item.mux_config_frame.assign(context.host, first.span())) {
        return context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for stream format extra data",
                            static_cast<int>(first.size()));
    }
    const uint32_t result = build_audio_stream_item(item);
    // An incomplete description is fatal for a decodable stream. One that cannot be decoded anyway
    // stays in the list with what is known of it.
    if (result != TVX_OK && item.decodable) return result;
    if (result == TVX_OK && item.decodable && first_read && (type == STREAM_AAC || is_aac_type(type))) {
        detect_aac_sbr_ps(context, item, first.span());
    }
    // A missing module takes away the decodable mark but does not fail the build, so the host can
    // still list the stream and read its coded samples.
    if (item.decodable && !audio_module_present(context, type)) item.decodable = false;
    // Four bytes of extra data are read as one big-endian number: 00 00 00 01 gives 1. This must
    // come after build_audio_stream_item, which sets pcm_flags from the container.
    if ((type == STREAM_TWOS_PCM || type == STREAM_QUICKTIME_PCM) && item.extra_data.size() == 4) {
        const uint8_t* value = item.extra_data.data();
        item.merged.audio.pcm_flags =
            static_cast<uint32_t>(value[0]) << 24 | value[1] << 16 | value[2] << 8 | value[3];
    }
    // Set after the merge, so it overrides both the header's and the container's size for these
    // types.
    if (in(type, {232, 233, 241, 242})) item.merged.audio.bits_per_sample = 16;
    return TVX_OK;
}

}  // namespace

// Copies the adapter's description into the item and then builds by kind. Everything the item
// points to afterwards is its own memory, so the adapter's format, details and extra data need not
// outlive the call.
uint32_t build_stream_item(trovixContext& context, stream_item& item, const stream_format& format) {
    item.decodable = !item.not_decodable && decodable_by_type(format);
    item.format = format;
    // Cleared first, so that the item does not keep the adapter's pointer if there is nothing to
    // copy or the copy fails.
    item.format.extra_data = nullptr;
    if (format.extra_data_size && format.extra_data) {
        if (!item.extra_data.assign(context.host, {format.extra_data, format.extra_data_size})) {
            item.format = stream_format{};
            return context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for stream format extra data",
                                static_cast<int>(format.extra_data_size));
        }
        item.format.extra_data = item.extra_data.data();
    }
    uint32_t& type = item.format.stream_type;
    // Without details the item keeps its type and extra data, but none of the kind marks is set
    // and no rate is known.
    if (!format.details) return TVX_OK;
    if (is_video_type(type)) {
        item.is_video = true;
        item.format.details = &item.merged.video;
        std::memcpy(&item.container.video, format.details, sizeof(video_details));
        // The stream is described even when it cannot be decoded: its rate counts its frames.
        const uint32_t result = build_video_stream_item(context, item);
        if (result != TVX_OK) {
            if (item.decodable) return result;
            // The stream cannot be decoded, so the container's word is good enough: its details
            // replace the partly merged ones. A zero rate says that the frames cannot be counted,
            // and count_of answers 0 for it.
            item.merged.video = item.container.video;
            item.ticks_per_sample = item.container.video.frame_period > 0
                                        ? frame_duration_to_27mhz(item.container.video.frame_period)
                                        : 0;
        }
        // Saved before the module check, since require_video_module starts from this value each
        // time.
        item.decodable_but_module = item.decodable;
        require_video_module(context, item);
        return TVX_OK;
    }
    if (is_audio_type(type)) return build_audio_item(context, item, format);
    if (is_subtitle_type(type)) {
        item.is_subtitle = true;
        std::memcpy(&item.container.subtitle, format.details, sizeof(subtitle_details));
        item.merged.subtitle = item.container.subtitle;
        item.format.details = &item.merged.subtitle;
        // Of the subtitle types, the DVD subpicture alone is checked for a component here.
        if (type == STREAM_DVD_SUBPICTURE && !available(context.decoders, ComponentId::subtitle)) {
            item.decodable = false;
        }
        return TVX_OK;
    }
    // Everything that is not video, audio or subtitle is kept as private data, with no merging.
    std::memcpy(&item.container.data, format.details, sizeof(private_details));
    item.merged.data = item.container.data;
    item.format.details = &item.merged.data;
    return TVX_OK;
}

// The negated comparison also catches NaN, so an unknown rate gives 0 and not a division by zero.
// A duration of 27000000 at 1125000 ticks a frame gives 24.
int64_t count_of(int64_t duration, double ticks_per_sample) {
    if (!(ticks_per_sample > 0)) return 0;
    return rounded(static_cast<double>(duration) / ticks_per_sample);
}

int64_t aac_frame_samples(const stream_item& item) {
    switch (item.aac_extension) {
        case 1: return 2048 + 1033;
        case 2: return 2048 + 1922;
        default: return 1024;
    }
}

// A seek by time, or one that names no rate, uses the merged rate. If both rate flags are set the
// container's is used. A usable rate is above zero, so -1.0 marks a failure that has already been
// reported to the host.
double get_seek_rate(trovixContext& context, const stream_item& item, const tvx_seek_settings_t& seek) {
    if ((seek.flags & TVX_SEEK_TIME) || !(seek.flags & (TVX_SEEK_CONTAINER_RATE | TVX_SEEK_STREAM_RATE))) {
        return item.ticks_per_sample;
    }
    if (seek.flags & TVX_SEEK_CONTAINER_RATE) {
        if (item.container_rate > 0) return item.container_rate;
        context.host.fail("Invalid container sample rate for seeking");
        return -1.0;
    }
    if (item.stream_rate > 0) return item.stream_rate;
    context.host.fail("Invalid stream sample rate for seeking");
    return -1.0;
}

// `result` is written only on failure, so the caller must set it beforehand. The returned pointer
// stays good when the list grows, because the list holds owning pointers and not the items
// themselves.
title_item* add_title(trovixContext& context, ByteSpan record, uint32_t& result) {
    HostPtr<title_item> title = make_hosted<title_item>(context.host);
    if (!title || !title->record.assign(context.host, record)) {
        result = context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for a title item",
                              static_cast<int>(sizeof(title_item)));
        return nullptr;
    }
    context.titles.push_back(std::move(title));
    return context.titles.back().get();
}

// Works like add_title: null with `result` set on failure, and a pointer that later additions do
// not move. The item belongs to the title.
stream_item* add_stream_item(trovixContext& context, title_item& title, ByteSpan record, uint32_t title_index,
                             uint32_t stream_index, uint32_t& result) {
    HostPtr<stream_item> item = make_hosted<stream_item>(context.host);
    if (!item || !item->record.assign(context.host, record)) {
        result = context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for a stream item",
                              static_cast<int>(sizeof(stream_item)));
        return nullptr;
    }
    item->title_index = title_index;
    item->stream_index = stream_index;
    title.streams.push_back(std::move(item));
    return title.streams.back().get();
}

// An absent descriptor is no error. A longer one is cut to `limit`: 300 bytes with a limit of 256
// keep the first 256.
uint32_t copy_descriptor(trovixContext& context, stream_item& item, const uint8_t* bytes, int32_t size,
                         size_t limit) {
    if (size <= 0 || !bytes) return TVX_OK;
    const size_t count = std::min(static_cast<size_t>(size), limit);
    if (!item.descriptor.assign(context.host, {bytes, count})) {
        // The MPEG adapter names the size; the others do not.
        if (context.container_type > CONTAINER_MPEG2_TRANSPORT)
            return context.fail(TVX_NO_MEMORY, "Unable to allocate bytes for stream descriptor");
        return context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for stream descriptor",
                            static_cast<int>(count));
    }
    return TVX_OK;
}

title_item* find_title_item(trovixContext& context, int32_t index) {
    // The sign is tested before the cast to size_t, where a negative index would become a huge
    // one.
    if (index < 0 || static_cast<size_t>(index) >= context.titles.size() || !context.titles[index]) {
        context.host.fail("Invalid title_idx parameter");
        return nullptr;
    }
    return context.titles[static_cast<size_t>(index)].get();
}

stream_item* find_stream_item(trovixContext& context, int32_t title_index, int32_t stream_index) {
    title_item* title = find_title_item(context, title_index);
    // find_title_item has already reported the bad title, so no second message is sent.
    if (!title) return nullptr;
    if (stream_index < 0 || static_cast<size_t>(stream_index) >= title->streams.size() ||
        !title->streams[static_cast<size_t>(stream_index)]) {
        context.host.fail("Invalid stream_idx parameter");
        return nullptr;
    }
    return title->streams[static_cast<size_t>(stream_index)].get();
}

void get_container_info(const trovixContext& context, tvx_container_info_t& info) {
    info = tvx_container_info_t{};
    info.container_type = context.container_type;
    info.title_count = static_cast<uint32_t>(context.titles.size());
    info.demuxer = context.demuxer;
}

void get_title_info(const title_item& title, tvx_title_info_t& info) {
    info = tvx_title_info_t{};
    info.stream_count = static_cast<uint32_t>(title.streams.size());
}

void get_stream_info(const stream_item& item, tvx_stream_info_t& info) {
    info = tvx_stream_info_t{};
    // A shallow copy: its pointers lead into the item, so the host's record is usable only as long
    // as the item exists.
    info.format = item.format;
    info.id = item.id;
    info.sample_count = item.sample_count;
    info.duration = item.duration;
    info.flags = (item.decodable ? uint32_t{TVX_INFO_DECODABLE} : 0u) |
                 (item.counted ? uint32_t{TVX_INFO_COUNTED} : 0u);
    if (item.is_video) {
        // The size is the container's, not the merged one; the merged size is reached through
        // format.details.
        info.width = item.container.video.width;
        info.height = item.container.video.height;
    }
    // Left at 0 for a stream with a single view.
    if (item.view_count > 1) info.view_count = item.view_count;
    // Starts as a copy of the merged format, after which its details pointer is turned to the
    // container's own record, so that the host can compare the two. The casts only suit the
    // field's pointer type; nothing is written here.
    info.container_format = item.format;
    const StreamDetails& container = item.container;
    if (item.is_video) {
        info.container_format.details = const_cast<video_details*>(&container.video);
        info.header_details = &item.headers.video;
    } else if (item.is_audio) {
        info.container_format.details = const_cast<audio_details*>(&container.audio);
        info.header_details = &item.headers.audio;
    } else if (item.is_subtitle) {
        info.container_format.details = const_cast<subtitle_details*>(&container.subtitle);
    } else if (item.format.details) {
        // Without details the pointer stays null, as in item.format.
        info.container_format.details = const_cast<private_details*>(&container.data);
    }
    info.start_time = item.start_time;
}

}  // namespace trovix
