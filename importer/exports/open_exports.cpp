// The exports that open and close a media file, and put it to sleep and wake it.
#include <trovix/mpegin.h>

#include "importer/exports/private_context.h"
#include "importer/open/derived_reader.h"
#include "importer/open/open_file.h"
#include "instance/containers/mpeg/stream_class.h"

using namespace trovix;

namespace {

/// An open that names the file: the fast re-open when the name is the last one's (or none is given) and
/// nothing has changed, else a full open.
Status open_named_file(mpegInInfo& info, std::optional<Path> name) {
    mpegInContext& context = *info.context;
    const Host& host = context.host;
    // An open file is closed first, whatever the host forgot.
    close_mpeg_file(info);
    // These resets follow the close and come before the choice of path, so a fast re-open and a
    // full open start from the same state.
    reset_index_accessors(info);
    reset_user_io_size(info);
    // Frames supplied from outside need no file name, so the name checks and the fast re-open are
    // skipped.
    if (!info.external_frames) {
        bool same_file = true;
        // A missing name and an empty one are different: a missing name repeats the last file,
        // while an empty one is refused.
        if (!name) {
            if (context.file_name.empty()) return host.fail("No input file specified");
        } else if (name->empty()) {
            return host.fail("No filename specified");
        } else if (*name != context.file_name) {
            // The length is checked before the stored name is replaced, so a name that is too long
            // leaves the previous one ready for a later open without a name.
            if (name->length() > kLongestFileName) return host.fail("Unable to handle filename length");
            context.file_name = std::move(*name);
            same_file = false;
        }
        // Naming the same file again counts as the same file too: opening "a.mpg" twice can take
        // the fast way, while "b.mpg" in between rules it out.
        if (same_file && can_reopen_unchanged_file(info)) {
            if (reopen_unchanged_file(info) == kOk) return kOk;
            // A re-open that fails may have got part of the way, so it is cleared before the full
            // open. The failure itself is not reported.
            close_mpeg_file(info);
        }
    }
    // What was remembered of an earlier file must not outlive the start of a full open. It is
    // recorded anew below once the open succeeds.
    context.reopen.reset();
    const Status opened = open_mpeg_file(info, OpenMode::named_file);
    if (opened != kOk) {
        // Forgetting the name stops a later call without a name from taking the failed file as its
        // last one; it gets "No input file specified" instead.
        context.file_name = Path();
        close_mpeg_file(info);
        drop_stream_states(context);
        return opened;
    }
    if (!info.external_frames) remember_opened_file(info);
    return kOk;
}

// Matches all lower or all upper case. A mixed spelling such as ".Vro" is opened as an ordinary
// file, without index files.
bool is_vro_name(const Path& name) {
    const std::string extension = name.extension();
    return extension == ".vro" || extension == ".VRO";
}

/// An index file beside a DVD-VR file, or the empty name when it cannot be read.
Path readable_index(const Path& media, std::string_view extension) {
    // Opening and closing the file is the test itself, so an index that exists but cannot be read
    // counts as missing.
    Path index = media.with_extension(extension);
    std::FILE* file = file_open(index, false);
    if (!file) return Path();
    std::fclose(file);
    return index;
}

}  // namespace

TROVIX_API int32_t mpegInOpen(mpegInInfo* info, const char* name) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) {
        // A null name becomes nullopt and not an empty Path, because open_named_file treats the
        // two differently.
        return open_named_file(instance, name ? std::optional(Path(name)) : std::nullopt);
    });
}

TROVIX_API int32_t mpegInOpenW(mpegInInfo* info, const trovix_char16* name) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) {
        return open_named_file(instance, name ? std::optional(Path(name)) : std::nullopt);
    });
}

// Opens the file named in the record and refuses if one is already open, unlike mpegInOpen, which
// closes it. A DVD-VR file is first tried through the index files beside it; failing that it is
// scanned in full, and the indexes are written for next time.
TROVIX_API int32_t mpegInOpenMPEG(mpegInInfo* info) {
    if (!info) return kFailed;
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        const Host host = complete_host_record(*info);
        if (info->context && info->file_open) return host.fail("An MPEG file is already open");
        std::optional<Path> name;
        bool save_index = false;
        Path video_index;
        Path audio_index;
        if (!info->external_frames) {
            name = check_filename(*info, host);
            if (!name) return kFailed;
            if (is_vro_name(*name)) {
                info->scan_mode = 0;
                video_index = readable_index(*name, ".vdx");
                audio_index = readable_index(*name, ".adx");
                // New indexes are planned when neither can be read. If one of the two is there,
                // the open uses it and does not write the other.
                save_index = video_index.empty() && audio_index.empty();
            }
        }
        if (ensure_context(*info) != kOk) return kFailed;
        if (name) info->context->file_name = *name;
        if (!video_index.empty() || !audio_index.empty()) {
            if (open_with_index_files(*info, video_index, audio_index) == kOk) return kOk;
            // Indexes that are present but do not open the file are not fatal: the full open below
            // takes over, and its result replaces them.
            save_index = true;
        }
        if (const Status opened = open_mpeg_file(*info, OpenMode::named_file); opened != kOk) {
            // The status is kept in its own variable because this close can free the context.
            mpegInCloseMPEG(info);
            return opened;
        }
        if (save_index) {
            const Path& media = info->context->file_name;
            // A stream that is not present gets an empty Path for its index. The result of the
            // save is not looked at, so the open still succeeds when the indexes cannot be
            // written, as in a read-only folder.
            save_index_files(*info, info->video_present ? media.with_extension(".vdx") : Path(),
                             info->audio_present ? media.with_extension(".adx") : Path());
        }
        return kOk;
    });
}

// Opens the container just far enough to probe its streams, then closes it again. The answers stay
// behind in the record's fields, and a successful call leaves no file open.
TROVIX_API int32_t mpegInGetInfo(mpegInInfo* info) {
    if (!info) return kFailed;
    return without_exceptions<int32_t>(kFailed, [&]() -> int32_t {
        const Host host = complete_host_record(*info);
        if (info->context && info->file_open) return host.fail("An MPEG file is already open");
        std::optional<Path> name = check_filename(*info, host);
        if (!name || ensure_context(*info) != kOk) return kFailed;
        mpegInContext& context = *info->context;
        context.file_name = std::move(*name);
        if (check_open_options(*info, OpenMode::named_file, nullptr) != kOk) {
            mpegInCloseMPEG(info);
            return kFailed;
        }
        // Marks the open as a probe. mpegInCloseMPEG turns the mark off again, so the returns
        // below go through it; otherwise a context in a create block would carry the mark into its
        // next open.
        context.options.probe = true;
        if (open_container(*info) != kOk) {
            mpegInCloseMPEG(info);
            return kFailed;
        }
        // Cleared before probing, so counts from an earlier open do not pass for results of this
        // one.
        info->audio_ready = 0;
        info->frame_count = 0;
        info->total_samples = 0;
        if (info->video_present) probe_video(*info);
        probe_audio(*info);
        classify_mpeg_stream(*info);
        mpegInCloseMPEG(info);
        return kOk;
    });
}

// Closes the file but keeps the context, its file name and the stream states, which the fast
// re-open of mpegInOpen can build on.
TROVIX_API void mpegInClose(mpegInInfo* info) {
    with_instance(info, 0, [](mpegInInfo& instance) {
        close_mpeg_file(instance);
        return 0;
    });
}

TROVIX_API void mpegInCloseMPEG(mpegInInfo* info) {
    with_instance(info, 0, [](mpegInInfo& instance) {
        close_mpeg_file(instance);
        instance.context->options.probe = false;
        // What the streams found is kept only for the fast re-open of mpegInOpen.
        drop_stream_states(*instance.context);
        // A context allocated on its own goes away with the file, and ensure_context makes a new
        // one at the next open. One inside a create block stays, because the block outlives the
        // file.
        if (!instance.context->in_create_block) release_private_context(instance);
        return 0;
    });
}

TROVIX_API void mpegInSleepFiles(mpegInInfo* info) {
    with_instance(info, 0, [](mpegInInfo& instance) {
        sleep_files(instance);
        return 0;
    });
}

TROVIX_API int32_t mpegInWakeFiles(mpegInInfo* info) {
    return with_instance(info, kFailed, [](mpegInInfo& instance) { return wake_files(instance); });
}

namespace {

// The reader may come without a context, so both pointers are tested here and with_instance is not
// used.
int32_t open_derived(mpegInInfo* reader, mpegInInfo* parent, DerivedKind kind) {
    if (!reader || !parent) return kFailed;
    return without_exceptions<int32_t>(kFailed,
                                       [&] { return int32_t(open_derived_reader(*reader, *parent, kind)); });
}

// A reader without a context has nothing to close, which makes a second close harmless once the
// context is gone.
void close_derived(mpegInInfo* reader) {
    if (!reader || !reader->context) return;
    without_exceptions(0, [&] {
        close_derived_reader(*reader);
        return 0;
    });
}

}  // namespace

TROVIX_API int32_t mpegInOpenPrimary(const callback_record* callbacks, mpegInInfo* primary) {
    if (!primary) return kFailed;
    // Must come before the open, because mpegInOpenMPEG makes its Host from the callbacks stored
    // in the record.
    init_callback_record(&primary->callbacks, callbacks);
    return mpegInOpenMPEG(primary);
}

TROVIX_API int32_t mpegInOpenSecondary(mpegInInfo* secondary, mpegInInfo* primary) {
    return open_derived(secondary, primary, DerivedKind::secondary);
}

TROVIX_API void mpegInCloseSecondary(mpegInInfo* secondary) { close_derived(secondary); }

TROVIX_API int32_t mpegInAVCSROpenRaw(mpegInInfo* reader, mpegInInfo* parent) {
    return open_derived(reader, parent, DerivedKind::avc_raw);
}

TROVIX_API int32_t mpegInAVCSROpenDecoded(mpegInInfo* reader, mpegInInfo* parent) {
    return open_derived(reader, parent, DerivedKind::avc_decoded);
}

TROVIX_API void mpegInAVCSRCloseRaw(mpegInInfo* reader) { close_derived(reader); }

TROVIX_API void mpegInAVCSRCloseDecoded(mpegInInfo* reader) { close_derived(reader); }
