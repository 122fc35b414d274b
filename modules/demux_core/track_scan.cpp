#include "modules/demux_core/track_scan.h"

#include <algorithm>
#include <map>

#include "modules/demux_core/audio_lengths.h"
#include "modules/demux_core/elementary_stream.h"
#include "modules/demux_core/packed_vops.h"
#include "modules/demux_core/picture_order.h"
#include "modules/demux_core/stream_description.h"
#include "modules/demux_core/timeline.h"

namespace trovix::demux {
namespace {

/// Some 40 days. Bounding times keeps every sum of them in range.
constexpr double kLatestTime = 1e14;
constexpr size_t kMostConfigurations = 1024;

/// `seconds_per_unit`: the stream's time base, av_q2d's.
inline int64_t ticks_of(int64_t value, double seconds_per_unit) {
    const double ticks = static_cast<double>(value) * kTicksPerSecond * seconds_per_unit;
    return rounded(std::clamp(ticks, -kLatestTime, kLatestTime));
}

ByteSpan side_data(const AVPacket& packet, AVPacketSideDataType type) {
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(&packet, type, &size);
    return {data, data ? size : 0};
}

std::vector<SeekPoint> seek_points_of(AVStream& stream) {
    std::vector<SeekPoint> points;
    for (int i = 0; i < avformat_index_get_entries_count(&stream); ++i) {
        const AVIndexEntry& entry = *avformat_index_get_entry(&stream, i);
        if (points.empty() || points.back().position != entry.pos)
            points.push_back({entry.pos, entry.timestamp});
    }
    return points;
}

/// The packets of an MP4 or MOV stream after the first from the demuxer's table of samples, as reading them
/// would give them: each at its own presentation time, until the next sample's or the stream's end. Only for
/// uncompressed audio and pictures that are each coded alone and shown in the order they are stored, since
/// the table holds no composition offsets: a stream whose first packet has one is read, and so is one whose
/// table does not begin with the packet that was read.
std::optional<StatedPackets> packets_of_sample_table(AVStream& stream, const AVPacket& first) {
    const AVCodecParameters& codec = *stream.codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    const bool intra_video = codec.codec_type == AVMEDIA_TYPE_VIDEO && descriptor &&
                             (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    const bool pcm_audio = codec.codec_type == AVMEDIA_TYPE_AUDIO &&
                           codec.codec_id >= AV_CODEC_ID_FIRST_AUDIO &&
                           codec.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (!(intra_video || pcm_audio) || first.pts == AV_NOPTS_VALUE || first.pts != first.dts)
        return std::nullopt;
    const int count = avformat_index_get_entries_count(&stream);
    const AVIndexEntry* entry = count > 0 ? avformat_index_get_entry(&stream, 0) : nullptr;
    if (!entry || entry->pos != first.pos || entry->size != first.size || entry->timestamp != first.pts)
        return std::nullopt;
    StatedPackets stated;
    stated.packets.reserve(static_cast<size_t>(count - 1));
    const AVIndexEntry* next = count > 1 ? avformat_index_get_entry(&stream, 1) : nullptr;
    for (int i = 1; i < count; ++i) {
        entry = next;
        next = i + 1 < count ? avformat_index_get_entry(&stream, i + 1) : nullptr;
        if (!entry || entry->size <= 0) continue;  // As the reading of packets passes over empty ones.
        stated.packets.push_back({.position = entry->pos,
                                  .size = entry->size,
                                  .pts = entry->timestamp,
                                  .duration = (next ? next->timestamp : stream.duration) - entry->timestamp,
                                  .key = (entry->flags & AVINDEX_KEYFRAME) != 0,
                                  .discard = (entry->flags & AVINDEX_DISCARD_FRAME) != 0});
    }
    return stated;
}

bool is_done(const AVStream* stream) {
    return stream->discard == AVDISCARD_ALL || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

/// Collects the packets of one stream.
class TrackBuilder {
public:
    TrackBuilder(AVStream& stream, FileFormat format, const AVPacket& first_packet)
        : stream_(stream),
          seconds_per_unit_(av_q2d(stream.time_base)),
          track_(describe_stream(stream, format, payload_of(first_packet))),
          format_(format),
          decoding_times_only_(format == FileFormat::avi || format == FileFormat::asf) {
        if (track_.kind == TrackKind::video && format != FileFormat::mp4) order_.emplace(*stream.codecpar);
        if (track_.stream_type == STREAM_MPEG4_VIDEO && decoding_times_only_) unpacking_.emplace();
        Bytes buffer;
        const ByteSpan first_frame = frame_sample(track_.stream_type, track_.configurations[0], false,
                                                  payload_of(first_packet), buffer);
        starts_closed_ = opens_closed_group(track_.stream_type, first_frame);
    }

    void add(const AVPacket& packet) {
        follow_configuration(side_data(packet, AV_PKT_DATA_NEW_EXTRADATA));
        follow_padding(side_data(packet, AV_PKT_DATA_SKIP_SAMPLES));
        const VopUnpacking unpacking = unpacking_ ? unpacking_->add(payload_of(packet)) : VopUnpacking{};
        const ByteSpan delivered = delivered_bytes(payload_of(packet), unpacking);
        if (order_) order_->add(delivered);
        const bool has_time = packet.pts != AV_NOPTS_VALUE;
        decoding_times_only_ |= !has_time;
        decoding_times_.push_back(time_of(packet.dts, packet.duration));
        add_sample(
            {.file_position = packet.pos,
             .stamp = stamp_of(packet),
             .time = has_time ? ticks_of(packet.pts, seconds_per_unit_) : decoding_times_.back(),
             .duration = std::max<int64_t>(ticks_of(packet.duration, seconds_per_unit_), 0),
             .size = packet.size,
             .coded_length = track_.stream_type == STREAM_DTS ? dts_packet_length(payload_of(packet)) : 0,
             .key = (packet.flags & AV_PKT_FLAG_KEY) != 0,
             .shown = (packet.flags & AV_PKT_FLAG_DISCARD) == 0,
             .packed_split = unpacking.split,
             .takes_packed_tail = unpacking.takes_packed_tail},
            std::ssize(delivered));
        if (unpacking.split != 0) {
            const ByteSpan tail = payload_of(packet).subspan(unpacking.split);
            packed_tail_.assign(tail.begin(), tail.end());
        }
    }

    /// The packets after the first, as a table states them.
    void add_stated(const StatedPackets& stated) {
        decoding_times_.reserve(decoding_times_.size() + stated.packets.size());
        track_.samples.reserve(track_.samples.size() + stated.packets.size());
        for (const StatedPacket& packet : stated.packets) {
            const int64_t time = ticks_of(packet.pts, seconds_per_unit_);
            decoding_times_.push_back(time);
            add_sample({.file_position = packet.position,
                        .stamp = packet.pts,
                        .time = time,
                        .duration = std::max<int64_t>(ticks_of(packet.duration, seconds_per_unit_), 0),
                        .size = packet.size,
                        .key = packet.key,
                        .shown = !packet.discard},
                       packet.size);
        }
        track_.klv_samples = stated.klv_samples;
    }

    /// Whether the scan needs the bytes of each packet, not only its place and time: the frames of DTS
    /// state their own length, and pictures that a table does not order are ordered by their headers.
    bool reads_payloads() const { return track_.stream_type == STREAM_DTS || order_ || unpacking_; }

    std::optional<Track> finish() && {
        const bool usable = track_.kind == TrackKind::audio ? finish_audio() : finish_frames();
        return usable ? std::optional(std::move(track_)) : std::nullopt;
    }

private:
    /// `delivered`: the bytes that the sample delivers, which differ from its size where B-VOPs are packed.
    void add_sample(Sample sample, int64_t delivered) {
        sample.stream_position = stream_position_;
        sample.configuration = static_cast<uint32_t>(track_.configurations.size() - 1);
        track_.samples.push_back(sample);
        stream_position_ += delivered + std::ssize(track_.configurations.back().adts_template);
    }

    /// What a packet delivers: of a track with packed B-VOPs, a VOP of its own.
    ByteSpan delivered_bytes(ByteSpan payload, const VopUnpacking& unpacking) const {
        if (unpacking.takes_packed_tail) return packed_tail_;
        return unpacking.split != 0 ? payload.first(unpacking.split) : payload;
    }

    /// A packet without a stamp follows the previous one.
    int64_t time_of(int64_t stamp, int64_t duration) const {
        if (stamp != AV_NOPTS_VALUE) return ticks_of(stamp, seconds_per_unit_);
        if (decoding_times_.empty()) return 0;
        const int64_t step = ticks_of(std::max<int64_t>(duration, 1), seconds_per_unit_);
        return std::min(decoding_times_.back() + step, truncated(kLatestTime));
    }

    void follow_configuration(ByteSpan configuration) {
        if (configuration.empty() || track_.configurations.size() >= kMostConfigurations) return;
        track_.configurations.push_back(framing_of(track_.stream_type, configuration));
    }

    // The backend counts padding at the rate that it takes the stream to have, which includes SBR.
    void follow_padding(ByteSpan counts) {
        if (counts.size() < 8 || stream_.codecpar->sample_rate <= 0) return;
        const double scale = static_cast<double>(track_.audio.sample_rate) / stream_.codecpar->sample_rate;
        if (track_.samples.empty()) padding_.leading = rounded<int32_t>(little_endian<4>(counts, 0) * scale);
        padding_.trailing = rounded<int32_t>(little_endian<4>(counts, 4) * scale);
    }

    bool finish_audio() {
        // An edit list states the end exactly, and ends the presentation inside the last packet.
        if (format_ == FileFormat::mp4 && stream_.duration > 0 && stream_.duration != AV_NOPTS_VALUE) {
            const double seconds = static_cast<double>(stream_.duration) * av_q2d(stream_.time_base);
            padding_.stated_count = rounded(seconds * track_.audio.sample_rate);
        }
        return track_.audio.sample_rate != 0 &&
               lay_out_audio(track_, audio_packet_lengths(track_, *stream_.codecpar), padding_);
    }

    bool finish_frames() {
        track_.packed_vops = unpacking_ && unpacking_->packed();
        if (order_ && decoding_times_only_) {
            order_pictures();
        } else if (order_ && order_->reorders() && times_ascend()) {
            // Presentation times that rise in reading order while pictures are reordered are the decoding
            // times, as some muxers write them: they are dealt out in display order.
            order_->assign_times(track_.samples);
        }
        if (track_.kind == TrackKind::video) hide_undecodable_start();
        const AVRational rate =
            stream_.avg_frame_rate.num > 0 ? stream_.avg_frame_rate : stream_.r_frame_rate;
        const bool rate_stated = rate.num > 0 && rate.den > 0;
        if (!lay_out_frames(track_, rate_stated ? kTicksPerSecond / av_q2d(rate) : 0)) return false;
        if (track_.kind == TrackKind::video) describe_timing(track_);
        return true;
    }

    void order_pictures() {
        const int64_t delay = std::max<int64_t>(-decoding_times_.front(), 0);
        for (size_t i = 0; i < track_.samples.size(); ++i)
            track_.samples[i].time = decoding_times_[i] + delay;
        order_->assign_times(track_.samples);
    }

    bool times_ascend() const {
        return std::ranges::adjacent_find(track_.samples, std::ranges::greater_equal{}, &Sample::time) ==
               track_.samples.end();
    }

    /// A stream that was cut begins with pictures whose references are gone.
    void hide_undecodable_start() {
        auto first_key = std::ranges::find(track_.samples, true, &Sample::key);
        if (first_key == track_.samples.end()) first_key = track_.samples.begin();
        first_key->key = true;
        for (auto sample = track_.samples.begin(); sample != first_key; ++sample) sample->shown = false;
        if (starts_closed_ && first_key == track_.samples.begin()) return;
        for (auto sample = first_key + 1; sample != track_.samples.end() && !sample->key; ++sample) {
            if (sample->time < first_key->time) sample->shown = false;
        }
    }

    AVStream& stream_;
    double seconds_per_unit_;
    Track track_;
    FileFormat format_;
    std::optional<PictureOrder> order_;
    std::optional<PackedVopScan> unpacking_;
    Bytes packed_tail_;  ///< The second VOP of the last packet that holds two.
    std::vector<int64_t> decoding_times_;
    AudioPadding padding_;
    int64_t stream_position_ = 0;
    bool decoding_times_only_;
    bool starts_closed_ = false;
};

}  // namespace

std::optional<std::vector<Track>> scan_tracks(FormatContext& context, FileFormat format,
                                              const PacketTable& table) {
    const PacketTable& stating =
        table || format != FileFormat::mp4 ? table : PacketTable(packets_of_sample_table);

    std::map<int, TrackBuilder> builders;
    const ffmpeg::PacketPtr packet = ffmpeg::make_packet();
    while (context.read(*packet)) {
        AVStream& stream = *context.streams()[static_cast<size_t>(packet->stream_index)];
        if (is_done(&stream)) continue;
        const auto [builder, first] = builders.try_emplace(stream.index, stream, format, *packet);
        builder->second.add(*packet);
        if (!first) continue;
        // The rest of such a stream is laid out from the table, and no more of it is read.
        if (const std::optional<StatedPackets> stated = stating ? stating(stream, *packet) : std::nullopt) {
            builder->second.add_stated(*stated);
            stream.discard = AVDISCARD_ALL;
            if (std::ranges::all_of(context.streams(), is_done)) break;
        } else if (format == FileFormat::mp4 && !builder->second.reads_payloads()) {
            // The scan needs the times and sizes of the rest, which the demuxer has from its index.
            context.leave_indexed_samples_unread(stream, packet->pos);
        }
    }
    if (context.source_failed()) return std::nullopt;

    std::vector<Track> tracks;
    for (auto& [index, builder] : builders) {
        auto track = std::move(builder).finish();
        if (!track) continue;
        AVStream& stream = *context.streams()[static_cast<size_t>(index)];
        if (format == FileFormat::matroska) track->seek_points = seek_points_of(stream);
        tracks.push_back(std::move(*track));
    }
    return tracks;
}

}  // namespace trovix::demux
