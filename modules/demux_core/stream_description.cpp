/*
 * Turns a libavformat stream and its first sample into a Track with a stream type, format details
 * and decoder configuration. describe_stream() looks the codec up in a table, cuts the first
 * sample into a frame and passes both to the video or audio path, where the stream's own headers
 * can correct what the container says. The helpers change the Track in place, and later ones test
 * the stream type that earlier ones may have changed, so their order matters. describe_timing() is
 * a separate step for when the samples, display order and frame period are filled in.
 */
#include "modules/demux_core/stream_description.h"

#include <trovix/module/asf_demux.h>

#include <algorithm>

#include "modules/demux_core/adts.h"
#include "modules/demux_core/elementary_stream.h"
#include "parsers/h263/picture_header.h"
#include "parsers/mpeg4v/stream_descriptor.h"

namespace trovix::demux {
namespace {

// One row of the codec table; the flags matter to PCM and ADPCM and stay 0 elsewhere.
struct CodecType {
    AVCodecID codec;
    uint32_t stream_type;
    uint32_t pcm_flags = 0;
};

// Several codecs may share a stream type. Some types are only a first choice that the describe
// functions refine: MPEG audio by its version, AAC by whether it has ADTS headers, PCM by the
// container. A codec without a row keeps the default type of its kind.
constexpr CodecType kCodecTypes[] = {
    {AV_CODEC_ID_MPEG1VIDEO, STREAM_MPEG1_VIDEO},
    {AV_CODEC_ID_MPEG2VIDEO, STREAM_MPEG2_VIDEO},
    {AV_CODEC_ID_MPEG4, STREAM_MPEG4_VIDEO},
    {AV_CODEC_ID_H263, STREAM_H263},
    {AV_CODEC_ID_H264, STREAM_AVC},
    {AV_CODEC_ID_HEVC, STREAM_HEVC},
    {AV_CODEC_ID_PRORES, STREAM_PRORES},
    {AV_CODEC_ID_VC1, STREAM_VC1},
    {AV_CODEC_ID_WMV3, STREAM_VC1},
    {AV_CODEC_ID_DVVIDEO, STREAM_DV},
    {AV_CODEC_ID_JPEG2000, STREAM_J2K},
    {AV_CODEC_ID_MJPEG, STREAM_MJPEG},
    {AV_CODEC_ID_DNXHD, STREAM_VC3},
    {AV_CODEC_ID_RAWVIDEO, STREAM_UNCOMPRESSED_YUV},
    {AV_CODEC_ID_MP1, STREAM_MPEG1_AUDIO},
    {AV_CODEC_ID_MP2, STREAM_MPEG1_AUDIO},
    {AV_CODEC_ID_MP3, STREAM_MPEG1_AUDIO},
    {AV_CODEC_ID_AAC, STREAM_AAC_ADTS},
    {AV_CODEC_ID_AAC_LATM, STREAM_AAC_LATM},
    {AV_CODEC_ID_AC3, STREAM_AC3},
    {AV_CODEC_ID_EAC3, STREAM_EAC3},
    {AV_CODEC_ID_AMR_NB, STREAM_AMR},
    {AV_CODEC_ID_AMR_WB, STREAM_AMR},
    {AV_CODEC_ID_WMAV1, STREAM_WMA},
    {AV_CODEC_ID_WMAV2, STREAM_WMA},
    {AV_CODEC_ID_WMAPRO, STREAM_WMA_PRO},
    {AV_CODEC_ID_WMALOSSLESS, STREAM_WMA_LOSSLESS},
    {AV_CODEC_ID_DTS, STREAM_DTS},
    {AV_CODEC_ID_PCM_U8, STREAM_PCM, PCM_UNSIGNED},
    {AV_CODEC_ID_PCM_S8, STREAM_PCM},
    {AV_CODEC_ID_PCM_S16LE, STREAM_PCM},
    {AV_CODEC_ID_PCM_S24LE, STREAM_PCM},
    {AV_CODEC_ID_PCM_S32LE, STREAM_PCM},
    {AV_CODEC_ID_PCM_F32LE, STREAM_PCM, PCM_FLOAT},
    {AV_CODEC_ID_PCM_F64LE, STREAM_PCM, PCM_FLOAT},
    {AV_CODEC_ID_PCM_S16BE, STREAM_PCM, PCM_BIG_ENDIAN},
    {AV_CODEC_ID_PCM_S24BE, STREAM_PCM, PCM_BIG_ENDIAN},
    {AV_CODEC_ID_PCM_S32BE, STREAM_PCM, PCM_BIG_ENDIAN},
    {AV_CODEC_ID_PCM_F32BE, STREAM_PCM, PCM_FLOAT | PCM_BIG_ENDIAN},
    {AV_CODEC_ID_PCM_F64BE, STREAM_PCM, PCM_FLOAT | PCM_BIG_ENDIAN},
    {AV_CODEC_ID_PCM_ALAW, STREAM_ALAW},
    {AV_CODEC_ID_PCM_MULAW, STREAM_MULAW},
    {AV_CODEC_ID_ADPCM_IMA_WAV, STREAM_IMA_ADPCM},
    {AV_CODEC_ID_ADPCM_IMA_QT, STREAM_IMA_ADPCM, PCM_CHANNEL_CHUNKS},
    {AV_CODEC_ID_ADPCM_MS, STREAM_MS_ADPCM},
    {AV_CODEC_ID_DVD_SUBTITLE, STREAM_DVD_SUBPICTURE},
    {AV_CODEC_ID_SUBRIP, STREAM_TEXT_UTF8},
    {AV_CODEC_ID_TEXT, STREAM_TEXT_UTF8},
    {AV_CODEC_ID_WEBVTT, STREAM_TEXT_UTF8},
    {AV_CODEC_ID_SSA, STREAM_TEXT_SSA},
    {AV_CODEC_ID_ASS, STREAM_TEXT_ASS},
    {AV_CODEC_ID_XSUB, STREAM_BITMAP_SUBTITLE},
    {AV_CODEC_ID_DVB_SUBTITLE, STREAM_DVB_SUBTITLE},
    {AV_CODEC_ID_HDMV_PGS_SUBTITLE, STREAM_HDMV_SUBTITLE},
    {AV_CODEC_ID_MOV_TEXT, STREAM_TIMED_TEXT},
    {AV_CODEC_ID_EIA_608, STREAM_CEA608_CAPTIONS},
};

// Reported for audio whose sample width is not worked out by describe_pcm().
constexpr uint32_t kDecodedBits = 16;
// In the order of the header's two-bit rate index, for MPEG-1; the lower versions halve or quarter
// them. Index 3 has no entry.
constexpr uint32_t kMpegAudioRates[] = {44100, 48000, 32000};
/// Enough of a frame for the headers that the decoders are configured with.
constexpr size_t kFrameHeadBytes = 8192;

// Negative values become 0 and values beyond 32 bits become the largest that fits, so a bad field
// can't wrap round.
uint32_t non_negative(int64_t value) {
    return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX));
}

// Copies, so the result doesn't depend on the frame's buffer; a frame shorter than the limit is
// taken whole.
Bytes head_of(ByteSpan frame) {
    const ByteSpan head = frame.first(std::min(frame.size(), kFrameHeadBytes));
    return {head.begin(), head.end()};
}

uint32_t scan_flags_of(AVFieldOrder order) {
    switch (order) {
        case AV_FIELD_PROGRESSIVE: return SCAN_PROGRESSIVE;
        case AV_FIELD_TT:
        case AV_FIELD_TB: return SCAN_INTERLACED | SCAN_TOP_FIELD_FIRST;
        case AV_FIELD_BB:
        case AV_FIELD_BT: return SCAN_INTERLACED | SCAN_BOTTOM_FIELD_FIRST;
        // An unknown field order sets no flag, rather than claiming progressive.
        default: return 0;
    }
}

/// The picture size that the stream's own headers give, where the backend leaves it to a decoder: MP4's
/// sample entry states it for MPEG-4 Part 2 and H.263, but libavformat takes it from the headers.
void size_from_headers(Track& track, ByteSpan first_frame) {
    if (track.stream_type == STREAM_MPEG4_VIDEO) {
        Bytes headers(track.extra_data.begin(), track.extra_data.end());
        // The container's headers come first and the frame after them, so the layer header is
        // found in whichever of the two holds it.
        headers.insert(headers.end(), first_frame.begin(), first_frame.end());
        SPL_MPEG4::MPEG4StreamDescriptor found;
        found.Detect(headers);
        // Without a valid layer the size stays as the container gave it.
        if (!found.vol.IsValid()) return;
        track.video.width = found.vol.video_object_layer_width;
        track.video.height = found.vol.video_object_layer_height;
    } else if (track.stream_type == STREAM_H263) {
        SPL_H263::H263StreamDescriptor found;
        if (!found.Detect(first_frame)) return;
        track.video.width = non_negative(found.header.GetWidth());
        track.video.height = non_negative(found.header.GetHeight());
    }
}

void describe_video(Track& track, const AVStream& stream, ByteSpan first_frame) {
    const AVCodecParameters& codec = *stream.codecpar;
    // Raw video without a codec tag is taken as RGB. This comes before the extra data is chosen,
    // since that choice depends on the stream type.
    if (track.stream_type == STREAM_UNCOMPRESSED_YUV && codec.codec_tag == 0) {
        track.stream_type = STREAM_UNCOMPRESSED_RGB;
    }
    // The container's aspect ratio goes before the codec's; if the chosen one is not positive in
    // both parts, pixels count as square.
    AVRational aspect =
        stream.sample_aspect_ratio.num > 0 ? stream.sample_aspect_ratio : codec.sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0) aspect = {1, 1};
    track.video = {.width = non_negative(codec.width),
                   .height = non_negative(codec.height),
                   .aspect_x = non_negative(aspect.num),
                   .aspect_y = non_negative(aspect.den),
                   .scan_flags = scan_flags_of(codec.field_order)};

    // The first source that is not empty wins: the headers from the configuration, those inside
    // the first frame, then the container's descriptor, and for H.263 the frame itself.
    // describe_stream() must have filled the configurations before this.
    track.extra_data = track.configurations.front().key_headers;
    if (track.extra_data.empty())
        track.extra_data = head_of(sequence_headers(track.stream_type, first_frame));
    if (track.extra_data.empty()) track.extra_data = track.descriptor;
    if (track.extra_data.empty() && track.stream_type == STREAM_H263) track.extra_data = head_of(first_frame);
    // Comes last because the MPEG-4 case reads the extra data chosen above.
    if (track.video.width == 0 || track.video.height == 0) size_from_headers(track, first_frame);
}

// Containers are often wrong about the layer, and it decides the length of a frame.
void describe_mpeg_audio(Track& track, ByteSpan frame) {
    // A frame header starts with eleven set bits; without them the container's values stand.
    if (frame.size() < 4 || (big_endian<2>(frame) & 0xFFE0) != 0xFFE0) return;
    const int version = frame[1] >> 3 & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const size_t rate_index = frame[2] >> 2 & 3;
    // The layer bits count downwards: a second byte of 0xFB has layer bits 1, which gives layer 3,
    // and version bits 3, which is MPEG-1.
    track.audio.format_code = static_cast<uint16_t>(4 - (frame[1] >> 1 & 3));
    if (version != 3) track.stream_type = STREAM_MPEG2_AUDIO;
    if (rate_index < std::size(kMpegAudioRates)) {
        // The shift is 0 for MPEG-1, 1 for MPEG-2 and 2 for MPEG-2.5, so index 0 gives 44100,
        // 22050 or 11025. With index 3 the container's rate is kept.
        track.audio.sample_rate = kMpegAudioRates[rate_index] >> std::min(3 - version, 2);
    }
}

void describe_aac(Track& track, ByteSpan first_frame) {
    // With an ADTS header the frame head stays as the extra data and the header's rate replaces
    // the container's. Without one the frames are raw, and only the descriptor can configure the
    // decoder.
    if (const auto format = adts_format_of_frame(first_frame)) {
        track.audio.sample_rate = format->sample_rate;
    } else {
        track.stream_type = STREAM_AAC_RAW;
        track.extra_data = track.descriptor;
    }
}

// Builds an ASF audio format from the values that describe_audio() has already put into the track,
// and makes its bytes the extra data.
void describe_wma(Track& track, const AVCodecParameters& codec) {
    asf_audio_format format{.format_tag = static_cast<uint16_t>(codec.codec_tag),
                            .channels = track.audio.channels,
                            .sample_rate = track.audio.sample_rate,
                            .bytes_per_second = track.audio.bytes_per_second,
                            .block_align = track.audio.block_align,
                            .bits_per_sample = static_cast<uint16_t>(codec.bits_per_coded_sample)};
    // A descriptor longer than the fixed array is cut to fit, and the stored size is that of the
    // part copied.
    format.codec_data_size =
        static_cast<uint16_t>(std::min(track.descriptor.size(), sizeof format.codec_data));
    std::copy_n(track.descriptor.begin(), format.codec_data_size, format.codec_data);
    track.extra_data.assign(bytes_of(format).begin(), bytes_of(format).end());
}

void describe_pcm(Track& track, const AVCodecParameters& codec, FileFormat format) {
    // The head of the first frame is only samples here, so it is no configuration. A-law, mu-law
    // and ADPCM types that come this way leave with empty extra data.
    track.extra_data.clear();
    if (track.stream_type != STREAM_PCM) return;
    audio_details& audio = track.audio;
    // The width follows from the codec, not the container: 24-bit stereo at 48000 Hz gives a block
    // of 2 * 24 / 8 = 6 bytes and 288000 bytes per second.
    audio.bits_per_sample = non_negative(av_get_bits_per_sample(codec.codec_id));
    audio.block_align = static_cast<uint16_t>(audio.channels * audio.bits_per_sample / 8);
    audio.bytes_per_second = audio.block_align * audio.sample_rate;
    if (format == FileFormat::mp4) {
        // In MP4 only signed 8-bit and big-endian 16-bit samples get the twos type; other PCM,
        // big-endian 24-bit included, takes the QuickTime type and is told apart by its flags.
        const bool twos = codec.codec_id == AV_CODEC_ID_PCM_S8 || codec.codec_id == AV_CODEC_ID_PCM_S16BE;
        track.stream_type = twos ? STREAM_TWOS_PCM : STREAM_QUICKTIME_PCM;
    } else if (format == FileFormat::mxf && (audio.pcm_flags & PCM_BIG_ENDIAN)) {
        track.stream_type = STREAM_AIFF_PCM;
    } else {
        // Remaining PCM keeps the plain type and needs no extra data.
        return;
    }
    track.extra_data = {0, 0, 0, static_cast<uint8_t>(audio.pcm_flags)};  // These types' configuration.
}

// Starts from the container's values, then lets the helper for the stream type correct them. The
// helpers read these fields, so the fields have to be set first.
void describe_audio(Track& track, const AVCodecParameters& codec, FileFormat format, ByteSpan first_frame) {
    track.audio.channels = static_cast<uint16_t>(codec.ch_layout.nb_channels);
    track.audio.sample_rate = non_negative(codec.sample_rate);
    track.audio.bytes_per_second = non_negative(codec.bit_rate / 8);
    track.audio.bits_per_sample = kDecodedBits;
    track.audio.block_align = static_cast<uint16_t>(codec.block_align);
    // QuickTime's IMA ADPCM comes in 34-byte chunks of each channel, which the sample description does not
    // repeat.
    if (codec.codec_id == AV_CODEC_ID_ADPCM_IMA_QT && track.audio.block_align == 0)
        track.audio.block_align = static_cast<uint16_t>(34 * track.audio.channels);
    // The default configuration, which the helpers below replace for raw AAC and WMA, and clear or
    // replace for PCM.
    track.extra_data = head_of(first_frame);
    if (track.stream_type == STREAM_MPEG1_AUDIO) describe_mpeg_audio(track, first_frame);
    if (track.stream_type == STREAM_AAC_ADTS) describe_aac(track, first_frame);
    // A range test: it relies on the WMA stream types being numbered next to each other.
    if (track.stream_type >= STREAM_WMA && track.stream_type <= STREAM_WMA_LOSSLESS)
        describe_wma(track, codec);
    if (track.stream_type >= STREAM_PCM_FIRST) describe_pcm(track, codec, format);
}

// The defaults for a codec without a table row. For video and audio they double as the mark that
// has_known_codec() looks for.
Track track_of_kind(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO: return {.kind = TrackKind::video, .stream_type = STREAM_VIDEO_FIRST};
        case AVMEDIA_TYPE_AUDIO: return {.kind = TrackKind::audio, .stream_type = STREAM_AUDIO_FIRST};
        case AVMEDIA_TYPE_SUBTITLE:
            return {.kind = TrackKind::subtitle, .stream_type = STREAM_BITMAP_SUBTITLE};
        default: return {.kind = TrackKind::data, .stream_type = STREAM_PRIVATE};
    }
}

}  // namespace

Track describe_stream(const AVStream& stream, FileFormat format, ByteSpan first_sample) {
    const AVCodecParameters& codec = *stream.codecpar;
    Track track = track_of_kind(codec.codec_type);
    track.backend_index = stream.index;
    // Streams without a positive id of their own are identified by their index.
    track.id = non_negative(stream.id > 0 ? stream.id : stream.index);
    const CodecType* type = std::ranges::find(kCodecTypes, codec.codec_id, &CodecType::codec);
    // The codec must also be of the kind that the stream declares: a video codec in a data stream
    // keeps the data defaults.
    if (type != std::end(kCodecTypes) && avcodec_get_type(codec.codec_id) == codec.codec_type) {
        track.stream_type = type->stream_type;
        track.audio.pcm_flags = type->pcm_flags;
    }
    track.descriptor.assign(codec.extradata, codec.extradata + codec.extradata_size);
    // Needs the final table type and the descriptor, so both are set above.
    track.configurations = {framing_of(track.stream_type, track.descriptor)};

    // Declared out here because the frame may refer to this buffer while the describe functions
    // read it.
    Bytes buffer;
    const ByteSpan first_frame =
        frame_sample(track.stream_type, track.configurations[0], true, first_sample, buffer);
    if (track.kind == TrackKind::video) {
        describe_video(track, stream, first_frame);
    } else if (track.kind == TrackKind::audio) {
        describe_audio(track, codec, format, first_frame);
    } else {
        // Subtitle and data tracks take their picture size and configuration straight from the
        // container.
        track.subtitle.width = static_cast<uint16_t>(codec.width);
        track.subtitle.height = static_cast<uint16_t>(codec.height);
        track.extra_data = track.descriptor;
    }
    return track;
}

// Tells unknown codecs only for video and audio; the defaults of other kinds are not tested for.
bool has_known_codec(const Track& track) {
    return track.stream_type != STREAM_VIDEO_FIRST && track.stream_type != STREAM_AUDIO_FIRST;
}

// The track must have at least one sample, since the last one is read without a check.
void describe_timing(Track& track) {
    const Sample& last = track.samples.back();
    // The end of the last sample in the stream stands for the track's total size.
    const double bits = 8.0 * static_cast<double>(last.stream_position + last.size);
    // A duration of 0 counts as one tick, which avoids a division by zero. One million bytes over
    // 8 seconds give 1000000 bits per second.
    track.video.bit_rate =
        rounded<uint32_t>(bits * kTicksPerSecond / double(std::max<int64_t>(track.duration(), 1)));
    // Kept at 1 or more, even when the frame period rounds to 0.
    track.video.frame_period = std::max<int64_t>(rounded(track.frame_period / kTicksPer100ns), 1);
    track.video.display_duration = track.video.frame_period;
    // One shown sample whose duration is more than a millisecond off the frame period makes the
    // rate variable; smaller differences pass as rounding of time stamps.
    track.video.variable_rate = std::ranges::any_of(track.display_order, [&](uint32_t sample) {
        return std::abs(track.samples[sample].duration - rounded(track.frame_period)) > kTicksPerMillisecond;
    });
}

}  // namespace trovix::demux
