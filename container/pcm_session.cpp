// The decoder sessions of uncompressed audio stream instances: PCM of any byte order and sign, the AES3 and
// LPCM kinds whose bytes come as they are, A-law, mu-law and ADPCM. The library converts them itself, through
// the one table of PCM codings, a whole run of a packet at a time.
#include <algorithm>
#include <cstring>

#include "audio/pcm/pcm_codings.h"
#include "container/decoder_session.h"
#include "container/stream_instance.h"

namespace trovix {
namespace {

/// The layout of the block that the rest of the packet begins with, for ADPCM of one block a packet.
const PcmLayout& layout_for(stream_instance& stream, size_t rest) {
    DecoderSession& session = stream.session;
    const PcmLayout& layout = session.pcm_layout;
    if (!layout.coding->decode_block || stream.item->merged.audio.block_align != 0) return layout;
    session.packet_layout = PcmLayout::of_blocks(*layout.coding, layout.channels,
                                                 static_cast<uint32_t>(std::min<size_t>(rest, UINT32_MAX)));
    return session.packet_layout;
}

/// Delivers sample frames from what the last request left converted in the frame buffer, then from the
/// packets: each run of whole groups is converted into the frame buffer and copied out.
uint32_t read_pcm_session(trovixContext& context, stream_instance& stream,
                          const tvx_sample_settings_t& settings, tvx_sample_info_t& info) {
    DecoderSession& session = stream.session;
    auto* destination = static_cast<uint8_t*>(settings.destination);
    const uint32_t wanted = settings.num_samples;
    const uint32_t frame_bytes = session.out_frame_bytes;
    uint32_t delivered = 0;
    info.time = -1;
    const auto deliver = [&](size_t offset, uint32_t frames) {
        if (destination)
            std::memcpy(destination + size_t{delivered} * frame_bytes, stream.coded.data() + offset,
                        size_t{frames} * frame_bytes);
        delivered += frames;
    };
    if (session.carry_samples > 0) {
        const uint32_t frames = std::min(session.carry_samples, wanted);
        deliver(session.carry_offset, frames);
        session.carry_samples -= frames;
        session.carry_offset = session.carry_samples ? session.carry_offset + frames * frame_bytes : 0;
    }
    while (delivered < wanted && !stream.at_end && !stream.stopped) {
        if (next_packet_if_used(stream) != TVX_OK || remaining_packet(stream).empty()) {
            stream.stopped = true;
            break;
        }
        const ByteSpan rest = remaining_packet(stream);
        const PcmLayout& layout = layout_for(stream, rest.size());
        const size_t out_group = layout.out_group_bytes();
        const size_t groups =
            layout.coded_group_bytes && out_group
                ? std::min(rest.size() / layout.coded_group_bytes, stream.coded.size() / out_group)
                : 0;
        if (groups == 0) {
            // Less than a group at the packet's end: it cannot be converted.
            session.packet_consumed = static_cast<size_t>(std::max(stream.packet.size, 0));
            continue;
        }
        if (info.time < 0 && session.packet_consumed == 0 && (stream.packet.flags & PACKET_START) &&
            stream.packet.time >= 0) {
            info.time = stream.packet.time - static_cast<int64_t>(delivered * stream.item->ticks_per_sample);
            info.first_value = stream.packet.value;
        }
        const size_t converted =
            convert_pcm_groups(layout, rest.data(), groups * layout.coded_group_bytes, stream.coded.data());
        session.packet_consumed += converted * layout.coded_group_bytes;
        if (converted < groups) {
            // A block whose header is not valid ends the stream with what it gave.
            context.host.fail("%s",
                              layout.coding->invalid_block ? layout.coding->invalid_block : "Invalid block");
            stream.at_end = true;
        }
        const auto frames = static_cast<uint32_t>(converted * layout.group_samples);
        const uint32_t taken = std::min(frames, wanted - delivered);
        deliver(0, taken);
        if (frames > taken) {
            session.carry_samples = frames - taken;
            session.carry_offset = taken * frame_bytes;
        }
    }
    info.count = delivered;
    info.flags = session.out_format;
    info.stream_type = stream.item->format.stream_type;
    if (delivered > 0) return TVX_OK;
    return stream.stopped || stream.at_end ? TVX_END : TVX_FAILED;
}

}  // namespace

uint32_t open_decoder_pcm(trovixContext& context, stream_instance& stream) {
    const stream_item& item = *stream.item;
    const audio_details& audio = item.merged.audio;
    const uint32_t type = item.format.stream_type;
    std::optional<PcmCodingId> id;
    switch (type) {
        case STREAM_PCM:
        case STREAM_TWOS_PCM:
        case STREAM_QUICKTIME_PCM:
        case STREAM_AIFF_PCM:
            id = pcm_coding_of_size(audio.bits_per_sample, (audio.pcm_flags & PCM_BIG_ENDIAN) != 0,
                                    (audio.pcm_flags & PCM_UNSIGNED) != 0);
            if (!id) {
                return context.fail(TVX_FAILED, "Unsupported PCM sample size %d",
                                    static_cast<int>(audio.bits_per_sample));
            }
            break;
        case STREAM_IMA_ADPCM:
            id = (audio.pcm_flags & PCM_CHANNEL_CHUNKS) ? PcmCodingId::ima_adpcm_qt : PcmCodingId::ima_adpcm;
            break;
        case STREAM_MS_ADPCM: id = PcmCodingId::ms_adpcm; break;
        case STREAM_ALAW: id = PcmCodingId::alaw; break;
        case STREAM_MULAW: id = PcmCodingId::mulaw; break;
        default:
            // The bytes are delivered as they come.
            id = pcm_coding_of_size(audio.bits_per_sample, false, false);
            if (!id)
                return context.fail(TVX_FAILED, "Unsupported PCM sample size %d", int(audio.bits_per_sample));
            break;
    }
    DecoderSession& session = stream.session;
    const PcmCoding& coding = pcm_coding(*id);
    session.pcm_layout = coding.decode_block ? PcmLayout::of_blocks(coding, audio.channels, audio.block_align)
                                             : PcmLayout::of(coding, audio.channels);
    if (coding.decode_block && audio.block_align != 0 && session.pcm_layout.coded_group_bytes == 0) {
        return context.fail(TVX_FAILED, "Unsupported ADPCM block size %d",
                            static_cast<int>(audio.block_align));
    }
    if (session.pcm_layout.out_frame_bytes != session.out_frame_bytes) {
        return context.fail(TVX_FAILED, "Unsupported audio format: %d bits in %d channels",
                            static_cast<int>(audio.bits_per_sample), static_cast<int>(audio.channels));
    }
    session.audio_decode = read_pcm_session;
    return TVX_OK;
}

}  // namespace trovix
