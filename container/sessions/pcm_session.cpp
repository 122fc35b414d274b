// The decoder sessions of uncompressed audio stream instances: PCM of any byte order and sign, DVD and HDMV
// LPCM, AES3, A-law, mu-law and ADPCM. The library converts them itself, through the one table of PCM
// codings, a whole run of a packet at a time.
#include <algorithm>
#include <cstring>

#include "audio/pcm/packet_pcm_header.h"
#include "audio/pcm/pcm_codings.h"
#include "container/sessions/decoder_session.h"
#include "container/streams/stream_instance.h"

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

/// At the first byte of a packet: notes the time of the samples that begin in it, and passes over the audio
/// header that each unit of DVD LPCM, HDMV LPCM and SMPTE 302M begins with.
void begin_packet(stream_instance& stream) {
    DecoderSession& session = stream.session;
    if (session.packet_consumed != 0 || !(stream.packet.flags & PACKET_START)) return;
    session.unit_time = {stream.packet.time, stream.packet.value};
    session.unit_time_unused = stream.packet.time >= 0;
    const auto size = static_cast<size_t>(std::max(stream.packet.size, 0));
    session.packet_consumed = std::min(session.pcm_unit_header, size);
    const size_t lead = std::min(session.pcm_lead_bytes, size - session.packet_consumed);
    session.packet_consumed += lead;
    session.pcm_lead_bytes -= lead;
}

/// The coded run that the next conversion takes, from the rest of the current packet: its whole groups, or
/// the group that the packet's end cut, gathered with the first bytes of the next packet.
struct CodedRun {
    const uint8_t* bytes = nullptr;
    size_t groups = 0;
    bool gathered = false;  ///< The run is the gathered group.
};

CodedRun next_coded_run(stream_instance& stream, const PcmLayout& layout, ByteSpan rest) {
    DecoderSession& session = stream.session;
    const size_t group_bytes = layout.coded_group_bytes;
    const size_t out_group = layout.out_group_bytes();
    if (group_bytes == 0 || out_group == 0 || stream.coded.size() < out_group) return {};
    // Block codings keep each block within its packet.
    const bool gathers = !layout.coding->decode_block;
    std::vector<uint8_t>& cut = session.pcm_cut_group;
    if (gathers && (!cut.empty() || rest.size() < group_bytes)) {
        const size_t taken = std::min(group_bytes - cut.size(), rest.size());
        cut.insert(cut.end(), rest.begin(), rest.begin() + static_cast<ptrdiff_t>(taken));
        session.packet_consumed += taken;
        if (cut.size() < group_bytes) return {};
        return {cut.data(), 1, true};
    }
    return {rest.data(), std::min(rest.size() / group_bytes, stream.coded.size() / out_group), false};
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
        begin_packet(stream);
        const ByteSpan rest = remaining_packet(stream);
        if (rest.empty()) continue;
        const PcmLayout& layout = layout_for(stream, rest.size());
        const CodedRun run = next_coded_run(stream, layout, rest);
        if (run.groups == 0) {
            // Less than a group at the packet's end that cannot be carried on: it cannot be converted.
            if (!run.gathered && session.pcm_cut_group.empty())
                session.packet_consumed = static_cast<size_t>(std::max(stream.packet.size, 0));
            continue;
        }
        if (!run.gathered && session.unit_time_unused) {
            // The packet's time belongs to its first whole group.
            if (info.time < 0) {
                info.time =
                    session.unit_time.time - static_cast<int64_t>(delivered * stream.item->ticks_per_sample);
                info.first_value = session.unit_time.value;
            }
            session.unit_time_unused = false;
        }
        const size_t converted =
            convert_pcm_groups(layout, run.bytes, run.groups * layout.coded_group_bytes, stream.coded.data());
        if (run.gathered) {
            session.pcm_cut_group.clear();
        } else {
            session.packet_consumed += converted * layout.coded_group_bytes;
        }
        if (converted < run.groups) {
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

/// DVD LPCM, HDMV LPCM and SMPTE 302M: the coding that the first unit's audio header names (the stream's
/// configuration), over the stream's channels.
uint32_t packet_pcm_layout(trovixContext& context, stream_instance& stream, PacketPcmKind kind) {
    const stream_item& item = *stream.item;
    DecoderSession& session = stream.session;
    PacketPcmFormat format;
    if (const char* refusal = read_packet_pcm_header(kind, extra_data(stream), format))
        return context.fail(TVX_FAILED, "%s", refusal);
    const uint32_t channels = item.merged.audio.channels;
    // The sample size is checked against the stream's below, with the other codings'.
    if (format.channels != channels) {
        return context.fail(TVX_FAILED, "Unsupported audio format: %d bits in %d channels",
                            static_cast<int>(format.bits), static_cast<int>(format.channels));
    }
    session.pcm_layout = PcmLayout::of(pcm_coding(format.coding), channels);
    session.pcm_layout.order = format.order;
    session.pcm_unit_header = packet_pcm_header_bytes(kind);
    return TVX_OK;
}

/// The first sample of the first whole group at `coded` bytes of the stream's samples.
int64_t first_whole_sample(const PcmLayout& layout, int64_t coded) {
    const int64_t group = layout.coded_group_bytes;
    return (coded + group - 1) / group * layout.group_samples;
}

PacketPcmKind packet_pcm_kind(uint32_t stream_type) {
    return stream_type == STREAM_DVD_LPCM    ? PacketPcmKind::dvd_lpcm
           : stream_type == STREAM_HDMV_LPCM ? PacketPcmKind::hdmv_lpcm
                                             : PacketPcmKind::aes3_302m;
}

/// Reads every unit of the stream from its start, through an instance of its own: where each begins (into
/// `units`, unless null) and the coded sample bytes of them all, past the audio header of each.
uint32_t read_units(trovixContext& context, stream_item& item, size_t unit_header,
                    std::vector<PcmUnitPlace>* units, int64_t& coded) {
    TrialStream trial(context, item);
    if (!trial.stream) return TVX_FAILED;
    tvx_seek_settings_t start{};
    start.flags = TVX_SEEK_TIME;
    SeekTimes times;
    if (const uint32_t result = context.ops.audio_seek(context, *trial.stream, start, times)) return result;
    coded = 0;
    while (get_next_stream_packet(*trial.stream) == kPacket && trial.stream->packet.size > 0) {
        const demux_packet& packet = trial.stream->packet;
        auto size = static_cast<size_t>(packet.size);
        if (packet.flags & PACKET_START) {
            if (units) units->push_back({packet.time, coded});
            size -= std::min(size, unit_header);
        }
        coded += static_cast<int64_t>(size);
    }
    return TVX_OK;
}

/// Reads where every unit of the stream begins.
uint32_t read_pcm_units(trovixContext& context, stream_instance& stream) {
    DecoderSession& session = stream.session;
    if (session.pcm_units_read) return TVX_OK;
    session.pcm_units.clear();
    int64_t coded = 0;
    if (const uint32_t result =
            read_units(context, *stream.item, session.pcm_unit_header, &session.pcm_units, coded))
        return result;
    session.pcm_units_read = true;
    return TVX_OK;
}

}  // namespace

bool numbers_pcm_units(const stream_instance& stream, const tvx_seek_settings_t& seek) {
    const DecoderSession& session = stream.session;
    // Sample numbers at the stream's own rate; a time, or a number at another rate, goes by the times.
    constexpr uint32_t kOtherNumbering = TVX_SEEK_TIME | TVX_SEEK_CONTAINER_RATE | TVX_SEEK_STREAM_RATE;
    return session.pcm_unit_header > 0 && session.pcm_layout.coded_group_bytes > 0 &&
           !(seek.flags & kOtherNumbering) && seek.position > 0;
}

uint32_t seek_pcm_units(trovixContext& context, stream_instance& stream, const tvx_seek_settings_t& seek,
                        PcmUnitSeek& found) {
    if (const uint32_t result = read_pcm_units(context, stream)) return result;
    DecoderSession& session = stream.session;
    const PcmLayout& layout = session.pcm_layout;
    const std::vector<PcmUnitPlace>& units = session.pcm_units;
    const int64_t sample = seek.position;
    // The last unit with a time that begins at or before the sample.
    auto unit = std::upper_bound(units.begin(), units.end(), sample, [&](int64_t s, const PcmUnitPlace& u) {
        return s < first_whole_sample(layout, u.coded_before);
    });
    while (unit != units.begin() && (--unit)->time < 0) {
    }
    if (units.empty() || unit->time < 0) return context.fail(TVX_FAILED, "Could not get an audio frame");
    // The demuxer resumes at a unit with a time at or before the one asked for.
    tvx_seek_settings_t at{};
    at.flags = TVX_SEEK_TIME;
    at.position = seek_time_of(stream, unit->time);
    at.demux_byte_1 = seek.demux_byte_1;
    at.demux_byte_2 = seek.demux_byte_2;
    if (const uint32_t result = context.ops.audio_seek(context, stream, at, found.times)) return result;
    const auto resumed = std::find_if(units.begin(), units.end(),
                                      [&](const PcmUnitPlace& u) { return u.time == found.times.resume; });
    if (resumed == units.end() || first_whole_sample(layout, resumed->coded_before) > sample)
        return context.fail(TVX_FAILED, "Could not get an audio frame");
    const int64_t group = layout.coded_group_bytes;
    found.lead_bytes = static_cast<size_t>((group - resumed->coded_before % group) % group);
    found.skip = sample - first_whole_sample(layout, resumed->coded_before);
    found.times.target =
        resumed->time + static_cast<int64_t>(static_cast<double>(found.skip) * stream.item->ticks_per_sample);
    return TVX_OK;
}

uint32_t open_decoder_pcm(trovixContext& context, stream_instance& stream) {
    const stream_item& item = *stream.item;
    const audio_details& audio = item.merged.audio;
    const uint32_t type = item.format.stream_type;
    DecoderSession& session = stream.session;
    session.pcm_cut_group.clear();
    session.unit_time_unused = false;
    session.pcm_unit_header = 0;
    session.pcm_lead_bytes = 0;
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
        case STREAM_DVD_LPCM:
        case STREAM_HDMV_LPCM:
        case STREAM_AES3_302M:
            if (const uint32_t result = packet_pcm_layout(context, stream, packet_pcm_kind(type)))
                return result;
            break;
        default:
            // The bytes are delivered as they come.
            id = pcm_coding_of_size(audio.bits_per_sample, false, false);
            if (!id)
                return context.fail(TVX_FAILED, "Unsupported PCM sample size %d", int(audio.bits_per_sample));
            break;
    }
    if (id) {
        const PcmCoding& coding = pcm_coding(*id);
        session.pcm_layout = coding.decode_block
                                 ? PcmLayout::of_blocks(coding, audio.channels, audio.block_align)
                                 : PcmLayout::of(coding, audio.channels);
        if (coding.decode_block && audio.block_align != 0 && session.pcm_layout.coded_group_bytes == 0) {
            return context.fail(TVX_FAILED, "Unsupported ADPCM block size %d",
                                static_cast<int>(audio.block_align));
        }
    }
    if (session.pcm_layout.out_frame_bytes != session.out_frame_bytes) {
        return context.fail(TVX_FAILED, "Unsupported audio format: %d bits in %d channels",
                            static_cast<int>(audio.bits_per_sample), static_cast<int>(audio.channels));
    }
    session.audio_decode = read_pcm_session;
    return TVX_OK;
}

uint32_t count_packet_pcm_samples(trovixContext& context, stream_item& item, int64_t& count) {
    const PacketPcmKind kind = packet_pcm_kind(item.format.stream_type);
    const stream_format& stream_format = item.format;
    const ByteSpan header = stream_format.extra_data && stream_format.extra_data_size
                                ? ByteSpan{stream_format.extra_data, stream_format.extra_data_size}
                                : ByteSpan{};
    PacketPcmFormat format;
    if (read_packet_pcm_header(kind, header, format)) return TVX_FAILED;
    const PcmLayout layout = PcmLayout::of(pcm_coding(format.coding), format.channels);
    if (layout.coded_group_bytes == 0) return TVX_FAILED;
    int64_t coded = 0;
    if (const uint32_t result = read_units(context, item, packet_pcm_header_bytes(kind), nullptr, coded))
        return result;
    count = coded / layout.coded_group_bytes * layout.group_samples;
    return TVX_OK;
}

}  // namespace trovix
