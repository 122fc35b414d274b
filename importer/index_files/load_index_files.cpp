// Opening a media file from its index files: the container is opened as usual, the headers choose the
// streams, and the records take the place of the index-mode scan.
#include <algorithm>
#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "importer/index_files/index_files.h"
#include "importer/open/open_file.h"
#include "instance/containers/mpeg/stream_class.h"
#include "video/index/video_index.h"
#include "video/output/picture_buffers.h"
#include "video/setup/video_setup.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {
namespace {

template <class Header>
std::span<uint8_t> writable_bytes(Header& header) {
    return {reinterpret_cast<uint8_t*>(&header), sizeof header};
}

/// Opens an index file and reads its header; a file that cannot be opened, or is shorter than a header,
/// counts as absent.
template <class Header, class Store>
std::optional<Header> open_index_file(Store& store) {
    if (store.file_name.empty()) return std::nullopt;
    store.file = File::open(store.file_name);
    Header header{};
    if (store.file && store.file.read(writable_bytes(header)) == int64_t{sizeof header}) return header;
    store.file.close();
    return std::nullopt;
}

/// What a load into memory tells when it fails.
struct LoadFailures {
    const char* no_block_records;
    const char* no_memory;
    const char* no_records;
};

constexpr LoadFailures kVideoLoadFailures{"Unable to allocate memory for the video indicies",
                                          "Unable to allocate memory for the video index buffer",
                                          "Unable to load index into memory from video index file"};
constexpr LoadFailures kAudioLoadFailures{"Unable to allocate memory for the audio indicies",
                                          "Unable to allocate memory for the audio index buffer",
                                          "Unable to load index into memory from audio index file"};

/// Reads the records of the open file into the in-memory blocks, and closes the file.
template <class Header, class Store>
Status load_into_memory(mpegInInfo& info, Store& store, const LoadFailures& failures) {
    using Entry = std::remove_cvref_t<decltype(*store.blocks.find(0))>;
    const Host& host = host_of(info);
    if (!store.file.seek(int64_t{sizeof(Header)})) return host.fail(failures.no_records);
    if (!store.blocks.reserve_blocks(host, store.count)) return host.fail(failures.no_block_records);
    for (uint32_t first = 0; first < store.count; first += decltype(Store::blocks)::kBlockEntries) {
        Entry* block = store.blocks.find_or_add(host, first);
        if (!block) return host.fail(failures.no_memory);
        const uint32_t length =
            std::min<uint32_t>(store.count - first, decltype(Store::blocks)::kBlockEntries);
        const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(block), size_t{length} * sizeof(Entry));
        if (store.file.read(bytes) != static_cast<int64_t>(bytes.size()))
            return host.fail(failures.no_records);
    }
    store.file.close();
    return kOk;
}

bool plausible_position(const mpegInInfo& info, int64_t position) {
    return position >= 0 && (info.file_length <= 0 || position < info.file_length);
}

/// A record that no index of this file can hold: an index file of another file, or a damaged one. An index
/// that is still growing may refer to pictures that have yet to come. The records from `first` on are
/// checked.
Status check_video_entries(mpegInInfo& info, uint32_t first) {
    const auto count = static_cast<int32_t>(std::min<uint32_t>(info.context->video_index.count, INT32_MAX));
    const int32_t references = info.context->growing.active ? INT32_MAX : count;
    video_index_entry entry;
    for (auto number = static_cast<int32_t>(std::min<uint32_t>(first, INT32_MAX)); number < count; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return kFailed;
        const bool typed = entry.picture_type >= PICTURE_I && entry.picture_type <= PICTURE_B;
        const bool fits = (typed || entry.picture_type == kUnsetPictureType) &&
                          entry.reference_entry >= kNoReference && entry.reference_entry < references &&
                          (!typed || plausible_position(info, entry.packet_position));
        if (!fits) return host_of(info).fail("The video index file does not fit the media file");
    }
    return kOk;
}

Status check_audio_entries(mpegInInfo& info) {
    const auto count = static_cast<int32_t>(info.context->audio_index.count);
    audio_index_entry entry;
    for (int32_t number = 0; number < count; ++number) {
        if (info.context->functions.get_audio_index_entry(info, number, entry) != kOk) return kFailed;
        if (!plausible_position(info, entry.packet_position)) {
            return host_of(info).fail("The audio index file does not fit the media file");
        }
    }
    return kOk;
}

// The selection that a header names

struct AudioTable {
    StreamKind kind;
    bool by_sub_stream;  ///< A program stream's entry must also have the header's sub-stream id, or none.
};

std::optional<AudioTable> audio_table_of(uint32_t audio_type, const container_kind_flags& kind) {
    // The PCM of an MXF file shares DVD LPCM's type, and lies in the table of uncompressed audio.
    if (audio_type == AUDIO_LPCM && kind.is_mxf) return AudioTable{StreamKind::pcm, false};
    switch (audio_type) {
        case AUDIO_MPEG_LAYER1:
        case AUDIO_MPEG_LAYER2:
        case AUDIO_MPEG_LAYER3:
        case AUDIO_AAC_MPEG2:
        case AUDIO_AAC_MPEG4: return AudioTable{StreamKind::mpeg_audio, false};
        case AUDIO_LPCM: return AudioTable{StreamKind::lpcm, true};
        case AUDIO_AC3: return AudioTable{StreamKind::ac3, true};
        case AUDIO_AES3_302M:
        case AUDIO_AES3_331M:
        case AUDIO_AES3_382M:
        case AUDIO_HDMV_LPCM: return AudioTable{StreamKind::pcm, false};
        default: return std::nullopt;
    }
}

/// The 1-based number of the last entry of the table that the values name; 0 for none.
int32_t matching_entry(const mpegInInfo& info, StreamKind kind, uint32_t stream_id, uint32_t pid,
                       std::optional<uint32_t> sub_stream_id) {
    const std::vector<stream_table_entry>& table = stream_table(info, kind);
    const bool transport = info.stream_kind >= MPEGIN_KIND_TRANSPORT;
    int32_t found = 0;
    for (size_t n = 0; n < table.size(); ++n) {
        const StreamAddress& address = table[n].address;
        const bool match =
            transport ? address.pid == pid
                      : address.stream_id == stream_id && (!sub_stream_id || address.sub_stream_id == 0 ||
                                                           address.sub_stream_id == *sub_stream_id);
        if (match) found = static_cast<int32_t>(n + 1);
    }
    return found;
}

/// Points the reader at the entry, unless it reads it already.
Status read_entry(mpegInInfo& info, stream_reader& reader, const stream_table_entry& entry) {
    reader.close_stream_reader();
    return reader.open_stream_reader(info, entry.address);
}

Status select_indexed_audio(mpegInInfo& info, const audio_index_header& header) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (std::memcmp(header.tag, kAudioIndexTag, sizeof header.tag) != 0 ||
        header.header_size != sizeof header)
        return host.fail("Invalid audio index header information");
    const std::optional<AudioTable> table = audio_table_of(header.audio_type, context.source.kind);
    if (!table) return kFailed;
    const int32_t number =
        matching_entry(info, table->kind, header.stream_id, header.pid,
                       table->by_sub_stream ? std::optional(header.sub_stream_id) : std::nullopt);
    if (number == 0) return host.fail("The audio index file names no audio stream of the file");
    for (StreamKind kind : kAudioKinds) stream_selection(info, kind) = 0;
    stream_selection(info, table->kind) = number;
    context.readers.tracks.clear();
    const stream_table_entry& entry = *selected_audio_entry(info);
    if (read_entry(info, context.readers.audio, entry) != kOk) return kFailed;
    // The further channel pairs of a PCM entry are tracks of their own, as an open without index files reads
    // them; the index places the packets of the first only.
    for (const FurtherTrack& track : entry.further_tracks) {
        if (context.readers.tracks.emplace_back().open_stream_reader(info, track.address) != kOk)
            return kFailed;
    }
    if (!make_audio_state(info) || init_audio_stream(info) != kOk) return kFailed;
    // Within one table the types differ by the first header: a layer, or AAC in ADTS or LATM.
    if (info.audio_type != header.audio_type)
        return host.fail("The audio index file was made for another kind of audio stream");
    // As an open without index files does, one in pass-through goes on without audio that has no coded
    // frames to hand out.
    if (refuse_unframed_pass_through(info)) {
        close_audio_readers(info);
        return kOk;
    }
    // The private stream's header bytes, as the index was made with them.
    if (header.private_header_size > 0) {
        info.pcm_header_code = std::min<uint32_t>(header.private_header_size, sizeof header.private_header);
        std::memcpy(info.pcm_header_bytes, header.private_header, sizeof info.pcm_header_bytes);
    }
    AudioDescription& stream = audio_of(info).stream;
    if (info.sample_rate > 0) {
        stream.ticks_per_sample = double(kTicksPerSecond) / info.sample_rate;
        stream.ticks_per_audio_frame = stream.ticks_per_sample * info.samples_per_frame;
    }
    info.audio_present = 1;
    return kOk;
}

Status select_indexed_video(mpegInInfo& info, const video_index_header& header, bool with_audio) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    if (std::memcmp(header.tag, kVideoIndexTag, sizeof header.tag) != 0 ||
        header.header_size != sizeof header)
        return host.fail("Invalid video index header information");
    if (with_audio && header.stream_kind != info.stream_kind)
        return host.fail("Program stream mismatch between audio and video index files");
    const int32_t number =
        matching_entry(info, StreamKind::video, header.stream_id, header.pid, std::nullopt);
    if (number == 0) return host.fail("The video index file names no video stream of the file");
    info.video_stream = number;
    if (read_entry(info, context.readers.video, *selected_entry(info, StreamKind::video)) != kOk)
        return kFailed;
    if (!make_video_state(info) || init_video(info) != kOk) return kFailed;
    video_of(info).timeline.first_picture_extra_field = cadence_has_extra_first_field(header.cadence);
    info.video_present = 1;
    return kOk;
}

// The streams from their records

}  // namespace

Status measure_indexed_video(mpegInInfo& info, uint32_t first_unchecked) {
    VideoIndexStore& store = info.context->video_index;
    if (check_video_entries(info, first_unchecked) != kOk) return kFailed;
    const uint32_t records = store.count;
    if (remove_video_index_gaps(info, first_unchecked) != kOk) return kFailed;
    // The frames are counted without the records that the gaps took.
    info.frame_count -= std::min(info.frame_count, records - store.count);
    const int32_t leading = video_of(info).timeline.leading_unset_entries;
    video_index_entry entry;
    if (get_video_entry(info, leading, entry) != kOk) return kFailed;
    info.video_start_time = entry.timestamp;
    if (get_video_entry(info, leading + static_cast<int32_t>(info.frame_count) - 1, entry) != kOk &&
        get_video_entry(info, static_cast<int32_t>(store.count) - 1, entry) != kOk) {
        return kFailed;
    }
    info.video_end_time = entry.timestamp;
    video_of(info).timeline.video_end_byte = end_of_data(info);
    return kOk;
}

Status check_indexed_audio(mpegInInfo& info) { return check_audio_entries(info); }

Status measure_loaded_audio(mpegInInfo& info, uint32_t count) {
    // The sample seeks estimate a frame's byte within the data that the container found.
    AudioDescription& stream = audio_of(info).stream;
    stream.audio_start_byte = info.context->source.first_data_byte;
    stream.audio_end_byte = info.context->source.last_data_byte;
    return measure_indexed_audio(info, count);
}

namespace {

/// Whether an unset record follows a typed one: the gap pass then moves the records behind it down.
std::optional<bool> has_inner_gaps(mpegInInfo& info) {
    const auto count = static_cast<int32_t>(info.context->video_index.count);
    video_index_entry entry;
    bool typed = false;
    for (int32_t number = 0; number < count; ++number) {
        if (get_video_entry(info, number, entry) != kOk) return std::nullopt;
        const bool unset = entry.picture_type == kUnsetPictureType;
        if (typed && unset) return true;
        typed = typed || !unset;
    }
    return false;
}

Status load_video_index(mpegInInfo& info, bool into_memory) {
    VideoIndexStore& store = info.context->video_index;
    if (get_video_index_count(info) != kOk) return kFailed;
    if (!into_memory) {
        // The index file is only read: an index whose gaps must be closed is read into memory, where the
        // records can move.
        const std::optional<bool> gaps = has_inner_gaps(info);
        if (!gaps) return kFailed;
        if (*gaps) {
            into_memory = true;
            stream_function_table& functions = info.context->functions;
            functions.get_video_index_entry = read_video_index_entry_mem;
            functions.put_video_index_entry = write_video_index_entry_mem;
        }
    }
    if (into_memory && load_into_memory<video_index_header>(info, store, kVideoLoadFailures) != kOk) {
        return kFailed;
    }
    if (measure_indexed_video(info) != kOk) return kFailed;
    info.current_frame = -1;
    return kOk;
}

Status load_audio_index(mpegInInfo& info, bool into_memory) {
    mpegInContext& context = *info.context;
    AudioIndexStore& store = context.audio_index;
    if (get_audio_index_count(info) != kOk) return kFailed;
    if (into_memory && load_into_memory<audio_index_header>(info, store, kAudioLoadFailures) != kOk) {
        return kFailed;
    }
    if (check_audio_entries(info) != kOk) return kFailed;
    info.current_sample = -1;
    return measure_loaded_audio(info, store.count);
}

Status fail_load(mpegInInfo& info) {
    close_mpeg_file(info);
    return kFailed;
}

}  // namespace

Status check_index_headers(mpegInInfo& info, const audio_index_header* audio,
                           const video_index_header* video) {
    info.video_present = 0;
    info.audio_present = 0;
    info.video_start_time = kNoTime;
    info.video_end_time = kNoTime;
    info.audio_start_time = kNoTime;
    info.audio_end_time = kNoTime;
    if (audio && select_indexed_audio(info, *audio) != kOk) return kFailed;
    if (video && select_indexed_video(info, *video, audio != nullptr) != kOk) return kFailed;
    return kOk;
}

Status load_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index,
                        bool into_memory) {
    mpegInContext& context = *info.context;
    if (check_open_options(info, OpenMode::named_file, nullptr) != kOk) return fail_load(info);
    context.options.index_mode = true;
    if (!into_memory) install_file_index(info);
    if (open_container(info) != kOk) return fail_load(info);
    context.video_index.file_name = video_index;
    context.audio_index.file_name = audio_index;

    std::optional<audio_index_header> audio;
    std::optional<video_index_header> video;
    if (info.audio_present) audio = open_index_file<audio_index_header>(context.audio_index);
    if (info.video_present) video = open_index_file<video_index_header>(context.video_index);
    if (!audio && !video) {
        context.host.fail("Invalid index files");
        return fail_load(info);
    }
    info.frame_count = 0;
    set_total_samples(info, 0);
    if (check_index_headers(info, audio ? &*audio : nullptr, video ? &*video : nullptr) != kOk)
        return fail_load(info);
    if (!video) context.readers.video.close_stream_reader();
    if (!audio) close_audio_readers(info);

    if (info.video_present) {
        if (load_video_index(info, into_memory) != kOk) return fail_load(info);
        if (info.frame_count == 0 || alloc_picture_buffers(info) != kOk) {
            info.video_present = 0;
            info.frame_count = 0;
        } else if (info.subpic_present && init_subpic_stream(info) != kOk) {
            info.subpic_present = 0;
        }
    }
    if (info.audio_present && load_audio_index(info, into_memory) != kOk) return fail_load(info);
    if (!info.video_present && !info.audio_present) {
        context.host.fail("Unable to find any audio or video data in input file");
        return fail_load(info);
    }
    classify_mpeg_stream(info);
    start_video_decoder(info);
    finish_audio_open(info);
    if (!info.video_present && !info.audio_present) {
        context.host.fail("Unable to find any audio or video data in input file %s",
                          context.file_name.narrow().c_str());
        return fail_load(info);
    }
    return kOk;
}

Status open_with_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index) {
    return load_index_files(info, video_index, audio_index, true);
}

Status reopen_index_files(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (context.video_index.reopen_at_wake && info.video_present && !context.video_index.file_name.empty())
        context.video_index.file = File::open(context.video_index.file_name);
    if (context.audio_index.reopen_at_wake && info.audio_present && !context.audio_index.file_name.empty())
        context.audio_index.file = File::open(context.audio_index.file_name);
    return kOk;
}

}  // namespace trovix
