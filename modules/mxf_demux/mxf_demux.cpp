// The entry points of mxf_demux; trovix/module/mxf_demux.h says what they do.
#include <trovix/module/mxf_demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "modules/common/module_version.h"
#include "modules/demux_core/entries.h"
#include "modules/mxf_demux/essence_walk.h"
#include "modules/mxf_demux/header_metadata.h"
#include "modules/mxf_demux/index_layout.h"
#include "modules/mxf_demux/index_table.h"

using namespace trovix;
using namespace trovix::demux;

namespace {

uint8_t edit_rate_code(double rate) {
    for (size_t code = 1; code < std::size(mxf_edit_rates); ++code) {
        if (std::abs(rate - mxf_edit_rates[code]) < 0.001) return static_cast<uint8_t>(code);
    }
    return 0;
}

/// In frames or audio samples; within the track where its length is `counted`.
int64_t origin_of(const Track& track, const MxfTrackMetadata& metadata, bool counted) {
    double origin = static_cast<double>(metadata.origin);
    if (track.kind == TrackKind::audio && metadata.edit_rate > 0) {
        origin *= track.audio.sample_rate / metadata.edit_rate;
    }
    return std::clamp<int64_t>(rounded(origin), 0, counted ? track.extent.count - 1 : INT64_MAX);
}

bool is_aes3(const Track& track, const MxfHeaderMetadata& metadata) {
    const uint32_t bits = track.audio.bits_per_sample;
    return metadata.has_aes3_descriptor && track.stream_type == STREAM_PCM && (bits == 16 || bits == 24);
}

constexpr size_t kMostIdsOfAKind = MXF_FIRST_VIDEO_ID - MXF_FIRST_AUDIO_ID;
/// What an open that only describes the streams walks of essence that no index table places: the first
/// pictures and sound elements, from which the first headers are read, and a few more.
constexpr size_t kDescribedPackets = 256;

class MxfInstance final : public DemuxInstance {
public:
    /// `counted`: the caller reads the counts and the packets of the whole file. Without it the streams are
    /// only described, and the essence is not walked to its end.
    MxfInstance(const callback_record* callbacks, FileAccess access, bool counted)
        : DemuxInstance(callbacks, access, FileFormat::mxf), counted_(counted) {}

    const mxf_stream_format* format(size_t index) { return track(index) ? &formats_[index] : nullptr; }

    /// The video's length, or else the first track's.
    uint64_t edit_units() {
        const auto video = std::ranges::find(tracks(), TrackKind::video, &Track::kind);
        const mxf_stream_format* leading =
            format(video != tracks().end() ? size_t(video - tracks().begin()) : 0);
        return leading ? leading->duration : 0;
    }

private:
    PacketTable packet_table(ByteSource& file) override {
        const std::optional<Path> name = name_in_file_system();
        metadata_ =
            read_header_metadata(file, name, counted_ ? MetadataReach::whole_file : MetadataReach::header);
        auto units = std::make_shared<const EditUnits>(metadata_);
        // Without an index table that places the elements, they are found by walking the essence once: the
        // walk of a file whose partitions are not linked, or one from the first packet of a stream that the
        // walk can lay out; for a description, the walk of its first packets.
        auto walk = std::make_shared<std::optional<EssenceWalk>>(std::move(metadata_.essence_walk));
        return [units, walk, name, counted = counted_, &file](AVStream& stream, const AVPacket& first) {
            std::optional<StatedPackets> stated = packets_of_index_table(file, *units, stream, first);
            if (stated || !walk_can_state(stream, first)) return stated;
            if (!*walk) {
                *walk = counted ? EssenceWalk(file, first.pos, name)
                                : EssenceWalk::first_packets(file, first.pos, kDescribedPackets);
            }
            return packets_of_essence_walk(file, **walk, stream, first);
        };
    }

    /// The name by which a walk opens the file on other threads and keeps what it found: only where the file
    /// is reached through the file system, since a host's callbacks are not known to take calls from several
    /// threads at once, and nothing tells whether the file behind them changed.
    std::optional<Path> name_in_file_system() {
        if (!std::holds_alternative<FileSystemAccess>(origin().access)) return std::nullopt;
        return origin().name;
    }

    void describe(ByteSource&) override {
        keep_ids_in_range();
        MxfHeaderMetadata& metadata = metadata_;
        formats_.clear();
        index_tables_.clear();
        uint32_t video_id = MXF_FIRST_VIDEO_ID;
        uint32_t other_id = MXF_FIRST_AUDIO_ID;
        for (Track& track : tracks()) {
            if (is_aes3(track, metadata)) track.stream_type = STREAM_AES3_382M;
            index_tables_.push_back(counted_ ? make_index_table(track, metadata.index_entries)
                                             : std::vector<mxf_index_entry>());
            formats_.push_back(
                format_of(track, metadata.essence_tracks[track.id], index_tables_.back(), counted_));
            formats_.back().stream_id = track.kind == TrackKind::video ? video_id++ : other_id++;
        }
    }

    // Video ids run from 0xE0 and the others from 0xC0, and the library keeps a bit for each of them in a
    // word.
    void keep_ids_in_range() {
        size_t videos = 0;
        size_t others = 0;
        std::erase_if(tracks(), [&](const Track& track) {
            return ++(track.kind == TrackKind::video ? videos : others) > kMostIdsOfAKind;
        });
        if (videos > kMostIdsOfAKind || others > kMostIdsOfAKind)
            host().warn("Only the first %d video and %d other streams are read", int{kMostIdsOfAKind},
                        int{kMostIdsOfAKind});
    }

    /// Without `counted` the track holds the first packets alone, and the counts are 0.
    static mxf_stream_format format_of(Track& track, const MxfTrackMetadata& metadata,
                                       const std::vector<mxf_index_entry>& table, bool counted) {
        const bool video = track.kind == TrackKind::video;
        const int64_t origin = origin_of(track, metadata, counted);
        const auto count = counted ? static_cast<uint64_t>(track.extent.count - origin) : 0;
        const auto from_origin = std::ranges::count_if(
            track.samples, [&](const Sample& sample) { return sample.units_before >= origin; });
        const uint64_t duration = video || !counted ? count : static_cast<uint64_t>(from_origin);
        return {.format = track.format(),
                .duration = duration,
                .index_entry_count = static_cast<uint32_t>(table.size()),
                .index_entry_size = sizeof(mxf_index_entry),
                .index_entries = table.data(),
                .descriptor_size = static_cast<int32_t>(track.descriptor.size()),
                .descriptor = track.descriptor.data(),
                .edit_rate_code =
                    edit_rate_code(video ? kTicksPerSecond / track.frame_period : metadata.edit_rate),
                .origin = origin,
                .sample_count = count};
    }

    bool counted_;
    MxfHeaderMetadata metadata_;
    std::vector<mxf_stream_format> formats_;
    std::vector<std::vector<mxf_index_entry>> index_tables_;
};

}  // namespace

TROVIX_EXPORT trovix_function mxfDemuxGetAPIExt(int32_t selector) { return module_api_ext<11, 0>(selector); }

TROVIX_EXPORT void* mxfDemuxNew(const callback_record* callbacks, const void*,
                                const mxf_demux_settings* settings) {
    const bool counted = !settings || settings->count_samples != 0;
    return new_instance<MxfInstance>(callbacks, file_access_of(settings), counted);
}

TROVIX_EXPORT void mxfDemuxFree(void* demuxer) { free_instance(demuxer); }

TROVIX_EXPORT int32_t mxfDemuxOpen(void* demuxer, uint32_t, const char* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT int32_t mxfDemuxOpenW(void* demuxer, uint32_t, const trovix_char16* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT void mxfDemuxClose(void* demuxer) { close_file(demuxer); }

TROVIX_EXPORT int32_t mxfDemuxGetFileInfo(void* demuxer, mxf_file_info* info) {
    if (!info) return kFailed;
    return with_demuxer<MxfInstance>(demuxer, [&](MxfInstance& instance) {
        *info = {.stream_count = static_cast<int32_t>(instance.tracks().size()),
                 .edit_unit_count = static_cast<uint32_t>(instance.edit_units()),
                 .duration = instance.edit_units(),
                 .file_kind = MXF_FILE_KIND_INDEXED,
                 .file_size = static_cast<uint64_t>(instance.file_size())};
        return kOk;
    });
}

TROVIX_EXPORT int32_t mxfDemuxGetStreamInfo(void* demuxer, mxf_stream_info* info, uint32_t stream_index) {
    return with_demuxer<MxfInstance>(demuxer, [&](MxfInstance& instance) {
        const mxf_stream_format* found = instance.format(stream_index);
        if (!found || !info) return kFailed;
        *info = {found->stream_id, found->format.stream_type};
        return kOk;
    });
}

TROVIX_EXPORT int32_t mxfDemuxGetStreamFormat(void* demuxer, mxf_stream_format* format,
                                              uint32_t stream_index) {
    return with_demuxer<MxfInstance>(demuxer, [&](MxfInstance& instance) {
        const mxf_stream_format* found = instance.format(stream_index);
        if (!found || !format) return kFailed;
        std::memcpy(format, found, MXF_STREAM_FORMAT_BYTES);
        return kOk;
    });
}

TROVIX_EXPORT uint32_t mxfDemuxNewParser(void* demuxer, const mxf_parser_settings*) {
    return new_parser(demuxer);
}

TROVIX_EXPORT void mxfDemuxFreeParser(void* demuxer, uint32_t parser) { free_parser(demuxer, parser); }

TROVIX_EXPORT int32_t mxfDemuxAddStream(void* demuxer, uint32_t parser, const mxf_stream_settings* stream) {
    return stream ? add_stream(demuxer, parser, stream->stream_index, stream->output) : kFailed;
}

TROVIX_EXPORT int32_t mxfDemuxRemoveStream(void* demuxer, uint32_t parser, const mxf_stream_settings*) {
    return remove_stream(demuxer, parser);
}

TROVIX_EXPORT int32_t mxfDemuxSeek(void* demuxer, uint32_t parser, int64_t position) {
    return with_parser(demuxer, parser, [&](TrackParser& reader) {
        const std::vector<Sample>& samples = reader.track()->samples;
        const auto found = std::ranges::lower_bound(samples, position, {}, &Sample::file_position);
        reader.move_to(static_cast<size_t>(found - samples.begin()));
        return found != samples.end() ? DEMUX_SEEK_OK : DEMUX_SEEK_PAST_END;
    });
}

TROVIX_EXPORT int32_t mxfDemuxSetPositions(void* demuxer, uint32_t parser, mxf_positions* positions) {
    if (!positions || positions->mode != MXF_POSITION_BY_TIME) return DEMUX_SEEK_FAILED;
    return with_parser(demuxer, parser, [&](TrackParser& reader) {
        const auto location =
            locate_time(*reader.track(), positions->target_time,
                        key_frame_choice(positions->next_key_frame, positions->previous_key_frame));
        if (location) {
            positions->target_time = location->target_time;
            positions->resume_time = location->start_time;
        }
        return reader.move_to(location);
    });
}

TROVIX_EXPORT int32_t mxfDemuxPush(void* demuxer, uint32_t parser) { return push_packet(demuxer, parser); }

TROVIX_EXPORT int32_t mxfDemuxWakeParser(void* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mxfDemuxSleepParser(void* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t mxfDemuxUpdateFilesize(void* demuxer, uint32_t, int64_t size) {
    return update_file_size(demuxer, size);
}

TROVIX_EXPORT int32_t mxfDemuxSetFirstSplitRead(void* demuxer, uint32_t parser, void* io_handle) {
    return set_split_handle(demuxer, parser, io_handle);
}
