#include "container/streams/audio_headers.h"

#include "parsers/aac/adts_header.h"
#include "parsers/aac/loas_header.h"
#include "parsers/ac3/ac3_header.h"
#include "parsers/ac3/ac3_tables.h"
#include "parsers/dts/hd_frame.h"
#include "parsers/mpa/aes_header.h"
#include "parsers/mpa/mpa_tables.h"

namespace trovix {
namespace {

/// The decoders deliver 16-bit samples of every compressed format unless they are told otherwise.
constexpr uint32_t kDecodedBits = 16;

template <class Field>
void fill_zero(Field& field, Field value) {
    if (field == Field{}) field = value;
}

bool read_mpeg_audio_header(audio_details& details, ByteSpan bytes) {
    SPL_AES::AESHdr header;
    if (!header.Parse(bytes) || !header.IsValid()) return false;
    const uint16_t layer = header.layer == SPL_AES::kLayerIII ? 3 : header.layer == SPL_AES::kLayerII ? 2 : 1;
    fill_zero(details.format_code, layer);
    fill_zero(details.channels, static_cast<uint16_t>(header.mode == SPL_AES::AESHdr::kMonoMode ? 1 : 2));
    fill_zero(details.bytes_per_second, header.bitRate / 8);
    fill_zero(details.bits_per_sample, kDecodedBits);
    fill_zero(details.sample_rate, static_cast<uint32_t>(header.sampleRate));
    return true;
}

bool read_adts_header(audio_details& details, ByteSpan bytes) {
    SPL_AAC::AACHdr header;
    if (!header.Parse(bytes) || !header.IsValid()) return false;
    fill_zero(details.format_code, static_cast<uint16_t>(header.profile + 1));  // the audio object type
    fill_zero(details.channels, static_cast<uint16_t>(header.channels));
    fill_zero(details.bits_per_sample, kDecodedBits);
    details.sample_rate = header.sample_rate;
    return true;
}

/// The channels of the program whose access unit `unit` is, `first` its independent substream: those of
/// its own acmod and LFE, and the locations that the chanmaps of the dependent substreams after it add
/// (ATSC A/52 Annex E).
uint32_t program_channels(const SPL_AC3::AC3Hdr& first, ByteSpan unit) {
    uint16_t locations = 0;
    for (size_t at = first.frameSize; first.frameSize > 0 && at < unit.size();) {
        SPL_AC3::AC3Hdr frame;
        if (!frame.Parse(unit.subspan(at)) || !frame.IsValid() || !frame.IsDependentSubstream()) break;
        if (frame.frameSize == 0) break;
        locations |= frame.chanmap;
        at += frame.frameSize;
    }
    return first.channels + SPL_AC3::chanmap_added_channels(locations, first.acmod);
}

bool read_ac3_header(uint32_t type, audio_details& details, ByteSpan bytes) {
    SPL_AC3::AC3Hdr header;
    if (!header.Parse(bytes) || !header.IsValid()) return false;
    fill_zero(details.format_code, static_cast<uint16_t>(header.bsid));
    if (type == STREAM_AC3) fill_zero(details.channels, static_cast<uint16_t>(header.channels));
    // The first syncframe of E-AC-3 holds only its independent substream's channels, which is all that some
    // containers count; the access unit has the dependent substreams that add the others, and the decoder
    // delivers them all.
    if (type == STREAM_EAC3 && !header.IsDependentSubstream()) {
        const uint32_t program = program_channels(header, bytes);
        if (program > header.channels) details.channels = static_cast<uint16_t>(program);
    }
    fill_zero(details.bytes_per_second, header.bitRate / 8);
    fill_zero(details.bits_per_sample, kDecodedBits);
    fill_zero(details.sample_rate, static_cast<uint32_t>(header.sampleRate));
    return true;
}

}  // namespace

bool read_loas_header(audio_details& details, ByteSpan bytes) {
    SPL_AAC::LOASAudioSyncStreamHdr header;
    if (!header.Parse(bytes) || !header.IsValid()) return false;
    const SPL_AAC::AACAudioSpecificConfig& config = header.GetFirstConfig();
    fill_zero(details.format_code, static_cast<uint16_t>(config.audioObjectType));
    // The channels of the configuration (7.1 for configuration 7); a reserved one leaves them to the
    // container.
    fill_zero(details.channels, static_cast<uint16_t>(config.channels));
    fill_zero(details.bits_per_sample, kDecodedBits);
    fill_zero(details.sample_rate, config.samplingFrequency);
    return true;
}

bool read_dts_header(audio_details& details, ByteSpan bytes) {
    SPL_DTS::DTSHDFrame frame;
    if (frame.Parse(bytes) && frame.IsValid()) {
        fill_zero(details.bits_per_sample, frame.GetBitsPerSample());
        fill_zero(details.sample_rate, frame.GetSampleRate());
        fill_zero(details.channels, static_cast<uint16_t>(frame.GetChannelCount()));
        fill_zero(details.bytes_per_second, frame.GetBitRate() / 8);
        return true;
    }
    SPL_DTS::DTSHdr core;
    if (!core.Parse(bytes) || !core.IsValid()) return false;
    const bool lfe = core.LFF == 1 || core.LFF == 2;
    fill_zero(details.bits_per_sample, core.GetBitsPerSample());
    fill_zero(details.sample_rate, static_cast<uint32_t>(core.sampleRate));
    fill_zero(details.channels, static_cast<uint16_t>(core.GetChannelCount() + (lfe ? 1 : 0)));
    fill_zero(details.bytes_per_second, core.bitRate / 8);
    return true;
}

bool read_audio_header(uint32_t type, ByteSpan bytes, const audio_details& known, audio_details& details) {
    switch (type) {
        case STREAM_MPEG1_AUDIO:
        case STREAM_MPEG2_AUDIO: return read_mpeg_audio_header(details, bytes);
        case STREAM_AAC:
        case STREAM_AAC_RAW:
        case STREAM_AAC_ADTS: return read_adts_header(details, bytes);
        case STREAM_AAC_LATM: return read_loas_header(details, bytes);
        case STREAM_AC3:
        case STREAM_EAC3: return read_ac3_header(type, details, bytes);
        case STREAM_AMR:
        case STREAM_WMA:
            if (known.channels == 0) return false;
            fill_zero(details.bits_per_sample, kDecodedBits);
            return known.sample_rate != 0;
        case STREAM_DTS: return read_dts_header(details, bytes);
        default: return true;
    }
}

}  // namespace trovix
