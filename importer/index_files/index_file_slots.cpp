// The index slots over the index files, and the counts that the files' lengths give.
#include <cstring>
#include <span>

#include "audio/index/audio_index_scan.h"
#include "importer/index_files/index_files.h"
#include "video/video_state.h"

namespace trovix {
namespace {

template <class Header, class Entry, class Store>
Status read_record(const mpegInInfo& info, Store& store, int32_t number, Entry& entry,
                   const char* seek_failure, const char* read_failure) {
    const Host& host = host_of(info);
    if (number < 0 || !store.file) return host.fail(read_failure, unsigned(number));
    if (!store.file.seek(index_record_offset<Header, Entry>(static_cast<uint32_t>(number))))
        return host.fail(seek_failure, unsigned(number));
    auto bytes = std::as_writable_bytes(std::span(&entry, 1));
    const std::span<uint8_t> buffer(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    if (store.file.read(buffer) != int64_t{sizeof(Entry)}) return host.fail(read_failure, unsigned(number));
    return kOk;
}

template <class Header, class Entry, class Store>
Status write_record(const mpegInInfo& info, Store& store, int32_t number, const Entry& entry,
                    const char* seek_failure, const char* write_failure) {
    const Host& host = host_of(info);
    if (number < 0 || !store.file) return host.fail(write_failure, unsigned(number));
    if (!store.file.seek(index_record_offset<Header, Entry>(static_cast<uint32_t>(number))))
        return host.fail(seek_failure, unsigned(number));
    auto bytes = std::as_bytes(std::span(&entry, 1));
    if (!store.file.write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
        return host.fail(write_failure, unsigned(number));
    return kOk;
}

template <class Header, class Entry, class Store>
std::optional<uint32_t> records_in_file(const Store& store) {
    return store.file ? index_record_count<Header, Entry>(store.file.size()) : std::nullopt;
}

}  // namespace

Status read_video_index_entry(mpegInInfo& info, int32_t number, video_index_entry& entry) {
    return read_record<video_index_header>(info, info.context->video_index, number, entry,
                                           "Unable to seek to frame index %u",
                                           "Unable to read frame index %u");
}

Status write_video_index_entry(mpegInInfo& info, int32_t number, const video_index_entry& entry) {
    return write_record<video_index_header>(info, info.context->video_index, number, entry,
                                            "Unable to seek to frame index %u",
                                            "Unable to write frame index %u");
}

Status read_audio_index_entry(mpegInInfo& info, int32_t number, audio_index_entry& entry) {
    return read_record<audio_index_header>(info, info.context->audio_index, number, entry,
                                           "Unable to seek to audio frame index %u",
                                           "Unable to read audio frame index %u");
}

Status write_audio_index_entry(mpegInInfo& info, int32_t number, const audio_index_entry& entry) {
    return write_record<audio_index_header>(info, info.context->audio_index, number, entry,
                                            "Unable to seek to audio frame index %u",
                                            "Unable to write audio frame index %u");
}

void install_file_index(mpegInInfo& info) {
    stream_function_table& functions = info.context->functions;
    functions.get_video_index_entry = read_video_index_entry;
    functions.put_video_index_entry = write_video_index_entry;
    functions.get_audio_index_entry = read_audio_index_entry;
    functions.put_audio_index_entry = write_audio_index_entry;
}

Status get_video_index_count(mpegInInfo& info) {
    VideoIndexStore& store = info.context->video_index;
    const std::optional<uint32_t> count = records_in_file<video_index_header, video_index_entry>(store);
    if (!count) return host_of(info).fail("Unable to get the file size from video index file");
    store.count = *count;
    info.frame_count = *count;
    return kOk;
}

Status get_audio_index_count(mpegInInfo& info) {
    AudioIndexStore& store = info.context->audio_index;
    const std::optional<uint32_t> count = records_in_file<audio_index_header, audio_index_entry>(store);
    if (!count) return host_of(info).fail("Unable to get the file size from audio index file");
    // The count is the file's; what is trimmed from the samples never takes a record away.
    store.count = *count;
    set_total_samples(info, samples_in_audio_frames(info, *count));
    return kOk;
}

uint32_t cadence_of(const mpegInInfo& info) {
    if (info.frame_rate == info.delivered_frame_rate) return kCadenceNone;
    const bool frames_doubled = shows_half_rate(info.pulldown_pattern);
    const uint32_t code = info.video_frame_rate_code;
    if (info.context->video && video_of(info).timeline.first_picture_extra_field) {
        if (frames_doubled && code == 6) return kCadenceFrameDoubledExtra25;
        if (frames_doubled && code == 7) return kCadenceFrameDoubledExtra;
        return kCadencePulldownExtraFirst;
    }
    return frames_doubled && code == 7 ? kCadenceFrameDoubled : kCadencePulldown;
}

}  // namespace trovix
