/*
 * Lets a media file be used while its index is still being written, from index files that are
 * reread or from streams whose handlers store records as they arrive. open_growing notes the
 * sources and attaches the handlers. init_growing is then called, repeatedly while data is
 * missing, and moves audio and video through their stages: header present, container opened,
 * header checked, ready. After that the read_next functions take in what was added, raise the
 * counts and pass the new file length to the demuxer. The stages and record counts are shared
 * through context.growing.
 */
#include "importer/growing/growing_index.h"

#include <trovix/mpegin.h>

#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "audio/index/audio_index_scan.h"
#include "importer/open/open_file.h"
#include "instance/containers/mpeg/stream_class.h"
#include "platform/os/os.h"
#include "video/index/video_index.h"
#include "video/output/picture_buffers.h"
#include "video/video_state.h"

namespace trovix {
namespace {

constexpr uint32_t kAudioHeaderNotice = MPEGIN_INDEX_AUDIO_HEADER;
constexpr uint32_t kAudioRecordsNotice = MPEGIN_INDEX_AUDIO_RECORDS;
constexpr uint32_t kVideoHeaderNotice = MPEGIN_INDEX_VIDEO_HEADER;
constexpr uint32_t kVideoRecordsNotice = MPEGIN_INDEX_VIDEO_RECORDS;

template <size_t Size>
bool take_bytes(bufstream& stream, std::array<uint8_t, Size>& bytes) {
    if (!stream.request(&stream, Size)) return false;
    return stream.copy(&stream, bytes.data(), Size) == Size;
}

template <class Entry>
bool take_record(bufstream& stream, Entry& entry) {
    // Copies the bytes straight over the entry, so Entry must have the same layout as a record in
    // the stream. The answer false, when less than a whole record can be had, is what ends the
    // loops of the handlers.
    if (!stream.request(&stream, sizeof entry)) return false;
    return stream.copy(&stream, reinterpret_cast<uint8_t*>(&entry), sizeof entry) == sizeof entry;
}

/// Samples per frame are known only once the header has been checked; until then the records are counted.
void count_audio_records(mpegInInfo& info) {
    const GrowingIndex& growing = info.context->growing;
    info.context->audio_index.count = growing.audio_records;
    // Records that came before the header check are not lost: 500 of them only raise the index
    // count at first, and become samples when check_growing_headers calls this again with the
    // stage at header_checked.
    if (growing.audio_stage >= GrowingStage::header_checked) {
        set_total_samples(info, samples_in_audio_frames(info, growing.audio_records));
    }
}

uint32_t ts_audio_stream_notify(bufstream* self, uint32_t, uint32_t code, void*, uint32_t) {
    auto* info = static_cast<mpegInInfo*>(self->user);
    if (!info || !info->context) return 0;
    GrowingIndex& growing = info->context->growing;
    // A second header notice is ignored while a header is held. advance_audio_header clears the
    // mark on a bad header, which lets a new one in.
    if (code == kAudioHeaderNotice && !growing.audio_header_present) {
        growing.audio_header_present = take_bytes(*self, growing.audio_header);
    } else if (code == kAudioRecordsNotice) {
        audio_index_entry entry;
        // Takes as many whole records as the stream has, since one notice may stand for several.
        // The number of records taken so far is the index of the next entry, so it grows only
        // after the entry has been stored.
        while (take_record(*self, entry)) {
            if (info->context->functions.put_audio_index_entry(
                    *info, static_cast<int32_t>(growing.audio_records), entry) != kOk) {
                break;
            }
            ++growing.audio_records;
        }
        count_audio_records(*info);
    }
    return 0;
}

uint32_t ts_video_stream_notify(bufstream* self, uint32_t, uint32_t code, void*, uint32_t) {
    auto* info = static_cast<mpegInInfo*>(self->user);
    if (!info || !info->context) return 0;
    GrowingIndex& growing = info->context->growing;
    if (code == kVideoHeaderNotice && !growing.video_header_present) {
        growing.video_header_present = take_bytes(*self, growing.video_header);
    } else if (code == kVideoRecordsNotice) {
        video_index_entry entry;
        while (take_record(*self, entry)) {
            if (put_video_entry(*info, static_cast<int32_t>(growing.video_records), entry) != kOk) break;
            ++growing.video_records;
            // The counts are raised after each stored record, so they do not cover an entry that
            // is not there yet. Unlike audio, no header is needed to turn records into frames: one
            // record is one frame.
            info->frame_count = growing.video_records;
            info->context->video_index.count = growing.video_records;
        }
    }
    return 0;
}

AttachedStream attach(bufstream* stream, mpegInInfo& info, bufstream_auxinfo_fn handler) {
    // The old handler and user pointer are saved before they are overwritten, and open_growing
    // keeps them in context.growing. From here on the stream holds the address of `info`, so the
    // record must stay where it is while the stream is attached.
    AttachedStream attached{.stream = stream, .auxinfo = stream->auxinfo, .user = stream->user};
    stream->user = &info;
    stream->auxinfo = handler;
    return attached;
}

/// Reads a header from the start of its file, so that a short read earlier does no harm.
template <class Store, size_t Size>
bool read_header_from_file(Store& store, std::array<uint8_t, Size>& header) {
    if (!store.file) store.file = File::open(store.file_name);
    if (!store.file || !store.file.seek(0)) return false;
    return store.file.read(header) == int64_t{Size};
}

/// The length of the media file as it is now: the host's, or the file system's.
int64_t current_length(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    // For these instances the file system is not asked: the host's length counts if it is above
    // zero, else the last known length stays. With host_file_length 0 and file_length 5000 the
    // answer is 5000, so growth is seen here only when the host raises its own length.
    if (info.user_io || context.options.splitter_instance() || info.host_file_length > 0) {
        return info.host_file_length > 0 ? info.host_file_length : info.file_length;
    }
    const std::optional<FileStatus> status = file_status(context.file_name);
    return status ? status->size : info.file_length;
}

/// The demuxer learns the length that the file has reached.
Status follow_file_length(mpegInInfo& info, stream_reader& reader) {
    mpegInContext& context = *info.context;
    if (!context.demuxer || !reader.is_open()) return kOk;
    const std::optional<int64_t> length =
        context.demuxer->update_file_size(reader.link, current_length(info));
    if (!length) return context.host.fail("Unable to update the file size of the demuxer");
    info.file_length = *length;
    // The two limits of the source only rise, so a shorter answer does not cut off data that was
    // already within reach.
    context.source.last_data_byte = std::max(context.source.last_data_byte, *length);
    context.source.file_data_length = std::max(context.source.file_data_length, *length);
    return kOk;
}

/// Copies the records from `first` up to the file's count into the in-memory index.
template <class Header, class Entry, class Store>
Status copy_new_records(mpegInInfo& info, Store& store, uint32_t first, uint32_t count, const char* failure,
                        Status (*put)(mpegInInfo&, int32_t, const Entry&)) {
    // Starts at the first record that is not yet in memory: with 120 known and 150 in the file,
    // the numbers 120 to 149 are read in one run after a single seek. `first` must equal the
    // number of records stored so far, or entries would be left out or copied twice.
    if (!store.file.seek(index_record_offset<Header, Entry>(first))) return host_of(info).fail(failure);
    for (uint32_t number = first; number < count; ++number) {
        Entry entry;
        const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(&entry), sizeof entry);
        // A short read fails the whole copy, and the caller then leaves its record count as it
        // was, so the next call starts again from the same record and writes over the ones already
        // copied.
        if (store.file.read(bytes) != int64_t{sizeof entry}) return host_of(info).fail(failure);
        if (put(info, static_cast<int32_t>(number), entry) != kOk) return kFailed;
    }
    return kOk;
}

Status put_video_record(mpegInInfo& info, int32_t number, const video_index_entry& entry) {
    return write_video_index_entry_mem(info, number, entry);
}

Status put_audio_record(mpegInInfo& info, int32_t number, const audio_index_entry& entry) {
    return put_audio_index_entry_mem(info, number, entry);
}

int32_t advance_audio_header(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    if (!info.audio_present || growing.audio_stage >= GrowingStage::header_present) return kInitReady;
    if (growing.growing_files) {
        // A missing file or a header that is not fully written gives not ready, not a failure. The
        // stage stays as it was, and the next init call reads the whole header again.
        if (!read_header_from_file(context.audio_index, growing.audio_header)) return kAudioIndexNotReady;
        growing.audio_stage = GrowingStage::file_open;
    } else if (!growing.audio_header_present) {
        return kAudioIndexNotReady;
    } else if (growing.audio_header[0] != 'A') {
        // Told once; the producer may hand a header again.
        growing.audio_header_present = false;
        return context.host.fail("Invalid audio index header information");
    }
    growing.audio_header_present = true;
    growing.audio_stage = GrowingStage::header_present;
    return kInitReady;
}

int32_t advance_video_header(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    if (!info.video_present || growing.video_stage >= GrowingStage::header_present) return kInitReady;
    if (growing.growing_files) {
        if (!read_header_from_file(context.video_index, growing.video_header)) return kVideoIndexNotReady;
        growing.video_stage = GrowingStage::file_open;
    } else if (!growing.video_header_present) {
        return kVideoIndexNotReady;
    } else if (growing.video_header[0] != 'V') {
        // Told once; the producer may hand a header again.
        growing.video_header_present = false;
        return context.host.fail("Invalid video index header information");
    }
    growing.video_header_present = true;
    growing.video_stage = GrowingStage::header_present;
    return kInitReady;
}

template <class Header, size_t Size>
Header header_of(const std::array<uint8_t, Size>& bytes) {
    // Both sizes must agree at compile time, since memcpy fills the struct from the raw bytes of
    // the index. Copying also avoids reading a byte array through a pointer of another type.
    static_assert(sizeof(Header) == Size);
    Header header;
    std::memcpy(&header, bytes.data(), Size);
    return header;
}

/// Opens the container and checks the headers against it, once both are there.
int32_t check_growing_headers(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    const bool video = info.video_present != 0;
    const bool audio = info.audio_present != 0;
    const bool opened = (!video || growing.video_stage >= GrowingStage::container_opened) &&
                        (!audio || growing.audio_stage >= GrowingStage::container_opened);
    if (!opened) {
        // The two flags are put back after open_container, whatever it leaves in them, so the
        // stages and the header check follow the indexes that the caller gave.
        const bool wanted_video = video;
        const bool wanted_audio = audio;
        // What an earlier try left open goes first, so that the file is opened as it is now.
        context.readers.video.close_stream_reader();
        close_audio_readers(info);
        if (open_container(info) != kOk) return kContainerNotOpened;
        info.video_present = wanted_video;
        info.audio_present = wanted_audio;
        if (video) growing.video_stage = GrowingStage::container_opened;
        if (audio) growing.audio_stage = GrowingStage::container_opened;
    }
    const bool checked = (!video || growing.video_stage >= GrowingStage::header_checked) &&
                         (!audio || growing.audio_stage >= GrowingStage::header_checked);
    if (checked) return kInitReady;
    const audio_index_header audio_header = header_of<audio_index_header>(growing.audio_header);
    const video_index_header video_header = header_of<video_index_header>(growing.video_header);
    if (check_index_headers(info, audio ? &audio_header : nullptr, video ? &video_header : nullptr) != kOk)
        return kInitFailed;
    if (video) growing.video_stage = GrowingStage::header_checked;
    if (audio) growing.audio_stage = GrowingStage::header_checked;
    if (!video) context.readers.video.close_stream_reader();
    if (!audio) close_audio_readers(info);
    count_audio_records(info);
    return kInitReady;
}

int32_t finish_video(mpegInInfo& info, bool splitter) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    if (!info.video_present || growing.video_stage >= GrowingStage::ready) return kInitReady;
    if (read_next_video_index_ts(info) != kOk) return kInitFailed;
    // More than a second of pictures, so that the first groups are whole.
    if (double(info.frame_count) <= info.frame_rate) return kVideoIndexNotReady;
    if (measure_indexed_video(info) != kOk || alloc_picture_buffers(info) != kOk) return kInitFailed;
    growing.video_entries_measured = context.video_index.count;
    info.current_frame = -1;
    if (!splitter) start_video_decoder(info);
    growing.video_stage = GrowingStage::ready;
    return kInitReady;
}

int32_t finish_audio(mpegInInfo& info, bool splitter) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    if (!info.audio_present || growing.audio_stage >= GrowingStage::ready) return kInitReady;
    if (read_next_audio_index_ts(info) != kOk) return kInitFailed;
    // For a splitter the audio becomes ready without records or measuring; the importer waits for
    // at least one record, as the checks below work on loaded entries.
    if (!splitter) {
        if (growing.audio_records == 0) return kAudioIndexNotReady;
        if (check_indexed_audio(info) != kOk || measure_loaded_audio(info, growing.audio_records) != kOk)
            return kInitFailed;
        info.current_sample = -1;
        finish_audio_open(info);
    }
    growing.audio_stage = GrowingStage::ready;
    return kInitReady;
}

bool is_ready(GrowingStage stage) { return stage == GrowingStage::ready; }

}  // namespace

Status open_growing(mpegInInfo& info, const GrowingOpen& open) {
    mpegInContext& context = *info.context;
    if (check_open_options(info, open.mode, open.io_handle) != kOk) return kFailed;
    context.options.index_mode = true;
    GrowingIndex& growing = context.growing;
    // Replaces the whole state, which puts the stages and record counts back to their start. It
    // has to come before attach, because the saved stream handlers are kept in the same struct and
    // would be lost.
    growing = GrowingIndex{.active = true, .growing_files = open.by_files, .in_memory = open.into_memory};
    if (open.by_files && !open.into_memory) install_file_index(info);
    info.frame_count = 0;
    set_total_samples(info, 0);
    info.current_frame = -1;
    info.current_sample = -1;
    if (open.by_files) {
        context.audio_index.file_name = open.audio_index;
        context.video_index.file_name = open.video_index;
        info.audio_present = !open.audio_index.empty();
        info.video_present = !open.video_index.empty();
    } else {
        info.audio_present = open.audio_stream != nullptr;
        info.video_present = open.video_stream != nullptr;
        if (open.audio_stream) growing.audio_stream = attach(open.audio_stream, info, ts_audio_stream_notify);
        if (open.video_stream) growing.video_stream = attach(open.video_stream, info, ts_video_stream_notify);
    }
    return kOk;
}

int32_t init_growing(mpegInInfo& info, bool splitter) {
    mpegInContext& context = *info.context;
    if (!context.growing.active) return context.host.fail("The file was not opened for a growing index");
    if (const int32_t audio = advance_audio_header(info); audio != kInitReady) return audio;
    if (const int32_t video = advance_video_header(info); video != kInitReady) return video;
    if (!info.video_present && !info.audio_present) {
        return context.host.fail("Unable to find any audio or video data in input file");
    }
    if (const int32_t checked = check_growing_headers(info); checked != kInitReady) return checked;
    // Video that is not ready yet is not answered until finish_audio has run, so that audio can
    // become ready in the same call. If both still lack records, the video's answer is given.
    const int32_t video = finish_video(info, splitter);
    if (video == kInitFailed) return video;
    const int32_t audio = finish_audio(info, splitter);
    if (audio == kInitFailed) return audio;
    if (info.video_present && !is_ready(context.growing.video_stage)) return kVideoIndexNotReady;
    if (!info.video_present && !info.audio_present) {
        return context.host.fail("Unable to find any audio or video data in input file");
    }
    if (info.audio_present && !is_ready(context.growing.audio_stage)) return kAudioIndexNotReady;
    if (!splitter) classify_mpeg_stream(info);
    return kInitReady;
}

Status read_next_video_index_ts(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    VideoIndexStore& store = context.video_index;
    if (growing.growing_files) {
        const std::optional<uint32_t> count =
            store.file ? index_record_count<video_index_header, video_index_entry>(store.file.size())
                       : std::nullopt;
        if (!count) return context.host.fail("Unable to get the file size from video index file");
        // Records are copied before the count is raised, so a failed copy leaves the count at what
        // is really stored. An index kept in its file needs no copy and only its count grows. The
        // count does not fall when the file is found shorter than before.
        if (growing.in_memory && *count > growing.video_records &&
            copy_new_records<video_index_header, video_index_entry>(
                info, store, growing.video_records, *count, "Unable to read from video index file",
                put_video_record) != kOk) {
            return kFailed;
        }
        growing.video_records = std::max(growing.video_records, *count);
    }
    store.count = growing.video_records;
    info.frame_count = growing.video_records;
    if (follow_file_length(info, context.readers.video) != kOk) return kFailed;
    // Until the stage is ready, finish_video does the measuring itself. Later calls hand over the
    // point reached last time: with 300 entries measured and 340 known, the measuring goes on from
    // entry 300.
    if (growing.video_stage != GrowingStage::ready) return kOk;
    if (measure_indexed_video(info, growing.video_entries_measured) != kOk) return kFailed;
    growing.video_entries_measured = store.count;
    return kOk;
}

Status read_next_audio_index_ts(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    GrowingIndex& growing = context.growing;
    AudioIndexStore& store = context.audio_index;
    if (growing.growing_files) {
        const std::optional<uint32_t> count =
            store.file ? index_record_count<audio_index_header, audio_index_entry>(store.file.size())
                       : std::nullopt;
        if (!count) return context.host.fail("Unable to get the file size from audio index file");
        if (growing.in_memory && *count > growing.audio_records &&
            copy_new_records<audio_index_header, audio_index_entry>(
                info, store, growing.audio_records, *count, "Unable to read from audio index file",
                put_audio_record) != kOk) {
            return kFailed;
        }
        growing.audio_records = std::max(growing.audio_records, *count);
    }
    count_audio_records(info);
    if (follow_file_length(info, context.readers.audio) != kOk) return kFailed;
    // The test for zero matters for a splitter, whose audio can be ready before a record has
    // arrived. Unlike video, no starting point is kept: the full record count is handed over each
    // time.
    if (growing.audio_stage == GrowingStage::ready && growing.audio_records > 0) {
        return measure_loaded_audio(info, growing.audio_records);
    }
    return kOk;
}

Status check_growing_video(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    if (!info.video_present || !is_ready(context.growing.video_stage))
        return context.host.fail("Video index data not yet initialized");
    if (context.sleep_mode) return context.host.fail("Sleep mode is active");
    return kOk;
}

Status check_growing_audio(const mpegInInfo& info) {
    const mpegInContext& context = *info.context;
    if (!info.audio_present || !is_ready(context.growing.audio_stage))
        return context.host.fail("Audio index data not yet initialized");
    if (context.sleep_mode) return context.host.fail("Sleep mode is active");
    return kOk;
}

bool past_known_frames(const mpegInInfo& info, int64_t frame) {
    // Rereading starts before the known frames run out. With 10 frames the limit is 7.5, cut to 7,
    // so frame 7 is not past it and frame 8 is. With no frames at all, frame 0 is not past it and
    // frame 1 is.
    return frame > static_cast<int32_t>(info.frame_count * 0.75);
}

bool past_known_samples(const mpegInInfo& info, int64_t sample) {
    return sample > static_cast<int64_t>(static_cast<double>(info.total_samples) * 0.75);
}

}  // namespace trovix
