// The audio decoder of an instance: made by audio type, configured and primed with the first frame, and the
// sample path that audio access then follows.
#include <trovix/module/audio_decoder.h>

#include <array>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/frames/audio_frames.h"
#include "audio/pcm/pcm_access.h"
#include "components/module_kinds.h"
#include "importer/open/open_file.h"

namespace trovix {
namespace {

/// ATSC A/52 table 5.8: full-bandwidth channels by audio coding mode.
constexpr std::array<uint32_t, 8> kAcmodChannels{2, 1, 2, 3, 3, 4, 4, 5};

/// ATSC A/52 table 5.18: the words of a frame by frame-size code, at 48, 44.1 and 32 kHz.
constexpr uint16_t kAc3FrameWords[38][3] = {
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920}};

// Sends AUDIO_LPCM from these containers to the general PCM functions instead of the LPCM ones.
bool is_container_pcm(const container_kind_flags& kind) { return kind.is_mxf || kind.is_dmf || kind.is_asf; }

/// SR mode reads whole frames into the audio frame fifo; otherwise the decoder is fed from the reader.
Status install_sample_path(mpegInInfo& info) {
    // The frame fifo is created after the SR functions are installed and only if that succeeded.
    // Pass-through in init_audio_decoder takes the same two steps whatever sr_mode says.
    if (!info.context->options.sr_mode) return set_audio_functions_decoder(info);
    if (set_audio_functions_sr(info) != kOk) return kFailed;
    return create_aframe_fifo(info);
}

// Fields not assigned here keep all bits set rather than zero. decode_sbr becomes 1 only when the
// AAC decoder was confirmed and the probe found SBR; in any other case it stays at that fill.
aac_decoder_settings aac_frame_parser_settings(const AudioDescription& stream) {
    aac_decoder_settings settings;
    std::memset(&settings, 0xFF, sizeof settings);
    if (stream.aac_decoder_confirmed && stream.sbr_result != AAC_SBR_NONE) settings.decode_sbr = 1;
    settings.wave_channel_order = 1;
    return settings;
}

// MPEG audio starts its parser with a bare code, other types here with an AAC settings record.
// Besides the first start, audio_seek_sample_count uses this to restart the parser before and
// after its measurement.
Status start_frame_parser(mpegInInfo& info, bufstream& decoder) {
    if (is_mpeg_audio(info.audio_type))
        return send_code(decoder, DECODER_INIT_FRAME_PARSER) == 0 ? kOk : kFailed;
    aac_decoder_settings settings = aac_frame_parser_settings(audio_of(info).stream);
    return exchange_record(decoder, DECODER_INIT_FRAME_PARSER, settings) == 0 ? kOk : kFailed;
}

/// Options, the first frame or the container's configuration, and the layout that the host was told.
bool configure(mpegInInfo& info, bufstream& decoder, ByteSpan first_frame) {
    send_code(decoder, DECODER_SET_OPTIONS, info.decoder_options);
    send_code(decoder, AUDIO_DECODER_BEGIN_CONFIGURATION);
    // The decoder must have been told that configuration begins before it gets these bytes. An
    // answer of 0 means that it took nothing, which the callers report as a missing sync header.
    if (push_until_refused(decoder, first_frame) == 0) return false;
    audio_stream_layout layout{.channels = info.channels, .sample_rate = info.sample_rate};
    exchange_record(decoder, AUDIO_DECODER_SET_STREAM, layout);
    return true;
}

// A view into `info`, not a copy. The recorded size is capped to the array, so a larger one cannot
// lead past its end.
ByteSpan format_block(const mpegInInfo& info) {
    return ByteSpan(info.audio_header_bytes,
                    std::min<size_t>(info.audio_header_size, sizeof info.audio_header_bytes));
}

/// MPEG audio and AAC.
Status init_audio_generic(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    const bool mpeg_audio = is_mpeg_audio(info.audio_type);
    DecoderModule& module = mpeg_audio ? context.components.mpa : context.components.aac;
    if (!context.components.load(host, module,
                                 mpeg_audio ? module_kinds::mpa_adec : module_kinds::aac_adec)) {
        return kFailed;
    }
    BufstreamPtr& decoder = audio_of(info).decoding.audio_decoder;
    // The module has to be loaded before its entry is called. The decoder belongs to the audio
    // state from here on, so if a later step fails it stays there until release_audio_decoder
    // drops it.
    decoder.reset(module.entries(host.callbacks(), 0, nullptr));
    if (!decoder) return host.fail("Unable to create audio decoder");
    const stream_table_entry* entry = selected_entry(info, StreamKind::mpeg_audio);
    const ByteSpan configuration = entry ? entry->config_bytes() : ByteSpan();
    // Configuration bytes from the container's stream entry take precedence; without an entry, or
    // with an empty one, the stored audio header is used.
    if (!configure(info, *decoder, configuration.empty() ? format_block(info) : configuration)) {
        return host.fail("Unable to find audio sync header");
    }
    if (start_frame_parser(info, *decoder) != kOk)
        return host.fail("Could not initialize audio frame parser");
    return install_sample_path(info);
}

/// The settings block of the loaded Dolby decoder, with the stream's channel count written in.
template <class Settings>
void set_dolby_channels(bufstream& decoder, uint32_t channels, bool keep_flag) {
    Settings settings{};
    // The decoder's current settings are read first and written back whole, so that the fields not
    // patched here keep their values.
    exchange_record(decoder, DECODER_GET_SETTINGS, settings);
    auto* bytes = reinterpret_cast<uint8_t*>(&settings);
    // The layout is chosen by size. ddp_older_decoder_settings takes the other branch and is
    // patched at the offsets of dd_decoder_settings, so channels and keep_stream_channels must lie
    // at the same place in both.
    if constexpr (sizeof(Settings) == sizeof(ddp_decoder_settings)) {
        bytes[offsetof(ddp_decoder_settings, channels)] = static_cast<uint8_t>(channels);
    } else {
        bytes[offsetof(dd_decoder_settings, channels)] = static_cast<uint8_t>(channels);
        if (keep_flag) bytes[offsetof(dd_decoder_settings, keep_stream_channels)] = 1;
    }
    exchange_record(decoder, DECODER_SET_SETTINGS, settings);
}

/// AC-3 with E-AC-3 substreams, which the Dolby Digital decoder gives as plain AC-3.
void take_core_ac3_layout(mpegInInfo& info) {
    // acmod 7 with the LFE channel gives 5 + 1 = 6 channels, and 12 bytes per sample frame at two
    // bytes a sample. The mask keeps the index inside the eight-entry table.
    info.channels = kAcmodChannels[info.ac3_acmod & 7] + (info.ac3_lfeon ? 1 : 0);
    info.bytes_per_sample_frame = 2 * info.channels;
    // The reserved rate code 3 falls into the 32 kHz column instead of reading past the row.
    const uint32_t rate_column = std::min<uint32_t>(info.ac3_fscod, 2);
    // Table values are 16-bit words, hence the doubling: code 28 at 48 kHz is 768 words, or 1536
    // bytes. A code outside the table leaves the earlier maximum in place.
    if (info.ac3_frmsizecod < std::size(kAc3FrameWords)) {
        info.max_audio_frame_bytes = 2u * kAc3FrameWords[info.ac3_frmsizecod][rate_column];
    }
}

Status create_ac3_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    DolbyModule& module = context.components.dolby;
    // The flag tells the loader whether the bitstream id lies above the last plain AC-3 one. What
    // was in fact loaded is read from module.is_ddp further down, and the settings follow that.
    if (!context.components.load_dolby(host, info.ac3_bsid > kLastAc3Bsid)) {
        return host.fail("Unable to load AC3 decoder");
    }
    BufstreamPtr& decoder = audio_of(info).decoding.audio_decoder;
    // An entry of the older kind gets no host callbacks. Both kinds receive dolby_setting as an
    // integer.
    decoder.reset(
        module.has_new_entry
            ? module.entries(host.callbacks(), reinterpret_cast<uintptr_t>(info.dolby_setting), nullptr)
            : module.entries(nullptr, reinterpret_cast<uintptr_t>(info.dolby_setting), nullptr));
    if (!decoder) return host.fail("Unable to create AC3 decoder");
    if (!configure(info, *decoder, format_block(info))) return host.fail("Unable to find AC3 sync header");
    if (send_code(*decoder, DECODER_INIT_FRAME_PARSER) != 0) {
        return host.fail("Could not find initialize AC3 frame parser");
    }
    info.ddp_decoder_loaded = module.is_ddp ? 1 : 0;
    // Each kind of module has its own settings layout; sending the wrong one would put the channel
    // count at the wrong offset.
    if (module.is_ddp && module.has_new_entry) {
        set_dolby_channels<ddp_decoder_settings>(*decoder, info.channels, false);
    } else if (module.is_ddp) {
        set_dolby_channels<ddp_older_decoder_settings>(*decoder, info.channels, true);
    } else {
        // Has to run before the settings are written, because it changes info.channels, which the
        // next line sends. The Dolby Digital Plus branches keep the count found in the stream.
        if (info.ac3_with_extension) take_core_ac3_layout(info);
        set_dolby_channels<dd_decoder_settings>(*decoder, info.channels, true);
    }
    return install_sample_path(info);
}

Status create_amr_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (!context.components.load(host, context.components.amr, module_kinds::amr_adec)) return kFailed;
    BufstreamPtr& decoder = audio_of(info).decoding.audio_decoder;
    decoder.reset(context.components.amr.entries(host.callbacks(), 0, nullptr));
    if (!decoder) return host.fail("Unable to create AMR decoder");
    send_code(*decoder, DECODER_RESET);
    // AMR does not go through configure: it gets a fixed option value, not info.decoder_options,
    // and no first frame is pushed.
    send_code(*decoder, DECODER_SET_OPTIONS, 1);
    // The rate tells the wide band from the narrow band.
    audio_stream_layout layout{.channels = info.channels, .sample_rate = info.sample_rate};
    exchange_record(*decoder, AUDIO_DECODER_SET_STREAM, layout);
    if (send_code(*decoder, DECODER_INIT_FRAME_PARSER) != 0) {
        return host.fail("Could not find initialize AMR frame parser");
    }
    return install_sample_path(info);
}

Status create_wma_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (!context.components.load(host, context.components.wma, module_kinds::wma_adec)) return kFailed;
    BufstreamPtr& decoder = audio_of(info).decoding.audio_decoder;
    decoder.reset(context.components.wma.entries(host.callbacks(), 0, nullptr));
    if (!decoder) return host.fail("Unable to create WMA decoder");
    audio_wma_format format{};
    if (const stream_table_entry* entry = selected_entry(info, StreamKind::wma)) {
        const ByteSpan block = entry->config_bytes();
        // A block shorter than the format leaves the remaining fields zero, and a longer one is
        // cut. Without a WMA entry the format stays all zero.
        std::memcpy(&format, block.data(), std::min(block.size(), sizeof format));
    }
    // The reset carries the format, so its answer decides whether the stream can be decoded; the
    // parser is started only after it.
    if (exchange_record(*decoder, DECODER_RESET, format) != 0) return host.fail("Unsupported audio");
    if (send_code(*decoder, DECODER_INIT_FRAME_PARSER) != 0) {
        return host.fail("Could not find initialize WMA frame parser");
    }
    // ASF hands WMA over object by object, of several frames each, in every mode.
    if (context.source.kind.is_asf) return set_audio_functions_asf_wma(info);
    return install_sample_path(info);
}

/// Puts the audio reader back on the first frame. kNoData when the index cannot be read.
Status rewind_audio(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    stream_reader& reader = context.readers.audio;
    if (context.source.kind.is_mp4) {
        // MP4 positions by sample number, so a missing or empty sample table is refused before the
        // seek. Other sources go through byte positions in the audio index.
        if (stream_table_entry* entry = selected_audio_entry(info); !entry || entry->sample_count <= 0) {
            return context.host.fail("Unable to determine sample count for seeking");
        }
        return reader.seek_stream_reader(0) ? kOk : kFailed;
    }
    audio_index_entry first{};
    // The accessor is a function pointer that may be unset, so it is tested before the call.
    if (!context.functions.get_audio_index_entry ||
        context.functions.get_audio_index_entry(info, 0, first) != kOk) {
        context.host.fail("Could not get audio index, accurate");
        return kNoData;
    }
    return sync_audio_at_byte(info, first.packet_position);
}

/// Decodes one frame and answers the samples that came out, or -1.
int32_t decode_one_frame(mpegInInfo& info, bufstream& decoder, HostBuffer& output) {
    AudioState& audio = audio_of(info);
    if (get_next_audio_frame_mp2(info, audio.decoding.frame) != kOk) return -1;
    // size goes in as the room available and is read after the push as the bytes delivered, so the
    // block must stay in place until then. With 4 bytes per sample frame, 4096 bytes make 1024
    // samples.
    audio_output_block block{.buffer = output.data(), .size = static_cast<uint32_t>(output.size())};
    exchange_record(decoder, DECODER_SET_OUTPUT, block);
    push_until_refused(decoder, audio.decoding.frame.bytes());
    // The failure flag is asked for after the push, so that it covers this frame.
    if (send_code(decoder, DECODER_STATUS) & AUDIO_DECODER_FAILED) return -1;
    // An unknown sample frame size gives -1 instead of a division by zero, and so ends the
    // measuring loop.
    return info.bytes_per_sample_frame ? static_cast<int32_t>(block.size / info.bytes_per_sample_frame) : -1;
}

/// AAC with spectral band replication: a decoder that restarts needs some frames before it applies SBR as
/// the probe found; how many samples it gives until then is measured once per open.
Status audio_seek_sample_count(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    AudioState& audio = audio_of(info);
    AudioDescription& stream = audio.stream;
    // A negative sbr_start_samples means not yet measured. The stream description survives
    // release_audio_decoder, so a re-open that keeps the audio state does not measure again.
    const bool wanted = is_aac(info.audio_type) && stream.sbr_result != AAC_SBR_NONE &&
                        (context.source.kind.is_mp4 || context.options.index_mode) &&
                        stream.sbr_start_samples < 0;
    bufstream* decoder = audio.decoding.audio_decoder.get();
    if (!wanted || !decoder) return kOk;
    // Counting has to begin at the first frame with a freshly started parser, or the result would
    // not match a decoder restart.
    if (const Status rewound = rewind_audio(info); rewound != kOk) return rewound;
    start_frame_parser(info, *decoder);
    HostBuffer output;
    // 1024 samples at 4 bytes each give a buffer of 16384 bytes. The lower bounds keep it from
    // being empty when the frame or sample size is still zero.
    if (!output.allocate(context.host, size_t{4} * std::max<int32_t>(info.samples_per_frame, 1024) *
                                           std::max<uint32_t>(info.bytes_per_sample_frame, 1))) {
        return context.host.fail("Unable to allocate memory for audio frame buffer");
    }
    int64_t decoded = 0;
    // Bounds the search to about half a second: at 48 kHz the limit is 24000 samples, which
    // 1024-sample frames pass after 24 frames.
    while (decoded < info.sample_rate / 2) {
        const int32_t samples = decode_one_frame(info, *decoder, output);
        if (samples < 0) break;
        // Added before the mode is compared, so the frame that first shows the expected mode is
        // counted too: a match on the third 1024-sample frame gives 3072.
        decoded += samples;
        const audio_frame_info* frame = nullptr;
        query_address(*decoder, DECODER_FRAME_INFO, frame);
        if (frame && frame->sbr_mode == stream.sbr_result) break;
    }
    // Stored as well when the loop ended on a failed frame or at the limit. Even 0 then counts as
    // measured.
    stream.sbr_start_samples = static_cast<int32_t>(std::min<int64_t>(decoded, INT32_MAX));
    // Measuring consumed frames and moved the decoder on, so reader and parser both go back to the
    // start for the reads that follow.
    rewind_audio(info);
    start_frame_parser(info, *decoder);
    return kOk;
}

}  // namespace

Status init_audio_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!context.audio) return kFailed;
    // Pass-through hands out coded frames, so no decoder module is loaded on this path. DTS has a
    // reader of its own; other types share the SR functions and the fifo.
    if (info.audio_passthrough) {
        if (info.audio_type == AUDIO_DTS) return install_dts_pt_reader(info);
        if (set_audio_functions_sr(info) != kOk) return kFailed;
        return create_aframe_fifo(info);
    }
    switch (info.audio_type) {
        case AUDIO_MPEG_LAYER1:
        case AUDIO_MPEG_LAYER2:
        case AUDIO_MPEG_LAYER3: return init_audio_generic(info);
        case AUDIO_LPCM:
            return is_container_pcm(context.source.kind) ? set_audio_functions_pcm(info)
                                                         : set_audio_functions_lpcm(info);
        case AUDIO_AC3: return create_ac3_decoder(info);
        case AUDIO_AAC_MPEG2:
        case AUDIO_AAC_MPEG4: {
            const Status made = init_audio_generic(info);
            // The status is dropped: if the measurement fails, the open still goes on with the
            // decoder just made.
            if (made == kOk) audio_seek_sample_count(info);
            return made;
        }
        // These types load no decoder module and share the PCM functions.
        case AUDIO_AES3_302M:
        case AUDIO_AES3_331M:
        case AUDIO_AES3_382M:
        case AUDIO_HDMV_LPCM:
        case AUDIO_TWOS_PCM:
        case AUDIO_QUICKTIME_PCM:
        case AUDIO_ALAW:
        case AUDIO_AIFF_PCM:
        case AUDIO_MULAW:
        case AUDIO_MS_ADPCM:
        case AUDIO_IMA_ADPCM: return set_audio_functions_pcm(info);
        case AUDIO_AMR: return create_amr_decoder(info);
        case AUDIO_WMA: return create_wma_decoder(info);
        default: return kFailed;  // DTS, which no module decodes, is refused at open unless passed through.
    }
}

// close_mpeg_file calls this before it closes the audio readers. With no audio state the first
// part is skipped, but the modules are still let go.
void release_audio_decoder(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.audio) {
        free_aframe_fifo(info);
        // Whatever the host set since the open: the decoder goes before its module does.
        context.audio->decoding.audio_decoder.reset();
        // The buffers go with the decoder; what the open found of the stream stays.
        context.audio->sample_buffer = SampleBuffer{};
        context.audio->decoding.frame = CodedFrame{};
        context.audio->frame = AudioFrame{};
    }
    MpegInComponentTable& components = context.components;
    components.aac = {};
    components.dolby = {};
    components.amr = {};
    components.mpa = {};
    components.wma = {};
    // The flag describes the loaded Dolby module, so it is cleared along with it.
    info.ddp_decoder_loaded = 0;
}

}  // namespace trovix
