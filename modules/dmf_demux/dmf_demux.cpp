// The entry points of dmf_demux; trovix/module/dmf_demux.h says what they do. A file is one title.
#include <trovix/module/dmf_demux.h>

#include <algorithm>
#include <array>

#include "modules/common/module_version.h"
#include "modules/demux_core/entries.h"

using namespace trovix;
using namespace trovix::demux;

namespace {

// The number reads the file's first four bytes in order, 1A 45 DF A3, so it is compared with a
// big-endian value.
constexpr uint32_t kEbmlHeaderId = 0x1A45DFA3;

// Supplies the two steps that are particular to this module, telling the format from the first
// bytes and rewriting the aspect fields. The entry points below reach it through the shared
// helpers as a plain DemuxInstance.
class DmfInstance final : public DemuxInstance {
public:
    explicit DmfInstance(const callback_record& callbacks)
        : DemuxInstance(&callbacks, FileSystemAccess{}, FileFormat::avi) {}

private:
    // Only two outcomes exist: whatever does not begin with the EBML header is taken for AVI, with
    // no test of AVI's own signature. The array starts zeroed and the header has no zero byte, so
    // a byte that the read leaves unfilled cannot complete a match.
    FileFormat identify(ByteSource& file) override {
        std::array<uint8_t, 4> start{};
        file.read_at(0, start);
        return big_endian<4>(start) == kEbmlHeaderId ? FileFormat::matroska : FileFormat::avi;
    }

    // This module's records hold the display size in place of the sample aspect ratio.
    void describe(ByteSource&) override {
        for (Track& track : tracks()) {
            if (track.kind != TrackKind::video) continue;
            video_details& video = track.video;
            // The order matters: this divides by the old aspect_y, which the next statement
            // overwrites. For 720x576 with a sample aspect of 16:15, 720 * 16 / 15 gives 768, and
            // the record then holds 768:576. Working in double keeps the product from overflowing
            // and leaves the rounding to the end.
            video.aspect_x =
                rounded<uint32_t>(static_cast<double>(video.width) * video.aspect_x / video.aspect_y);
            video.aspect_y = video.height;
        }
    }
};

// Counts by comparing each track's kind member. The cast fits the 16-bit count fields of the title
// record.
int16_t count_of(DemuxInstance& instance, TrackKind kind) {
    return static_cast<int16_t>(std::ranges::count(instance.tracks(), kind, &Track::kind));
}

}  // namespace

TROVIX_EXPORT trovix_function dmfDemuxGetAPIExt(int32_t selector) { return module_api_ext<10, 0>(selector); }

TROVIX_EXPORT void* dmfDemuxNew(trovix_find_callback_fn find_callback, void* handle,
                                const dmf_demux_settings*) {
    // Without a find_callback both print pointers keep their defaults, and only the handle is
    // passed on. The lookups happen here, once, by name; the casts turn the generic result into
    // the printf signature.
    callback_record callbacks{.app = handle};
    if (find_callback) {
        callbacks.err_printf = reinterpret_cast<trovix_printf_fn>(find_callback(handle, "err_printf_ex"));
        callbacks.wrn_printf = reinterpret_cast<trovix_printf_fn>(find_callback(handle, "wrn_printf_ex"));
    }
    return new_instance<DmfInstance>(callbacks);
}

TROVIX_EXPORT void dmfDemuxFree(void* demuxer) { free_instance(demuxer); }

// The unnamed argument is accepted for the signature's sake and has no effect, here and in the
// wide-character variant.
TROVIX_EXPORT int32_t dmfDemuxOpen(void* demuxer, uint32_t, const char* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT int32_t dmfDemuxOpenW(void* demuxer, uint32_t, const trovix_char16* name) {
    return open_file(demuxer, name);
}

TROVIX_EXPORT void dmfDemuxClose(void* demuxer) { close_file(demuxer); }

TROVIX_EXPORT int32_t dmfDemuxGetFileInfo(void* demuxer, dmf_file_info* info) {
    if (!info) return kFailed;
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        // The kind comes from what was settled for the opened file, and anything but Matroska is
        // reported as AVI. The title count is a bool turned into a number: 1 with at least one
        // track, 0 with none.
        const bool matroska = instance.origin().format == FileFormat::matroska;
        *info = {.title_count = !instance.tracks().empty(),
                 .file_size = static_cast<uint64_t>(instance.file_size()),
                 .file_kind = static_cast<uint8_t>(matroska ? DMF_FILE_KIND_MATROSKA : DMF_FILE_KIND_AVI)};
        return kOk;
    });
}

TROVIX_EXPORT int32_t dmfDemuxGetTitleInfo(void* demuxer, dmf_title_info* info, uint16_t title_index) {
    // A file is a single title, so index 0 alone is valid.
    if (!info || title_index != 0) return kFailed;
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        *info = {.video_count = count_of(instance, TrackKind::video),
                 .audio_count = count_of(instance, TrackKind::audio)};
        // A second statement because it reads the two counts just stored. With five tracks, one
        // video and two audio, it gives 5 - 1 - 2 = 2.
        info->other_count =
            static_cast<int16_t>(std::ssize(instance.tracks()) - info->video_count - info->audio_count);
        return kOk;
    });
}

TROVIX_EXPORT int32_t dmfDemuxGetStreamInfo(void* demuxer, dmf_stream_info* info, uint16_t title_index,
                                            uint16_t stream_index) {
    return with_demuxer(demuxer, [&](DemuxInstance& instance) {
        Track* track = instance.track(stream_index);
        // Checked before the record is written, so a refused call leaves the caller's record as it
        // was. A null track means that the index names no stream.
        if (!track || !info || title_index != 0) return kFailed;
        *info = {.stream_id = static_cast<int16_t>(track->id),
                 .duration = ticks_to_100ns(track->duration()),
                 .format = track->format()};
        return kOk;
    });
}

TROVIX_EXPORT uint32_t dmfDemuxNewParser(void* demuxer, const dmf_parser_settings* settings) {
    // Null settings mean title 0. The result is a parser number and not a status, so 0 is what
    // reports a refused title.
    return settings && settings->title_index != 0 ? 0 : new_parser(demuxer);
}

TROVIX_EXPORT void dmfDemuxFreeParser(void* demuxer, uint32_t parser) { free_parser(demuxer, parser); }

TROVIX_EXPORT int32_t dmfDemuxAddStream(void* demuxer, uint32_t parser, const dmf_stream_settings* stream) {
    if (!stream) return kFailed;
    return add_stream(demuxer, parser, stream->stream_index, stream->output, stream->elementary_output != 0);
}

TROVIX_EXPORT int32_t dmfDemuxSeek(void* demuxer, dmf_seek_record* seek) {
    if (!seek) return DEMUX_SEEK_FAILED;
    return with_parser(demuxer, seek->parser, [&](TrackParser& parser) {
        // The caller's times are in units of 100 ns and the search works in ticks, so the target
        // is converted on the way in and both results on the way out.
        const auto location = locate_time(*parser.track(), ticks_from_100ns(seek->target_time),
                                          key_frame_choice(seek->next_key_frame, seek->previous_key_frame));
        // The record is updated only when a place was found, and before the parser moves, so the
        // new times stand even if the move then fails. target_time is both input and output: a
        // caller that repeats the seek must set it again.
        if (location) {
            seek->target_time = ticks_to_100ns(location->target_time);
            seek->found_time = ticks_to_100ns(location->start_time);
        }
        // An empty location is passed on too, so that the status for "not found" comes from the
        // parser like the others.
        return parser.move_to(location);
    });
}

TROVIX_EXPORT int32_t dmfDemuxPush(void* demuxer, uint32_t parser) { return push_packet(demuxer, parser); }

TROVIX_EXPORT int32_t dmfDemuxSleepParser(void* demuxer, uint32_t parser) {
    return sleep_parser(demuxer, parser);
}

TROVIX_EXPORT int32_t dmfDemuxWakeParser(void* demuxer, uint32_t parser) {
    return wake_parser(demuxer, parser);
}
