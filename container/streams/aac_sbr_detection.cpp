/*
 * Finds SBR in a coded AAC frame and corrects the stream item's rate, sample duration and channels
 * to match. The object type and sampling index come from the LOAS or ADTS header, the probe then
 * walks the raw data block, and the decoder module has the last word on whether the SBR counts.
 * The item is changed only after the checks that return 1.
 */
#include "container/streams/aac_sbr_detection.h"

#include <trovix/module/audio_decoder.h>

#include "audio/setup/aac_sbr_probe.h"
#include "components/module_kinds.h"
#include "components/module_loader.h"
#include "parsers/aac/adts_header.h"
#include "platform/stream/bufstream_handle.h"

namespace trovix {
namespace {

// Indices 13 and 14 are reserved and 15 announces an explicit rate, so none of them selects a
// table entry.
constexpr uint8_t kHighestSamplingIndex = 12;

/// The object types whose frames are walked: AAC Main and LC, and the two SBR types of explicit signalling.
bool walks_object_type(uint8_t type) { return type == 1 || type == 2 || type == 5 || type == 29; }

/// A module that is not there, or makes no decoder, cannot say otherwise: the SBR found is taken as it is.
bool decoder_confirms_sbr(const trovixContext& context) {
    const LoadedModule<create_decoder_fn> module =
        load_module<create_decoder_fn>(module_kinds::aac_adec, {context.paths});
    if (!module) return true;
    // Declared after the module, so it is destroyed before the module that holds its code.
    BufstreamPtr decoder(module.entries(context.host.callbacks(), 0, nullptr));
    return !decoder || send_code(*decoder, AAC_DECODER_CAPABILITY) == AAC_DECODES_SBR;
}

}  // namespace

int32_t detect_aac_sbr_ps(trovixContext& context, stream_item& item, ByteSpan frame) {
    SPL::BitstreamReader reader(frame);
    uint8_t object_type = 0;
    uint8_t sampling_index = 0;
    if (item.format.stream_type == STREAM_AAC_LATM) {
        const std::optional<LoasConfiguration> loas = read_loas_configuration(frame, reader);
        if (!loas || loas->audioMuxVersion != 0) return 1;
        object_type = loas->config.audioObjectType;
        sampling_index = loas->config.samplingFrequencyIndex;
    } else {
        SPL_AAC::AACHdr header;
        if (!header.Parse(frame)) return 1;
        // ADTS stores the object type less one: profile 1 is type 2, AAC LC.
        object_type = static_cast<uint8_t>(header.profile + 1);
        sampling_index = header.sampling_frequency_index;
        // The reader must stand on the raw data block: past 7 bytes (56 bits), or 9 (72 bits) with
        // a CRC.
        reader.SkipBits(8 *
                        (SPL_AAC::kAdtsHeaderSize + (header.protection_absent ? 0 : SPL_AAC::kAdtsCrcSize)));
    }
    if (!walks_object_type(object_type) || sampling_index > kHighestSamplingIndex) return 1;
    const SbrProbe probe = probe_aac_raw_data_block(reader, object_type, sampling_index);
    audio_details& audio = item.merged.audio;
    // The decoder module is loaded only once the probe has found SBR.
    if (probe.sbr_result != AAC_SBR_NONE && decoder_confirms_sbr(context)) {
        item.aac_extension = probe.sbr_result;
        if (probe.counted_channels != 0) audio.channels = probe.counted_channels;
        // 24000 becomes 48000, which halves ticks_per_sample. A second call on the same item would
        // double the rate again. An unknown rate of 0 stays 0 and skips the division.
        audio.sample_rate *= 2;
        if (audio.sample_rate != 0)
            item.ticks_per_sample = static_cast<double>(kTicksPerSecond) / audio.sample_rate;
    } else if (audio.channels == 0) {
        // Without usable SBR, the probe's count only fills in channels that the container left at
        // 0.
        audio.channels = probe.counted_channels;
    }
    return 0;
}

}  // namespace trovix
