// The audio stream's description from its first frame header, and its frame operations.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/containers/container_audio.h"
#include "audio/frames/audio_frames.h"
#include "audio/frames/frame_header.h"
#include "audio/parsing/parsed_audio.h"
#include "audio/pcm/pcm_access.h"
#include "audio/setup/aac_sbr_probe.h"
#include "audio/setup/latm_setup.h"
#include "instance/context/stream_tables.h"
#include "parsers/aac/adts_header.h"
#include "parsers/ac3/ac3_header.h"
#include "parsers/mpa/mpa_tables.h"

namespace trovix {
namespace {

/// How far the first header is looked for, unless the host says otherwise.
constexpr int64_t kDefaultHeaderSearchMib = 12;
constexpr int64_t kMib = 1 << 20;
constexpr uint32_t kPcmBitsPerSample = 16;
constexpr size_t kLoasDetectionBytes = 32768;

/// The type that the stream table's entry names, before its first header is read; AUDIO_NONE for the kinds
/// that are not read here.
uint32_t coded_audio_type(mpegInInfo& info) {
    const std::optional<StreamKind> kind = selected_audio_kind(info);
    const stream_table_entry* entry = selected_audio_entry(info);
    if (!kind || !entry) return AUDIO_NONE;
    switch (*kind) {
        case StreamKind::mpeg_audio:
            switch (entry->stream_type) {
                case STREAM_AAC:
                case STREAM_AAC_ADTS: return AUDIO_AAC_MPEG2;
                case STREAM_AAC_LATM: return AUDIO_AAC_MPEG4;
                default: return AUDIO_MPEG_LAYER2;  // The layer comes from the first header.
            }
        case StreamKind::ac3: return AUDIO_AC3;
        case StreamKind::amr: return AUDIO_AMR;
        case StreamKind::dts: return AUDIO_DTS;
        case StreamKind::wma: return AUDIO_WMA;
        case StreamKind::lpcm: return AUDIO_LPCM;
        case StreamKind::pcm: return entry->audio_type;
        default: return AUDIO_NONE;
    }
}

/// Whether the selected AAC stream comes in LOAS frames: as its table entry says, or, in an elementary
/// stream, as its first bytes show.
bool is_loas_stream(mpegInInfo& info) {
    const stream_table_entry* entry = selected_audio_entry(info);
    if (!entry || !is_aac(info.audio_type)) return false;
    if (entry->stream_type == STREAM_AAC_LATM) return true;
    return !has_packets(info) && begins_with_loas(info.context->readers.audio.peek(kLoasDetectionBytes));
}

/// The SBR that the first ADTS frame hides in its first raw data block.
void probe_adts_sbr(mpegInInfo& info, ByteSpan frame) {
    SPL_AAC::AACHdr header;
    if (!header.Parse(frame) || frame.size() < header.aac_frame_length) return;
    SPL::BitstreamReader reader(frame.first(header.aac_frame_length));
    reader.SkipBits(8 * (SPL_AAC::kAdtsHeaderSize + (header.protection_absent ? 0 : SPL_AAC::kAdtsCrcSize)));
    const SbrProbe probe = probe_aac_raw_data_block(reader, static_cast<uint8_t>(header.profile + 1),
                                                    header.sampling_frequency_index);
    apply_sbr_probe(info, probe, AacFraming::adts);
}

/// The longest coded frame of the stream that the first header begins. MPEG audio: a frame of its bit rate
/// with the padding slot, which any later frame may have (ISO/IEC 11172-3 2.4.3.1), whether the first has it
/// or not. The others: the first frame, or access unit.
uint32_t largest_frame_bytes(const mpegInInfo& info, const FrameHeader& header) {
    if (!is_mpeg_audio(info.audio_type)) return header.size;
    // The layer bits count down from Layer I.
    return SPL_AES::frame_bytes_of(header.mpeg_id, 4 - header.layer, header.bit_rate, header.sample_rate,
                                   true);
}

/// Takes the header as the stream's: rate, channels, frame length and the output's layout.
void describe_stream(mpegInInfo& info, const FrameHeader& header) {
    if (is_mpeg_audio(info.audio_type)) info.audio_type = header.layer;
    info.audio_layer = header.layer;
    audio_of(info).stream.mpeg_version = header.mpeg_id;
    info.sample_rate = header.sample_rate;
    audio_of(info).stream.coded_sample_rate = header.sample_rate;
    info.channels = header.channels;
    info.stereo = header.channels > 1 ? 1 : 0;
    info.bits_per_sample = kPcmBitsPerSample;
    info.float_samples = 0;
    info.bytes_per_sample_frame = header.channels * (kPcmBitsPerSample / 8);
    info.samples_per_frame = header.samples;
    info.max_audio_frame_bytes = largest_frame_bytes(info, header);
    // MPEG audio frames are of one length but for the padding byte: their mean length follows from the bit
    // rate (ISO/IEC 11172-3 2.4.3.1).
    audio_of(info).stream.average_frame_bytes =
        header.bit_rate > 0 && header.sample_rate > 0
            ? static_cast<double>(header.samples) * header.bit_rate / 8.0 / header.sample_rate
            : static_cast<double>(header.size);
    // The length of an ADTS frame is that of its coded data: no two need be alike.
    info.variable_frame_size = is_aac(info.audio_type) ? 1 : 0;
    audio_of(info).stream.stream_channels = header.channels;
}

/// The fields of the first header that the record shows under their standards' names.
/// In kbit/s, from the largest frame and the frames a second.
uint32_t frame_bit_rate(const mpegInInfo& info) {
    return static_cast<uint32_t>(
        std::lround(info.max_audio_frame_bytes * 8.0 * info.sample_rate / info.samples_per_frame / 1000));
}

/// addbsil and addbsi, which end the bsi of both syntaxes: all 0 without addbsie.
void record_additional_bsi(mpegInInfo& info, ByteSpan bytes) {
    SPL_AC3::AC3Hdr parsed;
    const bool valid = parsed.Parse(bytes) && parsed.addbsie != 0;
    info.ac3_addbsil = valid ? parsed.addbsil : 0;
    std::memcpy(info.ac3_addbsi, parsed.addbsi, sizeof info.ac3_addbsi);
    if (!valid) std::memset(info.ac3_addbsi, 0, sizeof info.ac3_addbsi);
}

/// AC-3 and E-AC-3: the syncinfo and bit stream information of the first frame, by its bsid.
void record_ac3_fields(mpegInInfo& info, ByteSpan bytes) {
    record_additional_bsi(info, bytes);
    if ((bytes[5] >> 3) > kLastAc3Bsid) {
        // ETSI TS 102 366 annex E: the syncinfo of E-AC-3 holds the substream and its length, and the rate
        // code is followed by the block count, or by a second rate code for the reduced rates.
        record_frame_fields(info, bytes);
        info.eac3_strmtyp = bytes[2] >> 6;
        info.eac3_substreamid = (bytes[2] >> 3) & 7;
        info.ac3_fscod = bytes[4] >> 6;
        info.eac3_fscod2 = info.ac3_fscod == 3 ? (bytes[4] >> 4) & 3 : 0;
        info.eac3_numblkscod = info.ac3_fscod == 3 ? 3 : (bytes[4] >> 4) & 3;
        info.ac3_acmod = (bytes[4] >> 1) & 7;
        info.ac3_lfeon = bytes[4] & 1;
        // The bytes a second of whole access units, as a bit rate.
        const auto bytes_per_second = static_cast<uint32_t>(
            static_cast<double>(info.sample_rate) / info.samples_per_frame * info.max_audio_frame_bytes);
        info.audio_bit_rate = bytes_per_second * 8 / 1000;
        return;
    }
    record_frame_fields(info, bytes);
    info.ac3_fscod = bytes[4] >> 6;
    SPL_AC3::AC3Hdr parsed;
    if (parsed.Parse(bytes)) {
        info.ac3_acmod = parsed.acmod;
        info.ac3_lfeon = parsed.lfeon;
    }
    info.audio_bit_rate = frame_bit_rate(info);
}

/// The bytes of the first frame that describe the stream to a decoder and an index: the header of MPEG
/// audio (ISO/IEC 11172-3 2.4.1.3) and the fixed and variable headers of ADTS (ISO/IEC 13818-7 6.2); of
/// AC-3, the syncinfo and bit stream information, which the record's bytes hold at most.
size_t header_bytes_of(uint32_t audio_type) {
    constexpr size_t kMpegAudioHeaderBytes = 4;
    if (is_mpeg_audio(audio_type)) return kMpegAudioHeaderBytes;
    if (is_aac(audio_type)) return SPL_AAC::kAdtsHeaderSize;
    return sizeof mpegInInfo::audio_header_bytes;
}

void record_header_fields(mpegInInfo& info, ByteSpan coded) {
    const size_t kept = std::min(coded.size(), sizeof info.audio_header_bytes);
    const size_t header_bytes = std::min(kept, header_bytes_of(info.audio_type));
    std::memset(info.audio_header_bytes, 0, sizeof info.audio_header_bytes);
    std::memcpy(info.audio_header_bytes, coded.data(), header_bytes);
    info.audio_header_size = static_cast<uint32_t>(header_bytes);
    AudioDescription& stream = audio_of(info).stream;
    // The header as it reads in the standard's byte order: that of the record is as coded.
    uint8_t in_order[sizeof info.audio_header_bytes] = {};
    std::memcpy(in_order, coded.data(), kept);
    if (stream.ac3_byte_swapped) {
        for (size_t at = 0; at + 1 < kept; at += 2) std::swap(in_order[at], in_order[at + 1]);
    }
    const ByteSpan bytes(in_order, kept);
    stream.first_header_word = bytes.size() >= 4 ? static_cast<uint32_t>(big_endian<4>(bytes)) : 0;
    if ((is_mpeg_audio(info.audio_type) || is_aac(info.audio_type)) && bytes.size() >= 4) {
        // The ID bit and the two layer bits as coded (ISO/IEC 11172-3 2.4.2.3, ISO/IEC 13818-7 6.2): the
        // layer bits count down from Layer I, and are 0 in ADTS.
        info.mpeg_id = (bytes[1] >> 3) & 1;
        info.mpeg_layer = (bytes[1] >> 1) & 3;
    }
    if (is_mpeg_audio(info.audio_type) && bytes.size() >= 4) {
        info.sampling_index = (bytes[2] >> 2) & 3;
        record_frame_fields(info, bytes);
        info.audio_bit_rate =
            SPL_AES::bit_rate_kbps_of(stream.mpeg_version, info.mpeg_layer, info.mpeg_bitrate_index);
    } else if (is_aac(info.audio_type) && bytes.size() >= 7) {
        // ADTS names its AAC by the ID bit: 1 MPEG-2, 0 MPEG-4.
        info.audio_type = info.mpeg_id ? AUDIO_AAC_MPEG2 : AUDIO_AAC_MPEG4;
        info.aac_profile = bytes[2] >> 6;
        info.sampling_index = (bytes[2] >> 2) & 15;
        info.channel_mode = ((bytes[2] & 1) << 2) | (bytes[3] >> 6);
        record_frame_fields(info, bytes);
        info.aac_frame_bytes = info.max_audio_frame_bytes;
        info.adts_buffer_fullness = ((bytes[5] & 0x1F) << 6) | (bytes[6] >> 2);
        info.adts_raw_blocks = bytes[6] & 3;
        info.audio_bit_rate = 0;
    } else if (info.audio_type == AUDIO_AC3 && bytes.size() >= 6) {
        record_ac3_fields(info, bytes);
    }
}

/// The frame operations and durations of a stream whose first header was read; the reader stands on it.
Status finish_audio_stream(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    // Every later step divides by these.
    if (info.channels == 0 || info.sample_rate == 0 || info.samples_per_frame <= 0) {
        info.audio_type = AUDIO_NONE;
        return info.context->host.fail("Unable to find audio sync header");
    }
    set_audio_frame_functions(info);
    set_audio_durations(info);
    // The first header's reader gives MPEG audio its mean from the bit rate; the others their largest frame.
    if (audio.stream.average_frame_bytes <= 0) audio.stream.average_frame_bytes = info.max_audio_frame_bytes;
    audio.frame = AudioFrame{};
    return kOk;
}

}  // namespace

void set_audio_frame_functions(mpegInInfo& info) {
    if (info.audio_type == AUDIO_DTS) {
        install_dts_frame_functions(info);
    } else if (is_parsed_audio_type(info.audio_type)) {
        install_synced_frame_functions(info);
    }
}

namespace {

/// The 12-bit sync of MPEG audio and ADTS, and the bits in which two headers of one stream agree: the sync,
/// ID, layer and sampling frequency (ISO/IEC 11172-3 2.4.1.3, ISO/IEC 13818-7 6.2).
constexpr uint32_t kMpaSync = 0xFFF00000;
constexpr uint32_t kMpegStreamBits = 0xFFFE0C00;
constexpr uint32_t kAdtsStreamBits = 0xFFFE3C00;
constexpr uint32_t kAdtsFixedBytes = 6;  ///< Those that hold aac_frame_length.
constexpr uint32_t kLastAacFrequency = 12;
/// How far beyond an ADTS frame the sync of the next is looked for.
constexpr size_t kAdtsNextSyncWindow = 8192;

/// Why a first header that its successor confirms cannot describe the stream, or null.
const char* refusal_of_first_header(uint32_t word) {
    const uint32_t layer = (word >> 17) & 3;
    if (layer != 0) {
        if (((word >> 12) & 15) == SPL_AES::kFreeFormatIndex) return "Cannot handle free-form MPEG bitrate";
        if (((word >> 10) & 3) == SPL_AES::kReservedSamplingFrequency) return "Invalid MPEG frequency";
        return nullptr;
    }
    // ADTS: profile 2 (SSR) and 3 (LTP) are not decoded; 13 and above are reserved frequency indexes.
    if (((word >> 14) & 3) >= 2) return "Invalid AAC AOT";
    if (((word >> 10) & 15) > kLastAacFrequency) return "Invalid AAC frequency";
    return nullptr;
}

/// Whether the header `word` at the reader is followed, a frame on, by a header of the same stream.
bool is_confirmed_sync(stream_reader& reader, uint32_t word) {
    const uint32_t layer = (word >> 17) & 3;
    if (layer != 0) {
        const uint32_t version = (word >> 19) & 1 ? SPL_AES::kMpeg1 : SPL_AES::kMpeg2;
        const uint32_t index = (word >> 12) & 15;
        const uint32_t sampling = (word >> 10) & 3;
        const bool padding = (word >> 9) & 1;
        // A free-form frame has no length by its header: only its padding slot is passed.
        const uint32_t bytes =
            SPL_AES::frame_bytes_of(version, layer, SPL_AES::bit_rate_kbps_of(version, layer, index) * 1000,
                                    SPL_AES::sample_rate_of(version, sampling), false) +
            (padding ? (layer == SPL_AES::kLayerI ? 4 : 1) : 0);
        const ByteSpan ahead = reader.peek(size_t{bytes} + 4);
        return ahead.size() >= size_t{bytes} + 4 &&
               (big_endian<4>(ahead, bytes) & kMpegStreamBits) == (word & kMpegStreamBits);
    }
    const ByteSpan header = reader.peek(kAdtsFixedBytes);
    if (header.size() < kAdtsFixedBytes) return false;
    const uint32_t length = ((word & 3) << 11) | (uint32_t{header[4]} << 3) | (header[5] >> 5);
    const ByteSpan ahead = reader.peek(size_t{length} + kAdtsNextSyncWindow);
    for (size_t at = std::max<size_t>(length, kAdtsFixedBytes); at + 4 <= ahead.size(); ++at) {
        const auto next = static_cast<uint32_t>(big_endian<4>(ahead, at));
        if ((next & kMpaSync) == kMpaSync) return (next & kAdtsStreamBits) == (word & kAdtsStreamBits);
    }
    return false;
}

/// The first MPEG audio or ADTS header that the next one confirms (a word whose fields are out of range is
/// passed over), and why it cannot describe the stream; null when it can, or when there is none.
const char* first_header_refusal(stream_reader& reader) {
    for (;;) {
        const uint32_t word = reader.next_start_code(kMpaSync, kMpaSync);
        if (reader.error || reader.end_of_stream) return nullptr;
        const bool in_range = ((word >> 17) & 3) != 0
                                  ? ((word >> 12) & 15) != SPL_AES::kForbiddenBitRateIndex &&
                                        ((word >> 10) & 3) != SPL_AES::kReservedSamplingFrequency
                                  : ((word >> 10) & 15) <= kLastAacFrequency;
        if (in_range && is_confirmed_sync(reader, word)) return refusal_of_first_header(word);
        reader.skip_bytes(1);
    }
}

/// MPEG audio and ADTS: the stream's first header describes it, and one that cannot is not passed over for a
/// later one. kOk with the reader back at `start`.
Status check_first_header(mpegInInfo& info, int64_t start) {
    stream_reader& reader = info.context->readers.audio;
    const char* refusal = first_header_refusal(reader);
    if (!refusal && reader.seek_stream_reader(start)) return kOk;
    reader.set_stop_position(0);
    info.audio_type = AUDIO_NONE;
    return info.context->host.fail("%s", refusal ? refusal : "Unable to find audio sync header");
}

/// The end of the first-header search: the host's limit in MiB, or the default.
int64_t header_search_end(const mpegInInfo& info) {
    const int64_t search_mib = info.demux_setting_b >= 1 ? info.demux_setting_b : kDefaultHeaderSearchMib;
    return info.context->source.first_data_byte + search_mib * kMib;
}

/// MPEG audio and ADTS whose first confirmed header cannot describe the stream: refused with the reason.
bool refuses_first_header(mpegInInfo& info) {
    if ((!is_mpeg_audio(info.audio_type) && !is_aac(info.audio_type)) || is_loas_stream(info)) return false;
    stream_reader& reader = info.context->readers.audio;
    reader.set_stop_position(header_search_end(info));
    const bool refused = check_first_header(info, info.context->source.first_data_byte) != kOk;
    reader.set_stop_position(0);
    return refused;
}

/// The formats whose first frame is found by a reader of their own: AMR from the container's rate and AAC
/// in LOAS. None for the others.
std::optional<Status> find_first_frame_by_kind(mpegInInfo& info) {
    if (info.audio_type == AUDIO_AMR) {
        const stream_table_entry* entry = selected_audio_entry(info);
        return entry && entry->audio.sample_rate != 0 ? init_audio_amr(info, entry->audio) : kFailed;
    }
    if (is_loas_stream(info)) return first_header_aac_latm(info);
    return std::nullopt;
}

/// The first frame header within the search limit that the header after it confirms.
Status find_confirmed_header(mpegInInfo& info) {
    AudioState& audio = audio_of(info);
    stream_reader& reader = info.context->readers.audio;
    reader.set_stop_position(header_search_end(info));
    const uint32_t family = info.audio_type;
    Status found = kEnd;
    for (;;) {
        info.audio_type = family;
        FrameHeader first;
        // A dependent E-AC-3 substream completes the frame before it: the stream's first header is not one.
        found = find_audio_frame(info, [&](const FrameHeader& header) {
            first = header;
            return !header.dependent;
        });
        if (found != kOk) break;
        // An E-AC-3 frame is the whole access unit, with the channels of its dependent substreams; so is an
        // AC-3 frame that E-AC-3 substreams extend.
        info.ac3_with_extension =
            info.audio_type == AUDIO_AC3 && !first.eac3 && audio.frame.size > first.size;
        first.size = audio.frame.size;
        if (audio.frame.unit_channels != 0) first.channels = audio.frame.unit_channels;
        describe_stream(info, first);
        const AudioFrame& frame = audio.frame;
        // The next frame follows the block before it, where the stream has them.
        const size_t next_at = size_t{frame.size} + frame_prefix_bytes(info);
        const ByteSpan ahead = reader.peek(next_at + kFrameHeaderBytes);
        FrameHeader next;
        const bool confirmed = ahead.size() >= next_at + 4 &&
                               parse_frame_header(info, ahead.subspan(next_at), next) &&
                               is_same_stream(info, next);
        if (confirmed) {
            const ByteSpan first_frame = ahead.first(std::min<size_t>(frame.size, ahead.size()));
            record_header_fields(info, first_frame);
            if (is_aac(info.audio_type)) probe_adts_sbr(info, first_frame);
            break;
        }
        audio.frame.size = 0;
        reader.skip_bytes(1);
    }
    reader.set_stop_position(0);
    return found;
}

}  // namespace

void restore_first_header_fields(mpegInInfo& info) {
    follow_frame_header(info,
                        ByteSpan(info.audio_header_bytes,
                                 std::min<size_t>(info.audio_header_size, sizeof info.audio_header_bytes)));
}

void clear_audio_description(mpegInInfo& info) {
    const auto clear = [](auto&... fields) { ((fields = {}), ...); };
    clear(info.audio_type, info.sample_rate, info.channels, info.stereo, info.bits_per_sample,
          info.float_samples, info.bytes_per_sample_frame, info.samples_per_frame, info.max_audio_frame_bytes,
          info.audio_bit_rate, info.audio_layer, info.channel_mode, info.variable_frame_size,
          info.audio_header_size, info.pcm_header_code, info.pcm_big_endian);
    // MPEG audio and ADTS.
    clear(info.mpeg_id, info.mpeg_layer, info.protection_absent, info.mpeg_bitrate_index, info.sampling_index,
          info.padding, info.mpeg_private, info.mpeg_mode_extension, info.mpeg_copyright, info.mpeg_original,
          info.mpeg_emphasis, info.aac_profile, info.adts_home, info.adts_copyright_start,
          info.adts_raw_blocks, info.aac_frame_bytes, info.adts_buffer_fullness);
    // DVD LPCM.
    clear(info.lpcm_emphasis, info.lpcm_mute, info.lpcm_quantization, info.lpcm_frequency,
          info.lpcm_channels_code, info.lpcm_dynamic_range);
    // AC-3 and E-AC-3.
    clear(info.ac3_crc1, info.ac3_fscod, info.ac3_frmsizecod, info.ac3_bsid, info.ac3_bsmod, info.ac3_acmod,
          info.ac3_lfeon, info.ac3_addbsil, info.eac3_strmtyp, info.eac3_substreamid, info.eac3_frmsiz,
          info.eac3_fscod2, info.eac3_numblkscod, info.ac3_with_extension, info.ac3_frame_prefix);
    // The range, and what the last file's sample calls told.
    clear(info.audio_start_time, info.audio_end_time, info.bytes_returned, info.coded_bytes_returned,
          info.leading_silence_flag, info.gap_silence_flag);
    std::memset(info.audio_header_bytes, 0, sizeof info.audio_header_bytes);
    std::memset(info.pcm_header_bytes, 0, sizeof info.pcm_header_bytes);
    std::memset(info.ac3_addbsi, 0, sizeof info.ac3_addbsi);
}

Status init_audio_stream(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    info.audio_type = coded_audio_type(info);
    if (reads_container_pcm(info)) return init_audio_container_pcm(info);
    if (info.audio_type == AUDIO_WMA && context.source.kind.is_asf) return init_audio_asf_wma(info);
    if (info.audio_type == AUDIO_LPCM) return init_audio_lpcm(info);
    if (info.audio_type == AUDIO_AES3_302M || info.audio_type == AUDIO_HDMV_LPCM) {
        return init_audio_pcm_descriptor(info);
    }
    // No stream selected: nothing to read, and nothing to tell.
    if (info.audio_type == AUDIO_NONE) return kFailed;
    if (!context.readers.audio.seek_stream_reader(context.source.first_data_byte))
        return host.fail("Unable to find audio sync header");
    // DTS tells its own reason, where it has one; so does a first header that cannot describe its stream.
    if (info.audio_type == AUDIO_DTS) {
        if (init_audio_dts(info) != kOk) {
            info.audio_type = AUDIO_NONE;
            return kFailed;
        }
        return finish_audio_stream(info);
    }
    if (refuses_first_header(info)) return kFailed;
    const std::optional<Status> by_kind = find_first_frame_by_kind(info);
    Status found = by_kind ? *by_kind : find_confirmed_header(info);
    if (found != kOk && !by_kind && info.audio_type == AUDIO_AC3 &&
        context.readers.audio.seek_stream_reader(context.source.first_data_byte)) {
        // AC-3 with its 16-bit words swapped (ATSC A/52 frames read as little-endian words).
        audio_of(info).stream.ac3_byte_swapped = true;
        found = find_confirmed_header(info);
        if (found != kOk) audio_of(info).stream.ac3_byte_swapped = false;
    }
    if (found != kOk) {
        info.audio_type = AUDIO_NONE;
        return host.fail("Unable to find audio sync header");
    }
    return finish_audio_stream(info);
}

}  // namespace trovix
