/*
 * Finds SBR in the first coded AAC frame and corrects the output format for it. The reader must
 * stand on a raw_data_block: for LOAS the configuration reader leaves it there, for ADTS the
 * caller skips the header. The walk's result then goes to the step that asks the decoder module
 * and rewrites the channels, rate and frame length in place. That step therefore needs those
 * fields filled from the header first, and must run once per description, or the rate doubles
 * again.
 */
#include "audio/setup/aac_sbr_probe.h"

#include <trovix/module/audio_decoder.h>

#include <algorithm>

#include "audio/audio_state.h"
#include "components/module_kinds.h"
#include "parsers/aac/loas_header.h"
#include "parsers/aac/payload_length_info.h"
#include "parsers/aac/raw_data_block.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

constexpr int32_t kCoreSamplesPerFrame = 1024;
/// Channel configuration 7 gives eight channels (ISO/IEC 14496-3, table 1.19).
constexpr uint32_t kConfiguration7 = 7;
constexpr uint32_t kConfiguration7Channels = 8;

/// Whether the AAC decoder module will decode SBR. A module that is not there cannot say otherwise, and SBR
/// is taken as found; a module that makes no decoder cannot decode it.
bool decoder_confirms_sbr(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    DecoderModule& module = context.components.aac;
    const bool was_loaded = static_cast<bool>(module);
    if (!context.components.load(host, module, module_kinds::aac_adec)) return true;
    bool confirmed = false;
    {
        // The decoder lives only in this inner scope, so it is gone before a module loaded just
        // for the question is given up below.
        BufstreamPtr decoder(module.entries(host.callbacks(), 0, nullptr));
        confirmed = decoder && send_code(*decoder, AAC_DECODER_CAPABILITY) == AAC_DECODES_SBR;
        audio_of(info).stream.aac_decoder_confirmed = confirmed;
        if (!decoder) {
            if (!was_loaded) module = {};
            return false;
        }
    }
    if (!was_loaded) module = {};
    return confirmed;
}

}  // namespace

std::optional<LoasConfiguration> read_loas_configuration(ByteSpan frame, SPL::BitstreamReader& reader) {
    reader.SetData(frame);
    if (!SPL_AAC::LOASAudioSyncStreamHdr::IsSyncWord(frame)) return std::nullopt;
    reader.SkipBits(SPL_AAC::kLoasHeaderSize * 8);
    const bool useSameStreamMux = reader.ReadFlag();
    if (useSameStreamMux || reader.HasError()) return std::nullopt;
    SPL_AAC::AACLATMStreamMuxConfig mux;
    if (!mux.Parse(reader)) return std::nullopt;
    SPL_AAC::AACPayloadLengthInfo lengths;
    if (!lengths.Parse(reader, mux)) return std::nullopt;
    LoasConfiguration found;
    found.audioMuxVersion = mux.audioMuxVersion;
    found.config = mux.config[0];
    // Rounded up to a whole byte: bit 77 gives 84 / 8 = 10, as bit 80 does. The reader itself
    // stays on the exact bit.
    found.payload_byte = static_cast<size_t>((reader.GetBitPosition() + 7) / 8);
    return found;
}

SbrProbe probe_aac_raw_data_block(SPL::BitstreamReader& reader, uint8_t object_type, uint8_t sampling_index) {
    SbrProbe probe;
    // Type 0 has no profile: the subtraction below would wrap to 4294967295.
    if (object_type == 0) return probe;
    SPL_AAC::AACRaw raw;
    raw.Parse(reader, object_type - 1u, sampling_index);
    // Kept without SBR too, for an ADTS header that gives no channel count.
    probe.counted_channels = raw.channels;
    if (!raw.sbr_present) return probe;
    probe.sbr_result = AAC_SBR;
    if (raw.channels == 1 && raw.sbr.bands_valid) {
        probe.sbr_result = AAC_SBR_PS;
        probe.counted_channels = 2;
    }
    return probe;
}

void apply_sbr_probe(mpegInInfo& info, const SbrProbe& probe, AacFraming framing) {
    AudioDescription& stream = audio_of(info).stream;
    stream.sbr_result = probe.sbr_result;
    // Stays false if the module cannot be loaded, although SBR is then still applied: only a
    // decoder's own answer sets it.
    stream.aac_decoder_confirmed = false;
    const bool confirmed = probe.sbr_result != AAC_SBR_NONE && decoder_confirms_sbr(info);
    if (confirmed) {
        // The larger count wins, so the probe never takes channels away. A mono 24000 Hz ADTS
        // stream with AAC_SBR_PS becomes 2 channels at 48000 Hz, and its 1024 samples 2048.
        info.channels = std::max<uint32_t>(info.channels, probe.counted_channels);
        if (framing == AacFraming::loas && info.channels == 1) info.channels = 2;
        info.sample_rate *= 2;
        // Each raw data block of a frame doubles.
        info.samples_per_frame = 2 * std::max(info.samples_per_frame, kCoreSamplesPerFrame);
    } else {
        if (framing == AacFraming::adts && info.channels == 0) info.channels = probe.counted_channels;
        if (info.channels == kConfiguration7) info.channels = kConfiguration7Channels;
        info.samples_per_frame = std::max(info.samples_per_frame, kCoreSamplesPerFrame);
    }
    // Derived after both branches, from the final channel count: 6 channels of 16-bit samples take
    // 12 bytes.
    info.stereo = info.channels > 1 ? 1 : 0;
    info.bytes_per_sample_frame = 2 * info.channels;
    stream.stream_channels = info.channels;
}

}  // namespace trovix
