// DVD LPCM, HDMV LPCM and SMPTE 302M audio of program and transport streams: the description from the first
// packet's private header, the range scan, which notes where every PES payload starts in the coded stream,
// and the sample reader and the seek by sample over that list. The samples are converted by the codings'
// table (pcm_codings.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/pcm/packet_pcm_header.h"
#include "audio/pcm/pcm_access.h"
#include "audio/range/range_steps.h"
#include "audio/seek/seek_steps.h"
#include "instance/context/stream_tables.h"

namespace trovix {
namespace {

constexpr size_t kDvdAudioHeaderBytes = 3;
constexpr size_t kPcmHeaderBytes = 4;
/// Coded bytes read at once by the sample reader.
constexpr size_t kReadBytes = 1 << 16;
/// An entry of an MXF index table as the demuxer hands it over: three bytes of offsets and flags, then the
/// big-endian stream offset, which for audio is where the packet lies (SMPTE 377M).
constexpr uint32_t kMxfIndexEntryBytes = 11;
constexpr size_t kMxfStreamOffsetAt = 3;

PcmStream& pcm_of(const mpegInInfo& info) { return audio_of(info).pcm; }

/// The reader stands at the first byte of a PES payload.
bool starts_payload(const stream_reader& reader) {
    return (reader.packet().flags & PACKET_START) && reader.chunk_offset() == 0;
}

/// The coded bytes of a group that each reader gives: the further tracks of an entry carry one channel each
/// beside the audio reader's.
uint32_t source_group_bytes(const mpegInInfo& info) {
    const size_t readers = 1 + info.context->readers.tracks.size();
    return static_cast<uint32_t>(pcm_of(info).layout.coded_group_bytes / readers);
}

/// The sample frames that `bytes` of the audio reader's coded stream hold: whole groups, and after them the
/// short last block that a block coding may end with.
int64_t samples_in_bytes(const mpegInInfo& info, int64_t bytes) {
    const PcmLayout& layout = pcm_of(info).layout;
    const uint32_t group_bytes = source_group_bytes(info);
    const int64_t whole = bytes / group_bytes * layout.group_samples;
    if (!info.context->readers.tracks.empty()) return whole;
    return whole + layout.short_block_samples(static_cast<size_t>(bytes % group_bytes));
}

/// The private header of the packet that the reader stands in, once it has a byte to give.
ByteSpan first_private_header(mpegInInfo& info) {
    stream_reader& reader = audio_reader_of(info);
    if (!reader.seek_stream_reader(info.context->source.first_data_byte)) return {};
    if (reader.refill_stream_buffer().empty()) return {};
    const demux_packet& packet = reader.start_packet();
    return ByteSpan(packet.header, std::min<size_t>(packet.header_size, sizeof packet.header));
}

/// Where in a packet's payload the samples that its time stamp belongs to begin.
int64_t first_unit_offset(const mpegInInfo& info, const demux_packet& packet) {
    // The DVD private header ends with the first access unit pointer (counted from the pointer's own last
    // byte) and the three audio bytes.
    constexpr size_t kPointerFromEnd = 5;
    if (info.audio_type != AUDIO_LPCM || packet.header_size < kPointerFromEnd + 1) return 0;
    const size_t at = packet.header_size - kPointerFromEnd;
    const int64_t pointer = packet.header[at] << 8 | packet.header[at + 1];
    return pointer > 4 ? pointer - 4 : 0;
}

/// The time of the first sample of a request of `count` from `sample`: from the first packet whose time
/// belongs to a sample within it, moved back to the first; -1 when none does.
int64_t first_sample_time(const mpegInInfo& info, int64_t sample, int32_t count) {
    const PcmStream& pcm = pcm_of(info);
    const PcmLayout& layout = pcm.layout;
    const uint32_t group_bytes = source_group_bytes(info);
    const auto sample_of = [&](int64_t byte) { return byte / group_bytes * layout.group_samples; };
    auto packet =
        std::lower_bound(pcm.packets.begin(), pcm.packets.end(), sample,
                         [&](const PcmPacket& p, int64_t s) { return sample_of(p.timed_byte) < s; });
    for (; packet != pcm.packets.end() && sample_of(packet->timed_byte) < sample + count; ++packet) {
        if (packet->time < 0) continue;
        const double before = static_cast<double>(sample_of(packet->timed_byte) - sample) *
                              audio_of(info).stream.ticks_per_sample;
        return packet->time - truncated(before + 0.5);
    }
    return -1;
}

/// Takes the layout as the stream's and sets the description's fields.
void describe_pcm(mpegInInfo& info, PcmCodingId id, uint32_t channels, uint32_t rate, uint32_t bits) {
    PcmStream& pcm = pcm_of(info);
    pcm = PcmStream{};
    pcm.layout = PcmLayout::of(pcm_coding(id), channels);
    info.sample_rate = rate;
    info.channels = channels;
    info.stereo = channels > 1 ? 1 : 0;
    info.bits_per_sample = bits;
    info.float_samples = 0;
    info.bytes_per_sample_frame = pcm.layout.out_frame_bytes;
    // DVD LPCM's frames are of 1/600 second; the other codings have one frame a packet, of no fixed length.
    info.samples_per_frame = std::max<uint32_t>(rate / 600, pcm.layout.group_samples);
    info.max_audio_frame_bytes =
        info.samples_per_frame / pcm.layout.group_samples * pcm.layout.coded_group_bytes;
    audio_of(info).stream.stream_channels = channels;
    AudioDescription& stream = audio_of(info).stream;
    stream.ticks_per_sample = static_cast<double>(kTicksPerSecond) / rate;
    stream.ticks_per_audio_frame = stream.ticks_per_sample * info.samples_per_frame;
}

Status fail_format(const mpegInInfo& info, const char* text) {
    info.context->host.fail("%s", text);
    return kFailed;
}

/// Where the packets of each further track begin in its coded bytes.
Status scan_further_tracks(mpegInInfo& info) {
    PcmStream& pcm = pcm_of(info);
    pcm.track_packets.clear();
    for (stream_reader& track : info.context->readers.tracks) {
        std::vector<PcmPacket>& packets = pcm.track_packets.emplace_back();
        if (!track.seek_stream_reader(info.context->source.first_data_byte)) return kFailed;
        int64_t bytes_before = 0;
        for (ByteSpan bytes = track.refill_stream_buffer(); !bytes.empty();
             bytes = track.refill_stream_buffer()) {
            if (starts_payload(track)) {
                packets.push_back({.packet_position = track.packet_position(), .bytes_before = bytes_before});
            }
            bytes_before += static_cast<int64_t>(bytes.size());
            track.advance_video_pointer(bytes.size());
        }
        if (track.error || packets.empty()) return kFailed;
    }
    return kOk;
}

/// The packet that the reader stands in holds the block of one channel of a frame.
bool in_channel_block(stream_reader& reader) {
    return !reader.refill_stream_buffer().empty() && (reader.packet().flags & PACKET_CHANNEL_BLOCK) != 0;
}

/// A packet that a scan lists: one that starts a payload, and of a frame in channel blocks only the first.
bool lists_packet(const stream_reader& reader) {
    const demux_packet& packet = reader.packet();
    return starts_payload(reader) && ((packet.flags & PACKET_CHANNEL_BLOCK) == 0 || packet.extra == 0);
}

/// Reads the blocks of one frame, channel 0 first, each a whole packet of the size of channel 0's, and
/// interleaves them. False at the end of the data, and with the reader's error flag set for a frame whose
/// blocks are not of its channels in turn.
bool load_block_frame(mpegInInfo& info) {
    PcmStream& pcm = pcm_of(info);
    stream_reader& reader = audio_reader_of(info);
    const uint32_t channels = pcm.layout.channels;
    const size_t sample_bytes = pcm.layout.coded_group_bytes / channels;
    pcm.frame.clear();
    pcm.frame_offset = 0;
    size_t block_bytes = 0;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty() && channel == 0) return false;
        const demux_packet& packet = reader.packet();
        if (channel == 0) {
            block_bytes = bytes.size() / sample_bytes * sample_bytes;
            pcm.frame.resize(block_bytes * channels);
        }
        if (bytes.empty() || !starts_payload(reader) || (packet.flags & PACKET_CHANNEL_BLOCK) == 0 ||
            packet.extra != channel || bytes.size() != block_bytes || block_bytes == 0) {
            info.context->host.fail("The AES3 frame lacks the block of channel %d",
                                    static_cast<int>(channel));
            reader.error = true;
            pcm.frame.clear();
            return false;
        }
        for (size_t sample = 0; sample < block_bytes / sample_bytes; ++sample) {
            std::memcpy(pcm.frame.data() + (sample * channels + channel) * sample_bytes,
                        bytes.data() + sample * sample_bytes, sample_bytes);
        }
        reader.advance_video_pointer(bytes.size());
    }
    return true;
}

/// Reads from frames whose channels come in blocks, as if they were interleaved.
size_t read_block_frames(mpegInInfo& info, std::span<uint8_t> out) {
    PcmStream& pcm = pcm_of(info);
    size_t done = 0;
    while (done < out.size()) {
        if (pcm.frame_offset == pcm.frame.size() && !load_block_frame(info)) break;
        const size_t taken = std::min(out.size() - done, pcm.frame.size() - pcm.frame_offset);
        std::memcpy(out.data() + done, pcm.frame.data() + pcm.frame_offset, taken);
        pcm.frame_offset += taken;
        done += taken;
    }
    return done;
}

/// Reads whole groups: from the audio reader alone, or a channel from it and from each further track.
size_t read_coded_groups(mpegInInfo& info, std::span<uint8_t> out) {
    std::list<stream_reader>& tracks = info.context->readers.tracks;
    stream_reader& reader = audio_reader_of(info);
    PcmStream& pcm = pcm_of(info);
    if (tracks.empty()) {
        if (pcm.frame_offset < pcm.frame.size() || in_channel_block(reader))
            return read_block_frames(info, out);
        return reader.read_bytes(out);
    }
    const uint32_t group_bytes = pcm.layout.coded_group_bytes;
    const uint32_t channel_bytes = source_group_bytes(info);
    const size_t groups = out.size() / group_bytes;
    pcm.channel_bytes.resize(groups * channel_bytes);
    size_t whole = groups;
    size_t channel = 0;
    const auto take = [&](stream_reader& source) {
        const size_t got = source.read_bytes(pcm.channel_bytes) / channel_bytes;
        whole = std::min(whole, got);
        for (size_t g = 0; g < got; ++g) {
            std::memcpy(out.data() + g * group_bytes + channel * channel_bytes,
                        pcm.channel_bytes.data() + g * channel_bytes, channel_bytes);
        }
        ++channel;
    };
    take(reader);
    for (stream_reader& track : tracks) take(track);
    return whole * group_bytes;
}

/// Stands a reader on the byte `target` of its coded bytes, by the list of where its packets begin; with
/// `skip` false on the packet that holds it, answered in `skip_after`.
bool position_reader(stream_reader& reader, const std::vector<PcmPacket>& packets, int64_t target,
                     bool skip = true, size_t* skip_after = nullptr) {
    auto after =
        std::upper_bound(packets.begin(), packets.end(), target,
                         [](int64_t bytes, const PcmPacket& packet) { return bytes < packet.bytes_before; });
    if (after == packets.begin()) return false;
    const PcmPacket& packet = *std::prev(after);
    if (!reader.seek_stream_reader(packet.packet_position)) return false;
    // The seek may land on packets before the one wanted.
    for (;;) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty() || reader.packet_position() > packet.packet_position) return false;
        if (lists_packet(reader) && reader.packet_position() == packet.packet_position) break;
        reader.advance_video_pointer(bytes.size());
    }
    const auto within = static_cast<size_t>(target - packet.bytes_before);
    if (!skip) {
        if (skip_after) *skip_after = within;
        return true;
    }
    return reader.skip_bytes(within) == within;
}

/// Stands the audio reader on the byte `target` of its coded bytes: in a frame whose channels come in blocks,
/// on that byte of the frame's interleaved bytes.
bool position_audio_reader(mpegInInfo& info, int64_t target) {
    stream_reader& reader = audio_reader_of(info);
    size_t within = 0;
    if (!position_reader(reader, pcm_of(info).packets, target, false, &within)) return false;
    if (!in_channel_block(reader)) return reader.skip_bytes(within) == within;
    std::vector<uint8_t> passed(within);
    return read_block_frames(info, passed) == within;
}

/// Start, end and length of the stream from its packet list.
void measure_pcm_packets(mpegInInfo& info) {
    const PcmStream& pcm = pcm_of(info);
    AudioDescription& stream = audio_of(info).stream;
    const uint32_t group_bytes = source_group_bytes(info);
    double first_time = kNoTime;
    for (const PcmPacket& packet : pcm.packets) {
        if (packet.time < 0) continue;
        // Samples before the first time stamp count back from it, in whole groups.
        const int64_t groups_before = packet.bytes_before / group_bytes;
        first_time = static_cast<double>(packet.time) -
                     static_cast<double>(groups_before) * pcm.layout.group_samples * stream.ticks_per_sample;
        break;
    }
    const int64_t samples = samples_in_bytes(info, pcm.coded_bytes);
    first_time = first_time >= 0 ? std::ceil(first_time - 0.000001) : 0;
    stream.first_audio_frame_position = pcm.packets.front().packet_position;
    if (reads_container_pcm(info)) {
        info.audio_start_time = truncated(first_time);
        stream.audio_sample_offset = 0;
        set_total_samples(info, samples);
    } else {
        // Beside video the audio is aligned with the first picture as coded audio is.
        align_audio_start(info, first_time);
        set_stream_samples(info, samples);
    }
    info.audio_end_time = truncated(first_time + static_cast<double>(samples) * stream.ticks_per_sample);
}

/// The audio index of uncompressed audio: an entry a packet that starts a payload, with its time stamp. Its
/// count is the coded bytes of the packet's payload, from which a load rebuilds the packet list: DVD LPCM
/// packets cut sample groups anywhere, so no count of frames or samples could say where a packet's bytes lie.
Status put_pcm_index_entries(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    const PcmStream& pcm = pcm_of(info);
    context.audio_index.count = 0;
    for (size_t n = 0; n < pcm.packets.size(); ++n) {
        const PcmPacket& packet = pcm.packets[n];
        const int64_t next = n + 1 < pcm.packets.size() ? pcm.packets[n + 1].bytes_before : pcm.coded_bytes;
        const audio_index_entry entry{.packet_position = packet.packet_position,
                                      .frame_in_packet = static_cast<uint32_t>(next - packet.bytes_before),
                                      .timestamp = packet.time};
        if (n > INT32_MAX ||
            context.functions.put_audio_index_entry(info, static_cast<int32_t>(n), entry) != kOk) {
            return context.host.fail("Error creating audio index");
        }
        context.audio_index.count = static_cast<uint32_t>(n + 1);
    }
    return kOk;
}

/// The packets of a byte a sample frame, as the demuxer's own table of an MP4 or MOV file states them:
/// each shown sample is one packet, its duration its sample frames, its number where a seek finds it. Nothing
/// of the audio is read but the first and the last packet, whose lengths confirm the table; false when the
/// table cannot stand for the stream, which is then read.
bool packets_from_sample_map(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    PcmStream& pcm = pcm_of(info);
    const PcmLayout& layout = pcm.layout;
    stream_reader& reader = audio_reader_of(info);
    if (!context.source.kind.is_mp4 || !context.readers.tracks.empty() || !context.demuxer ||
        !reader.is_open() || layout.group_samples != 1 || layout.coded_group_bytes == 0 ||
        (layout.coding && layout.coding->block_samples) || info.sample_rate == 0) {
        return false;
    }
    std::optional<std::vector<mp4_sample_map_entry>> map;
    {
        const std::lock_guard guard(context.demuxer->lock());
        map = context.demuxer->sample_map(reader.link);
    }
    if (!map) return false;
    const double ticks_per_sample = static_cast<double>(kTicksPerSecond) / info.sample_rate;
    std::vector<PcmPacket> packets;
    packets.reserve(map->size());
    int64_t bytes = 0;
    for (const mp4_sample_map_entry& entry : *map) {
        const double frames = static_cast<double>(entry.duration) / ticks_per_sample;
        const int64_t whole = std::llround(frames);
        // Durations of whole sample frames only, and times that rise: else the numbers would not be the
        // packets' own.
        if (whole <= 0 || std::abs(frames - static_cast<double>(whole)) > 0.01 || entry.time < 0 ||
            (!packets.empty() && entry.time <= packets.back().time)) {
            return false;
        }
        packets.push_back({.packet_position = static_cast<int64_t>(packets.size()),
                           .bytes_before = bytes,
                           .time = entry.time,
                           .timed_byte = bytes});
        bytes += whole * layout.coded_group_bytes;
    }
    const auto length_of = [&](size_t n) {
        const int64_t end = n + 1 < packets.size() ? packets[n + 1].bytes_before : bytes;
        return end - packets[n].bytes_before;
    };
    const auto confirmed = [&](size_t n) {
        if (!reader.seek_stream_reader(packets[n].packet_position)) return false;
        for (ByteSpan chunk = reader.refill_stream_buffer(); !chunk.empty();
             chunk = reader.refill_stream_buffer()) {
            if (starts_payload(reader)) {
                return reader.packet_position() == packets[n].packet_position &&
                       int64_t{reader.packet().unit_size} == length_of(n);
            }
            reader.advance_video_pointer(chunk.size());
        }
        return false;
    };
    const bool fits = confirmed(0) && confirmed(packets.size() - 1);
    reader.error = false;
    if (!fits) return false;
    pcm.packets = std::move(packets);
    pcm.packets_from_index = 0;
    pcm.coded_bytes = bytes;
    return true;
}

/// The payload size and the time of the packet that begins at a position, as the reader delivers it.
struct MeasuredPacket {
    int64_t bytes = 0;
    int64_t time = -1;
};

std::optional<MeasuredPacket> measure_packet(stream_reader& reader, int64_t position) {
    if (!reader.seek_stream_reader(position)) return std::nullopt;
    for (ByteSpan chunk = reader.refill_stream_buffer(); !chunk.empty();
         chunk = reader.refill_stream_buffer()) {
        if (starts_payload(reader)) {
            if (reader.packet_position() != position) return std::nullopt;
            return MeasuredPacket{int64_t{reader.packet().unit_size}, reader.packet().time};
        }
        reader.advance_video_pointer(chunk.size());
    }
    return std::nullopt;
}

/// The packets of the PCM of an MXF file from the demuxer's index of its track, an entry a packet, whose
/// stream offset is where the packet lies. Frame-wrapped PCM holds as many sample frames in every edit unit
/// but the last, which may hold fewer: only the first and the last packet are read, and the whole must
/// come to the track's length as the demuxer counts it, and the last packet's time to the time that the
/// samples before it give. False when the index cannot stand for the stream, which is then read.
bool packets_from_mxf_index(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    PcmStream& pcm = pcm_of(info);
    const PcmLayout& layout = pcm.layout;
    stream_reader& reader = audio_reader_of(info);
    const stream_table_entry* entry = selected_audio_entry(info);
    if (!context.source.kind.is_mxf || !entry || !context.readers.tracks.empty() || !reader.is_open() ||
        !layout.coding || layout.coding->block_samples || layout.coded_group_bytes == 0 ||
        info.sample_rate == 0 || entry->index.entry_size != kMxfIndexEntryBytes ||
        entry->index.entry_count == 0 || !entry->index.entries) {
        return false;
    }
    const MxfIndexTable& index = entry->index;
    const auto position_of = [&](uint32_t n) {
        const ByteSpan record(index.entries + size_t{n} * index.entry_size, index.entry_size);
        return static_cast<int64_t>(big_endian<8>(record, kMxfStreamOffsetAt));
    };
    const uint32_t count = index.entry_count;
    const std::optional<MeasuredPacket> first = measure_packet(reader, position_of(0));
    const std::optional<MeasuredPacket> last =
        count > 1 ? measure_packet(reader, position_of(count - 1)) : first;
    reader.error = false;
    const int64_t group_bytes = layout.coded_group_bytes;
    if (!first || !last || first->bytes <= 0 || first->bytes % group_bytes != 0 || last->bytes <= 0 ||
        last->bytes > first->bytes || last->bytes % group_bytes != 0 || first->time < 0) {
        return false;
    }
    const int64_t bytes = int64_t{count - 1} * first->bytes + last->bytes;
    if (bytes / group_bytes * layout.group_samples != entry->sample_count + entry->origin) return false;

    // The demuxer's times, which count the samples before each packet.
    const double ticks_per_sample = static_cast<double>(kTicksPerSecond) * (1.0 / info.sample_rate);
    const int64_t first_sample = rounded(static_cast<double>(first->time) / ticks_per_sample);
    const auto time_at = [&](int64_t bytes_before) {
        const int64_t samples = first_sample + bytes_before / group_bytes * layout.group_samples;
        return rounded(static_cast<double>(samples) * ticks_per_sample);
    };
    std::vector<PcmPacket> packets;
    packets.reserve(count);
    for (uint32_t n = 0; n < count; ++n) {
        const int64_t before = int64_t{n} * first->bytes;
        if (n > 0 && position_of(n) <= packets.back().packet_position) return false;
        packets.push_back({.packet_position = position_of(n),
                           .bytes_before = before,
                           .time = time_at(before),
                           .timed_byte = before});
    }
    if (packets.front().time != first->time || packets.back().time != last->time) return false;
    pcm.packets = std::move(packets);
    pcm.packets_from_index = 0;
    pcm.coded_bytes = bytes;
    return true;
}

/// What the scan of the packets tells the host as it starts: DVD LPCM names its index build and its scan
/// apart; every other kind read by its packets (AES3, HDMV LPCM, a container's PCM) is announced as AES3.
const char* search_text(mpegInInfo& info) {
    if (info.audio_type != AUDIO_LPCM || reads_container_pcm(info))
        return "Searching for AES3 audio samples...";
    return info.context->options.index_mode ? "Searching for audio samples..."
                                            : "Searching for PCM audio samples...";
}

/// ADPCM of a block a packet holds blocks of the first packet's size in every packet but the last, which may
/// be shorter: the reading by whole blocks of the coded bytes then finds each block where its packet is.
Status check_packet_blocks(const mpegInInfo& info) {
    const PcmStream& pcm = pcm_of(info);
    if (pcm.packet_block_bytes == 0) return kOk;
    for (size_t n = 0; n + 1 < pcm.packets.size(); ++n) {
        const int64_t bytes = pcm.packets[n + 1].bytes_before - pcm.packets[n].bytes_before;
        if (bytes != pcm.packet_block_bytes) {
            return info.context->host.fail(
                "The ADPCM stream gives no block size, and its packet %d holds %d bytes where the first "
                "holds %d",
                static_cast<int>(n), static_cast<int>(bytes), static_cast<int>(pcm.packet_block_bytes));
        }
    }
    const int64_t last = pcm.packets.empty() ? 0 : pcm.coded_bytes - pcm.packets.back().bytes_before;
    if (last > pcm.packet_block_bytes) {
        return info.context->host.fail(
            "The ADPCM stream gives no block size, and its packet %d holds %d bytes where the first holds %d",
            static_cast<int>(pcm.packets.size() - 1), static_cast<int>(last),
            static_cast<int>(pcm.packet_block_bytes));
    }
    return kOk;
}

/// The sample frames that the stream's packets hold, and the start of every payload, from one pass over
/// the stream.
Status scan_pcm_packets(mpegInInfo& info) {
    PcmStream& pcm = pcm_of(info);
    stream_reader& reader = audio_reader_of(info);
    AudioDescription& stream = audio_of(info).stream;
    const SourceFile& source = info.context->source;
    stream.audio_start_byte = source.first_data_byte;
    stream.audio_end_byte = source.last_data_byte;
    if (packets_from_sample_map(info) || packets_from_mxf_index(info)) {
        measure_pcm_packets(info);
        return info.context->options.index_mode ? put_pcm_index_entries(info) : kOk;
    }
    announce_search(info, search_text(info));
    pcm.packets.clear();
    pcm.packets_from_index = 0;
    pcm.coded_bytes = 0;
    if (!reader.seek_stream_reader(stream.audio_start_byte)) return kFailed;
    ScanProgress progress(info, info.context->source.file_data_length, "%u PCM packets found, %d%% complete",
                          "%u PCM packets found, %d complete");
    for (;;) {
        const ByteSpan bytes = reader.refill_stream_buffer();
        if (bytes.empty()) break;
        const demux_packet& packet = reader.packet();
        if (lists_packet(reader)) {
            pcm.packets.push_back({.packet_position = reader.packet_position(),
                                   .bytes_before = pcm.coded_bytes,
                                   .time = packet.time,
                                   .timed_byte = pcm.coded_bytes + first_unit_offset(info, packet)});
        }
        pcm.coded_bytes += static_cast<int64_t>(bytes.size());
        stream.audio_end_byte = std::max(stream.audio_end_byte, reader.byte_position());
        reader.advance_video_pointer(bytes.size());
        if (!progress.update(reader.byte_position(), static_cast<uint32_t>(pcm.packets.size()))) {
            reader.error = true;
            return kFailed;
        }
    }
    if (reader.error || pcm.packets.empty()) return kFailed;
    if (scan_further_tracks(info) != kOk || check_packet_blocks(info) != kOk) return kFailed;
    measure_pcm_packets(info);
    return info.context->options.index_mode ? put_pcm_index_entries(info) : kOk;
}

/// A block whose header cannot be decoded ends the stream's reading.
int32_t fail_block(mpegInInfo& info) {
    const char* text = pcm_of(info).layout.coding->invalid_block;
    info.context->host.fail("%s", text ? text : "Invalid audio block");
    audio_reader_of(info).error = true;
    return kSamplesFailed;
}

/// Delivers `count` sample frames from the carried group and the reader; what the data does not hold any
/// more is silence. -1 on a reader error.
int32_t read_pcm_stream(mpegInInfo& info, uint8_t* destination, int32_t count) {
    PcmStream& pcm = pcm_of(info);
    const PcmLayout& layout = pcm.layout;
    if (!layout.coding || layout.coded_group_bytes == 0) return kSamplesFailed;
    stream_reader& reader = audio_reader_of(info);
    const uint32_t frame_bytes = layout.out_frame_bytes;
    const uint32_t group_samples = layout.group_samples;
    info.first_sample_pts =
        first_sample_time(info, info.current_sample + audio_of(info).stream.audio_sample_offset, count);
    int32_t done = 0;
    // Delivers from the carried sample frames, and forgets them once all are delivered.
    const auto take_carried = [&](uint8_t* out) {
        const size_t carried = pcm.carry.size() / frame_bytes;
        const auto taken = static_cast<uint32_t>(std::min<int64_t>(carried - pcm.carry_offset, count - done));
        if (out) {
            std::memcpy(out, pcm.carry.data() + size_t{pcm.carry_offset} * frame_bytes,
                        size_t{taken} * frame_bytes);
        }
        pcm.carry_offset += taken;
        done += static_cast<int32_t>(taken);
        if (pcm.carry_offset == carried) pcm.carry.clear();
    };
    if (!pcm.carry.empty()) take_carried(destination);
    pcm.coded.resize(kReadBytes / layout.coded_group_bytes * layout.coded_group_bytes);
    while (done < count && reader.good()) {
        const int64_t wanted_groups = (count - done + group_samples - 1) / group_samples;
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(wanted_groups * layout.coded_group_bytes,
                                                                    static_cast<int64_t>(pcm.coded.size())));
        const size_t got = read_coded_groups(info, std::span(pcm.coded).first(wanted));
        const size_t groups = got / layout.coded_group_bytes;
        // At the end of the data a block coding may end with a shorter block.
        const size_t tail_bytes = got < wanted && info.context->readers.tracks.empty()
                                      ? got - groups * layout.coded_group_bytes
                                      : 0;
        const uint32_t tail_samples = layout.short_block_samples(tail_bytes);
        if (groups == 0 && tail_samples == 0) break;
        const size_t whole = std::min<size_t>(groups, static_cast<size_t>(count - done) / group_samples);
        uint8_t* out = destination ? destination + size_t(done) * frame_bytes : nullptr;
        if (out &&
            convert_pcm_groups(layout, pcm.coded.data(), whole * layout.coded_group_bytes, out) < whole) {
            return fail_block(info);
        }
        done += static_cast<int32_t>(whole * group_samples);
        if (whole < groups || tail_samples > 0) {
            // What is read and not wanted now, the rest of a group or the short last block, is carried to the
            // next request.
            const size_t rest = groups - whole;
            pcm.carry.resize((rest * group_samples + tail_samples) * frame_bytes);
            pcm.carry_offset = 0;
            const uint8_t* coded = pcm.coded.data() + whole * layout.coded_group_bytes;
            if (convert_pcm_groups(layout, coded, rest * layout.coded_group_bytes, pcm.carry.data()) < rest ||
                (tail_samples > 0 &&
                 !convert_short_block(layout, coded + rest * layout.coded_group_bytes, tail_bytes,
                                      pcm.carry.data() + rest * layout.out_group_bytes()))) {
                pcm.carry.clear();
                return fail_block(info);
            }
            take_carried(out ? out + whole * layout.out_group_bytes() : nullptr);
        }
        if (got < wanted) break;
    }
    if (reader.error) return kSamplesFailed;
    // Past the end of the data the host gets silence, not what its buffer held.
    if (destination && done < count) {
        std::memset(destination + size_t(done) * frame_bytes, 0, size_t(count - done) * frame_bytes);
    }
    info.current_sample += count;
    info.bytes_returned = static_cast<int32_t>(count * frame_bytes);
    return count;
}

int32_t get_dvd_lpcm_samples(mpegInInfo& info, uint8_t* destination, int32_t count) {
    if (info.bits_per_sample != 16 && count % 2 != 0) {
        info.context->host.fail("An even number of samples must be requested for %d bit DVD LPCM audio",
                                static_cast<int>(info.bits_per_sample));
        return 0;
    }
    return read_pcm_stream(info, destination, count);
}

/// Puts the reader on `sample` by the packet list.
int32_t seek_pcm_stream(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    PcmStream& pcm = pcm_of(info);
    const PcmLayout& layout = pcm.layout;
    if (!layout.coding || layout.coded_group_bytes == 0) return kSamplesFailed;
    const uint32_t group_samples = layout.group_samples;
    // The samples of the stream that precede sample 0 are passed over.
    const int64_t in_stream = sample + audio_of(info).stream.audio_sample_offset;
    const int64_t target = in_stream / group_samples * source_group_bytes(info);
    pcm.carry.clear();
    pcm.carry_offset = 0;
    pcm.frame.clear();
    pcm.frame_offset = 0;
    std::list<stream_reader>& tracks = info.context->readers.tracks;
    bool positioned = position_audio_reader(info, target) && pcm.track_packets.size() == tracks.size();
    size_t track = 0;
    for (auto at = tracks.begin(); positioned && at != tracks.end(); ++at, ++track) {
        positioned = position_reader(*at, pcm.track_packets[track], target);
    }
    if (!positioned) {
        info.context->host.fail("Could not get an audio frame");
        return kSamplesFailed;
    }
    const auto after =
        std::upper_bound(pcm.packets.begin(), pcm.packets.end(), target,
                         [](int64_t bytes, const PcmPacket& packet) { return bytes < packet.bytes_before; });
    const PcmPacket& packet = *std::prev(after);
    info.current_sample = sample - in_stream % group_samples;
    AudioState& audio = audio_of(info);
    audio.seek_target_time = time_of_sample(info, sample);
    audio.seek_position = packet.packet_position;
    if (const auto within = static_cast<int32_t>(in_stream % group_samples); within > 0) {
        // Into the group that holds the sample.
        if (read_pcm_stream(info, nullptr, within) < 0) return kSamplesFailed;
    }
    if (info.context->options.splitter_instance()) return 0;
    if (!destination || count < 0) return 0;
    return info.context->functions.get_next_audio_samples(info, destination, count);
}

}  // namespace

Status init_audio_lpcm(mpegInInfo& info) {
    info.audio_type = AUDIO_LPCM;
    const ByteSpan header = first_private_header(info);
    // Without the private header of a DVD LPCM packet there is nothing to describe.
    if (header.size() < kDvdAudioHeaderBytes) return kFailed;
    const ByteSpan audio = header.last(kDvdAudioHeaderBytes);
    PacketPcmFormat format;
    if (const char* refusal = read_packet_pcm_header(PacketPcmKind::dvd_lpcm, audio, format))
        return fail_format(info, refusal);
    describe_pcm(info, format.coding, format.channels, format.sample_rate, format.bits);
    const uint32_t quantisation = audio[1] >> 6;
    const uint32_t frequency = (audio[1] >> 4) & 3;
    info.lpcm_emphasis = audio[0] >> 7;
    info.lpcm_mute = (audio[0] >> 6) & 1;
    info.lpcm_quantization = quantisation;
    info.lpcm_frequency = frequency;
    info.lpcm_channels_code = audio[1] & 7;
    info.lpcm_dynamic_range = audio[2];
    write_pcm_format_record(info, header);
    // DVD LPCM states 96 kbit/s a channel at 48 kHz and 192 at 96 kHz, whatever its sample size.
    info.audio_bit_rate = (frequency == 0 ? 96 : 192) * format.channels;
    return kOk;
}

Status init_audio_pcm_descriptor(mpegInInfo& info) {
    const ByteSpan header = first_private_header(info);
    if (header.size() < kPcmHeaderBytes) return kFailed;  // No packet with a payload.
    if (info.audio_type != AUDIO_HDMV_LPCM && info.audio_type != AUDIO_AES3_302M)
        return fail_format(info, "Unsupported AES3 type");
    const PacketPcmKind kind =
        info.audio_type == AUDIO_HDMV_LPCM ? PacketPcmKind::hdmv_lpcm : PacketPcmKind::aes3_302m;
    PacketPcmFormat format;
    if (const char* refusal = read_packet_pcm_header(kind, header, format)) return fail_format(info, refusal);
    uint32_t channels = format.channels;
    std::vector<uint8_t> order = format.order;
    if (kind == PacketPcmKind::hdmv_lpcm) {
        // Channels as coded: an odd count is padded with an empty channel, which is delivered too; mono is
        // delivered in both of its channels.
        channels = (channels + 1) & ~1u;
        if (format.channels == 1) order = {0, 0};
    }
    describe_pcm(info, format.coding, channels, format.sample_rate, format.bits);
    pcm_of(info).layout.order = std::move(order);
    write_pcm_format_record(info, header);
    return kOk;
}

void write_pcm_format_record(mpegInInfo& info, ByteSpan packet_header) {
    const auto put = [&](size_t at, uint32_t value, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i)
            info.audio_header_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::fill(std::begin(info.audio_header_bytes), std::end(info.audio_header_bytes), uint8_t{0});
    constexpr uint32_t kPcmFormatTag = 1;
    put(0, kPcmFormatTag, 2);
    put(2, info.channels, 2);
    put(4, info.sample_rate, 4);
    put(8, info.sample_rate * info.bytes_per_sample_frame, 4);
    put(12, info.bytes_per_sample_frame, 2);
    put(14, info.bits_per_sample, 2);
    // The extra size and two bytes after it stay 0.
    constexpr uint32_t kPcmFormatRecordBytes = 20;
    info.audio_header_size = kPcmFormatRecordBytes;
    constexpr uint32_t kPacketHeaderKept = 6;
    info.pcm_header_code = kPacketHeaderKept;
    std::fill(std::begin(info.pcm_header_bytes), std::end(info.pcm_header_bytes), uint8_t{0});
    std::copy_n(packet_header.begin(), std::min(packet_header.size(), sizeof info.pcm_header_bytes),
                info.pcm_header_bytes);
    info.audio_bit_rate =
        static_cast<uint32_t>(uint64_t{info.bytes_per_sample_frame} * 8 * info.sample_rate / 1000);
}

uint32_t first_packet_payload(mpegInInfo& info) {
    stream_reader& reader = audio_reader_of(info);
    if (!reader.is_open()) return 0;
    const std::optional<MeasuredPacket> first = [&]() -> std::optional<MeasuredPacket> {
        if (!reader.seek_stream_reader(info.context->source.first_data_byte)) return std::nullopt;
        for (ByteSpan chunk = reader.refill_stream_buffer(); !chunk.empty();
             chunk = reader.refill_stream_buffer()) {
            if (starts_payload(reader)) return MeasuredPacket{int64_t{reader.packet().unit_size}, -1};
            reader.advance_video_pointer(chunk.size());
        }
        return std::nullopt;
    }();
    reader.error = false;
    if (!first || first->bytes <= 0 || first->bytes > INT32_MAX) return 0;
    return static_cast<uint32_t>(first->bytes);
}

bool reads_pcm_packets(mpegInInfo& info) {
    return reads_container_pcm(info) || info.audio_type == AUDIO_LPCM || info.audio_type == AUDIO_AES3_302M ||
           info.audio_type == AUDIO_HDMV_LPCM;
}

Status measure_indexed_pcm(mpegInInfo& info, uint32_t count) {
    mpegInContext& context = *info.context;
    PcmStream& pcm = pcm_of(info);
    if (!pcm.layout.coding || count == 0) return context.host.fail("Could not get audio index, accurate");
    // The audio index file places the packets of the selected track only: with further tracks the packets are
    // measured from the file itself, as the index-mode open measured them.
    if (!context.readers.tracks.empty()) return scan_pcm_packets(info);
    // The entries that the list holds already are those of an index that has grown since.
    if (pcm.packets_from_index != pcm.packets.size() || pcm.packets.size() > count) {
        pcm.packets.clear();
        pcm.packets_from_index = 0;
        pcm.coded_bytes = 0;
    }
    audio_index_entry entry;
    for (auto n = static_cast<uint32_t>(pcm.packets.size()); n < count; ++n) {
        if (n > INT32_MAX ||
            context.functions.get_audio_index_entry(info, static_cast<int32_t>(n), entry) != kOk) {
            context.host.fail("Could not get audio index %d, accurate", static_cast<int>(n));
            return kFailed;
        }
        if (entry.frame_in_packet == 0 ||
            (!pcm.packets.empty() && entry.packet_position <= pcm.packets.back().packet_position)) {
            return context.host.fail("The audio index file does not fit the media file");
        }
        pcm.packets.push_back({.packet_position = entry.packet_position,
                               .bytes_before = pcm.coded_bytes,
                               .time = entry.timestamp,
                               .timed_byte = pcm.coded_bytes});
        pcm.coded_bytes += entry.frame_in_packet;
        pcm.packets_from_index = pcm.packets.size();
    }
    if (check_packet_blocks(info) != kOk) return kFailed;
    measure_pcm_packets(info);
    return kOk;
}

Status scan_audio_range_lpcm(mpegInInfo& info) { return scan_pcm_packets(info); }
Status scan_audio_range_aes3(mpegInInfo& info) { return scan_pcm_packets(info); }
Status build_audio_index_lpcm(mpegInInfo& info) { return scan_pcm_packets(info); }
Status build_audio_index_aes3(mpegInInfo& info) { return scan_pcm_packets(info); }

Status set_audio_functions_lpcm(mpegInInfo& info) {
    // The layout comes from the first packet's header, which the description read.
    if (!info.context->audio || !pcm_of(info).layout.coding) return kFailed;
    stream_function_table& functions = info.context->functions;
    functions.get_next_audio_samples = get_dvd_lpcm_samples;
    functions.decode_first_audio_frame = [](mpegInInfo&, uint8_t*, int32_t, int32_t) { return 0; };
    return kOk;
}

int32_t seek_lpcm_sample(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    return seek_pcm_stream(info, destination, sample, count);
}

int32_t seek_aes3_sample(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count) {
    return seek_pcm_stream(info, destination, sample, count);
}

int32_t read_mpeg_pcm_samples(mpegInInfo& info, uint8_t* destination, int32_t count) {
    return read_pcm_stream(info, destination, count);
}

}  // namespace trovix
