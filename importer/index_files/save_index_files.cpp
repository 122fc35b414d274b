// Saving the indexes that an index-mode open built. Each file is written beside its final name and takes
// that name only once it is whole, so a failed or stopped save leaves an earlier index file as it was.
#include <algorithm>
#include <cstring>

#include "importer/index_files/index_files.h"
#include "importer/open/open_file.h"
#include "platform/os/os.h"
#include "video/video_state.h"

namespace trovix {
namespace {

// Turns the in-memory audio and video indexes into files: save_index_files takes the audio index
// first, then the video index, and skips one whose name is empty. For each it builds a header from
// the instance's stream state and passes it with the block store to the shared save_index_file
// template. That template sends header and entries as raw memory images through an
// IndexFileWriter, and after each block asks SaveProgress whether the host wants to go on. An
// early return leaves the tidying to the writer's destructor. A failed video save does not undo an
// audio file that is already committed.
template <class Record>
std::span<const uint8_t> bytes_of(std::span<const Record> records) {
    return {reinterpret_cast<const uint8_t*>(records.data()), records.size_bytes()};
}

/// An index file on its way to its name.
class IndexFileWriter {
public:
    explicit IndexFileWriter(const Path& name) : name_(name), part_(name.with_ending(0, ".part")) {
        file_ = File::create(part_);
    }
    // A copy would close and remove the same part file a second time, under the feet of the first
    // writer.
    IndexFileWriter(const IndexFileWriter&) = delete;
    IndexFileWriter& operator=(const IndexFileWriter&) = delete;
    // Reached with the handle still open when the save returned before commit. The close precedes
    // the removal because some platforms refuse to delete an open file.
    ~IndexFileWriter() {
        if (!file_) return;
        file_.close();
        file_remove(part_);
    }

    explicit operator bool() const { return static_cast<bool>(file_); }
    bool write(std::span<const uint8_t> bytes) { return file_.write(bytes); }
    /// The written file takes the final name, in place of any file of that name.
    bool commit() {
        // The result of the close counts, since a write error may surface only there, and the part
        // file must no longer be held open when it is renamed.
        const bool closed = file_.close();
        if (closed && file_replace(part_, name_)) return true;
        // Both a failed close and a failed replacement end here, so neither leaves the part file
        // behind.
        file_remove(part_);
        return false;
    }

private:
    Path name_;
    Path part_;
    File file_;
};

/// Reports the share written; false when the host wants the save stopped.
class SaveProgress {
public:
    // The format is kept as a pointer and must outlive this object; the string literals in the two
    // text tables do.
    SaveProgress(mpegInInfo& info, uint32_t total, const char* format)
        : info_(info), total_(total), format_(format) {}
    bool update(uint32_t done) {
        // With 1024 of 3000 entries done this gives 102400 / 3000 = 34. The product is taken in 64
        // bits because 32 bits would overflow beyond some 42.9 million entries. A total of zero
        // counts as complete.
        const int percent = total_ > 0 ? static_cast<int>(int64_t{done} * 100 / total_) : 100;
        // An unchanged percentage returns without calling the host, so a stop request is noticed
        // only at the next whole percent. The starting value of -1 makes 0 percent count as a
        // change.
        if (percent == percent_) return true;
        percent_ = percent;
        host_of(info_).progress(static_cast<uint32_t>(percent), format_, percent);
        return report_status(info_, MessageText::of(format_, percent));
    }

private:
    mpegInInfo& info_;
    uint32_t total_;
    const char* format_;
    int percent_ = -1;
};

// The tables below fill this by position, so the order of fields matters. cannot_write_records and
// progress are formats that take one int; the other texts take no argument.
struct SaveTexts {
    const char* no_index;
    const char* cannot_open;
    const char* cannot_replace;
    const char* cannot_write_header;
    const char* cannot_write_records;
    const char* progress;
};

constexpr SaveTexts kAudioTexts{"No audio indexes are present",
                                "Unable to open audio index file",
                                "Unable to put the written audio index file in place of the old",
                                "Unable to write audio info to audio index file",
                                "Unable to write audio index to audio index file, size %d",
                                "Saving audio indices, %d complete"};
constexpr SaveTexts kVideoTexts{"No video indexes are present",
                                "Unable to open video index file",
                                "Unable to put the written video index file in place of the old",
                                "Unable to write video info to video index file",
                                "Unable to write video index to video index file, size %d",
                                "Saving video indices, %d complete"};

/// Writes the header and the first `count` entries of the store, block by block; entries that the blocks
/// do not hold go out unset.
template <class Header, class Store>
Status save_index_file(mpegInInfo& info, const Path& name, const Header& header, const Store& store,
                       uint32_t count, const SaveTexts& texts, stream_reader& reader) {
    using Entry = std::remove_cvref_t<decltype(*store.blocks.find(0))>;
    const Host& host = host_of(info);
    // Tested before the writer exists, so that an empty store creates no part file.
    if (store.blocks.empty()) return host.fail(texts.no_index);
    IndexFileWriter file(name);
    if (!file) return host.fail(texts.cannot_open);
    if (!file.write(bytes_of(std::span(&header, 1)))) return host.fail(texts.cannot_write_header);
    SaveProgress progress(info, count, texts.progress);
    constexpr uint32_t kBlock = static_cast<uint32_t>(decltype(Store::blocks)::kBlockEntries);
    for (uint32_t first = 0; first < count; first += kBlock) {
        // With blocks of 1000 entries and a count of 2500, the last pass starts at 2000 and takes
        // 500.
        const uint32_t length = std::min(count - first, kBlock);
        const Entry* stored = store.blocks.find(first);
        std::vector<Entry> unset;
        // A block that is present and covers the whole range is written straight from the store.
        // Otherwise the range is assembled entry by entry, so the file has exactly `count` records
        // and a record's place still follows from its number.
        if (!stored || store.blocks.capacity() < size_t{first} + length) {
            unset.assign(length, Entry{});
            for (uint32_t n = 0; n < length; ++n) {
                if (const Entry* entry = store.blocks.find(first + n)) unset[n] = *entry;
            }
            // `unset` owns this memory and lives to the end of the pass, past the write below.
            stored = unset.data();
        }
        if (!file.write(bytes_of(std::span(stored, length)))) {
            // The size told is in bytes, not entries.
            return host.fail(texts.cannot_write_records, static_cast<int>(length * sizeof(Entry)));
        }
        // A stop is marked on the stream's reader and returned as kFailed without a message
        // through host.fail.
        if (!progress.update(first + length)) {
            reader.error = true;
            return kFailed;
        }
    }
    if (!file.commit()) return host.fail(texts.cannot_replace);
    return kOk;
}

}  // namespace

// Without a selected video entry, stream_id and pid keep the zeros of the initialisation.
video_index_header make_video_index_header(mpegInInfo& info) {
    video_index_header header{};
    std::memcpy(header.tag, kVideoIndexTag, sizeof header.tag);
    // Also the offset of the first record, as save_index_file puts nothing between header and
    // records.
    header.header_size = sizeof header;
    header.stream_kind = info.stream_kind;
    if (const stream_table_entry* entry = selected_entry(info, StreamKind::video)) {
        header.stream_id = entry->address.stream_id;
        header.pid = entry->address.pid;
    }
    header.cadence = cadence_of(info);
    header.config_word = info.video_config_word;
    std::memcpy(header.config_bytes, info.video_config_bytes, sizeof header.config_bytes);
    return header;
}

audio_index_header make_audio_index_header(mpegInInfo& info) {
    audio_index_header header{};
    std::memcpy(header.tag, kAudioIndexTag, sizeof header.tag);
    header.header_size = sizeof header;
    header.stream_kind = info.stream_kind;
    if (const stream_table_entry* entry = selected_audio_entry(info)) {
        header.stream_id = entry->address.stream_id;
        header.sub_stream_id = entry->address.sub_stream_id;
        header.pid = entry->address.pid;
    }
    header.audio_type = info.audio_type;
    // The length is capped to the field and then bounds the copy, so the rest of the format field
    // stays zero.
    header.format_size = std::min<uint32_t>(info.audio_header_size, sizeof header.format);
    std::memcpy(header.format, info.audio_header_bytes, header.format_size);
    // pcm_header_code serves as a length here. The copy below takes the full field whatever that
    // length is.
    header.private_header_size = std::min<uint32_t>(info.pcm_header_code, sizeof header.private_header);
    std::memcpy(header.private_header, info.pcm_header_bytes, sizeof header.private_header);
    return header;
}

Status save_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index) {
    mpegInContext& context = *info.context;
    // Both names are recorded before anything is written, so they are set even when empty or when
    // the save fails.
    context.audio_index.file_name = audio_index;
    context.video_index.file_name = video_index;
    if (!audio_index.empty()) {
        const Status saved =
            save_index_file(info, audio_index, make_audio_index_header(info), context.audio_index,
                            context.audio_index.count, kAudioTexts, context.readers.audio);
        if (saved != kOk) return saved;
    }
    if (!video_index.empty()) {
        // The number of records comes from info.frame_count here, whereas the audio save uses the
        // count in its own store.
        const Status saved =
            save_index_file(info, video_index, make_video_index_header(info), context.video_index,
                            info.frame_count, kVideoTexts, context.readers.video);
        if (saved != kOk) return saved;
    }
    return kOk;
}

}  // namespace trovix
