// The choice of the sample operation for uncompressed audio, by audio type, sample size and PCM flags.
#include <optional>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/pcm/pcm_access.h"
#include "instance/context/stream_tables.h"

namespace trovix {
namespace {

constexpr uint32_t kUnsigned8Bit = 4;
constexpr uint32_t kBigEndian = 2;

/// Multi-byte PCM by its size; nothing for 8 bits and the sizes that are not read.
std::optional<PcmCodingId> pcm_by_size(uint32_t bits, bool big_endian) {
    if (bits == 8) return std::nullopt;
    return pcm_coding_of_size(bits, big_endian, false);
}

void install(mpegInInfo& info, PcmCodingId id) {
    PcmStream& pcm = audio_of(info).pcm;
    pcm.layout = PcmLayout::of(pcm_coding(id), info.channels);
    pcm.carry.clear();
    info.bytes_per_sample_frame = pcm.layout.out_frame_bytes;
    info.context->functions.get_next_audio_samples = read_mpeg_pcm_samples;
}

/// Microsoft and IMA ADPCM, read in blocks of the stream entry's alignment.
Status install_adpcm(mpegInInfo& info, const stream_table_entry* entry, uint32_t flags) {
    const PcmCodingId id = info.audio_type == AUDIO_MS_ADPCM ? PcmCodingId::ms_adpcm
                           : (flags & PCM_CHANNEL_CHUNKS)    ? PcmCodingId::ima_adpcm_qt
                                                             : PcmCodingId::ima_adpcm;
    PcmStream& pcm = audio_of(info).pcm;
    uint32_t block = entry ? entry->audio.block_align : 0;
    // Without a block alignment each packet is one block (Microsoft's WAVE format leaves no other
    // reading), and the first packet gives its size.
    if (block == 0) {
        if (pcm.packet_block_bytes == 0) pcm.packet_block_bytes = first_packet_payload(info);
        block = pcm.packet_block_bytes;
    }
    pcm.layout = PcmLayout::of_blocks(pcm_coding(id), info.channels, block);
    pcm.carry.clear();
    if (pcm.layout.coded_group_bytes == 0) {
        return info.context->host.fail("Unsupported ADPCM block size %d", static_cast<int>(block));
    }
    info.bytes_per_sample_frame = pcm.layout.out_frame_bytes;
    info.context->functions.get_next_audio_samples = read_mpeg_pcm_samples;
    return kOk;
}

}  // namespace

Status set_audio_functions_pcm(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    stream_function_table& functions = context.functions;
    functions.get_next_audio_samples = [](mpegInInfo&, uint8_t*, int32_t) { return kSamplesFailed; };
    functions.decode_first_audio_frame = [](mpegInInfo&, uint8_t*, int32_t, int32_t) { return 0; };
    if (!context.audio) return kFailed;
    const stream_table_entry* entry = selected_audio_entry(info);
    const uint32_t flags = entry ? entry->audio.pcm_flags : 0;
    const uint32_t bits = info.bits_per_sample;
    switch (info.audio_type) {
        case AUDIO_LPCM:
        case AUDIO_TWOS_PCM:
        case AUDIO_QUICKTIME_PCM: {
            const bool big_endian = (flags & kBigEndian) != 0 && !context.source.kind.is_mxf;
            info.pcm_big_endian = big_endian ? 1 : 0;
            if (bits == 8) {
                install(info, (flags & kUnsigned8Bit) && !context.source.kind.is_mxf ? PcmCodingId::flip8
                                                                                     : PcmCodingId::copy8);
                return kOk;
            }
            const std::optional<PcmCodingId> id = pcm_by_size(bits, big_endian);
            if (!id) return context.host.fail("Unsupported PCM sample size %d", static_cast<int>(bits));
            install(info, *id);
            return kOk;
        }
        case AUDIO_AIFF_PCM: {
            const std::optional<PcmCodingId> id = bits == 8 ? std::nullopt : pcm_by_size(bits, true);
            if (!id) return context.host.fail("Unsupported AIFF sample size %d", static_cast<int>(bits));
            install(info, *id);
            return kOk;
        }
        case AUDIO_AES3_382M: {
            // The sample words of SMPTE 382M are in the container's own byte order.
            const std::optional<PcmCodingId> id = pcm_by_size(bits, false);
            if (!id) return context.host.fail("Unsupported PCM sample size %d", static_cast<int>(bits));
            install(info, *id);
            return kOk;
        }
        case AUDIO_AES3_331M:
            // Every size but 16 bits is taken for 24.
            install(info, bits == 16 ? PcmCodingId::aes3_subframes16 : PcmCodingId::aes3_subframes24);
            return kOk;
        case AUDIO_MS_ADPCM:
        case AUDIO_IMA_ADPCM: return install_adpcm(info, entry, flags);
        case AUDIO_ALAW: install(info, PcmCodingId::alaw); return kOk;
        case AUDIO_MULAW: install(info, PcmCodingId::mulaw); return kOk;
        case AUDIO_AES3_302M:
        case AUDIO_HDMV_LPCM:
            // Described from the first packet's header; an unsupported depth failed there.
            if (!audio_of(info).pcm.layout.coding) return kFailed;
            functions.get_next_audio_samples = read_mpeg_pcm_samples;
            return kOk;
        default: return kFailed;
    }
}

}  // namespace trovix
