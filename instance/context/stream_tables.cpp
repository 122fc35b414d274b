#include "instance/context/stream_tables.h"

#include <algorithm>

#include "instance/context/context.h"

namespace trovix {
namespace {

/// Where the record keeps what it tells the host about one kind of stream.
struct KindRecord {
    size_t capacity;  ///< That of the record's list.
    uint32_t mpegInInfo::*count;
    mpegInStreamIds mpegInInfo::*ids;
    int32_t mpegInInfo::*selection;  ///< Null for a kind without one.
    uint32_t mpegInInfo::*present;
};

template <size_t Size>
constexpr size_t capacity_of(mpegInStreamSummary (mpegInInfo::*)[Size]) {
    return Size;
}

#define TROVIX_KIND(list, count, ids, selection, present) \
    KindRecord { capacity_of(&mpegInInfo::list), &mpegInInfo::count, &mpegInInfo::ids, selection, present }

// The capacities are those of the record's lists: 16 video, 32 MPEG audio, 8 LPCM, 8 AC-3, 32 PCM, 8 AMR, 8
// WMA, 16 DTS, 8 SDDS and 32 subpicture streams.
const KindRecord kKinds[kStreamKinds] = {
    TROVIX_KIND(video_streams, video_stream_count, video_ids, &mpegInInfo::video_stream,
                &mpegInInfo::video_present),
    TROVIX_KIND(audio_streams, audio_stream_count, audio_ids, &mpegInInfo::audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(lpcm_streams, lpcm_stream_count, lpcm_ids, &mpegInInfo::lpcm_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(ac3_streams, ac3_stream_count, ac3_ids, &mpegInInfo::ac3_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(pcm_streams, pcm_stream_count, pcm_ids, &mpegInInfo::pcm_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(amr_streams, amr_stream_count, amr_ids, &mpegInInfo::amr_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(wma_streams, wma_stream_count, wma_ids, &mpegInInfo::wma_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(dts_streams, dts_stream_count, dts_ids, &mpegInInfo::dts_audio_stream,
                &mpegInInfo::audio_present),
    TROVIX_KIND(sdds_streams, sdds_stream_count, sdds_ids, nullptr, &mpegInInfo::audio_present),
    TROVIX_KIND(subpic_streams, subpic_count, subpic_ids, &mpegInInfo::subpic_stream,
                &mpegInInfo::subpic_present),
};

#undef TROVIX_KIND

const KindRecord& record_of(StreamKind kind) { return kKinds[static_cast<size_t>(kind)]; }

std::span<mpegInStreamSummary> summaries_of(mpegInInfo& info, StreamKind kind) {
    switch (kind) {
        case StreamKind::video: return info.video_streams;
        case StreamKind::mpeg_audio: return info.audio_streams;
        case StreamKind::lpcm: return info.lpcm_streams;
        case StreamKind::ac3: return info.ac3_streams;
        case StreamKind::pcm: return info.pcm_streams;
        case StreamKind::amr: return info.amr_streams;
        case StreamKind::wma: return info.wma_streams;
        case StreamKind::dts: return info.dts_streams;
        case StreamKind::sdds: return info.sdds_streams;
        case StreamKind::subpicture: return info.subpic_streams;
    }
    return {};
}

/// The host's own word of each summary is left alone.
void write_summary(mpegInStreamSummary& summary, const stream_table_entry& entry) {
    summary.pid = static_cast<uint16_t>(entry.address.pid);
    summary.stream_id = entry.address.stream_id;
    summary.sub_stream_id = entry.address.sub_stream_id;
    summary.entry_tag = static_cast<uint16_t>(entry.entry_tag);
    summary.stream_type = entry.stream_type;
}

}  // namespace

std::vector<stream_table_entry>& stream_table(const mpegInInfo& info, StreamKind kind) {
    return info.context->source.streams[static_cast<size_t>(kind)];
}

stream_table_entry* add_stream_entry(mpegInInfo& info, StreamKind kind, const stream_table_entry& entry,
                                     std::optional<uint32_t> id_number) {
    const KindRecord& record = record_of(kind);
    std::vector<stream_table_entry>& table = stream_table(info, kind);
    if (table.size() >= record.capacity) return nullptr;
    const size_t number = table.size();
    table.push_back(entry);
    write_summary(summaries_of(info, kind)[number], entry);
    info.*record.count = static_cast<uint32_t>(table.size());
    info.*record.present = 1;

    // An id that lies outside the mask is marked by the entry's own number, which always fits.
    mpegInStreamIds& ids = info.*record.ids;
    const uint32_t bit = id_number.value_or(number);
    const uint32_t marked = bit < std::size(ids.pids) ? bit : static_cast<uint32_t>(number);
    ids.mask |= uint32_t{1} << marked;
    ids.pids[marked] = entry.address.pid;
    return &table.back();
}

void clear_stream_tables(mpegInInfo& info) {
    for (size_t index = 0; index < kStreamKinds; ++index) {
        const auto kind = static_cast<StreamKind>(index);
        const KindRecord& record = record_of(kind);
        stream_table(info, kind).clear();
        for (mpegInStreamSummary& summary : summaries_of(info, kind)) {
            summary = mpegInStreamSummary{.user = summary.user};
        }
        info.*record.count = 0;
        info.*record.ids = mpegInStreamIds{};
    }
}

int32_t& stream_selection(mpegInInfo& info, StreamKind kind) {
    thread_local int32_t none;
    int32_t mpegInInfo::*selection = record_of(kind).selection;
    if (!selection) return none = 0;  // Nothing that is written to it counts.
    return info.*selection;
}

stream_table_entry* selected_entry(mpegInInfo& info, StreamKind kind) {
    std::vector<stream_table_entry>& table = stream_table(info, kind);
    const int32_t selection = stream_selection(info, kind);
    if (selection < 1 || static_cast<size_t>(selection) > table.size()) return nullptr;
    return &table[static_cast<size_t>(selection) - 1];
}

std::optional<StreamKind> selected_audio_kind(mpegInInfo& info) {
    for (StreamKind kind : kAudioKinds) {
        if (stream_selection(info, kind) != 0) return kind;
    }
    return std::nullopt;
}

stream_table_entry* selected_audio_entry(mpegInInfo& info) {
    const std::optional<StreamKind> kind = selected_audio_kind(info);
    return kind ? selected_entry(info, *kind) : nullptr;
}

std::optional<TablePlace> sample_audio_place(uint32_t stream_type) {
    switch (stream_type) {
        case STREAM_MPEG1_AUDIO:
        case STREAM_MPEG2_AUDIO:
        case STREAM_AAC_RAW:
        case STREAM_AAC_LATM:
        case STREAM_AAC_ADTS: return TablePlace{StreamKind::mpeg_audio};
        case STREAM_AC3:
        case STREAM_EAC3: return TablePlace{StreamKind::ac3};
        case STREAM_AMR: return TablePlace{StreamKind::amr};
        case STREAM_DTS: return TablePlace{StreamKind::dts};
        case STREAM_PCM: return TablePlace{StreamKind::pcm, AUDIO_LPCM};
        case STREAM_TWOS_PCM: return TablePlace{StreamKind::pcm, AUDIO_TWOS_PCM};
        case STREAM_QUICKTIME_PCM: return TablePlace{StreamKind::pcm, AUDIO_QUICKTIME_PCM};
        case STREAM_IMA_ADPCM: return TablePlace{StreamKind::pcm, AUDIO_IMA_ADPCM};
        case STREAM_MS_ADPCM: return TablePlace{StreamKind::pcm, AUDIO_MS_ADPCM};
        case STREAM_ALAW: return TablePlace{StreamKind::pcm, AUDIO_ALAW};
        case STREAM_MULAW: return TablePlace{StreamKind::pcm, AUDIO_MULAW};
        default: return std::nullopt;
    }
}

void warn_unread_stream(const mpegInInfo& info, uint32_t stream_type, uint32_t index) {
    const bool video = stream_type > STREAM_VIDEO_FIRST && stream_type <= STREAM_VIDEO_LAST;
    const bool audio = stream_type > STREAM_AUDIO_FIRST && stream_type <= STREAM_AUDIO_LAST;
    if (!video && !audio) return;
    info.context->host.warn(
        "Stream %u of this file (%s of stream type %u) is not read from this kind of file", unsigned{index},
        video ? "video" : "audio", unsigned{stream_type});
}

}  // namespace trovix
