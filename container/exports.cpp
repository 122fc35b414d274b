// The container family's exported functions: they check their arguments and call down.
#include <trovix/container.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "container/streams/stream_instance.h"

using namespace trovix;

namespace {

// Checks the arguments of the public calls, hands them down to the container code, and supplies
// the callbacks that a module looks up by name. The context from trovixCreate is the shared state:
// it holds the host, hooks, component paths, probed decoders and open streams, and it lasts until
// trovixFree closes the file and destroys it. Stream calls reach it through the stream's own
// context pointer. Calls that open, create, read or seek run inside without_exceptions, which is
// given the value to return if something throws. Module callbacks receive the context back as an
// untyped handle and reach the application's functions through it.
int default_yield(void*) { return 0; }
int default_prompt(void*) { return 1; }

// Builds a context in memory from the caller's own allocator. The context is held by a HostPtr
// until the last line, so a throw on the way destroys it, and release() then passes ownership to
// the caller, who gives it back through trovixFree.
trovixContext* create_trovix_context(const callback_record* callbacks, const tvx_hooks_t* hooks) {
    // A temporary host has to exist first, because the context that will hold the lasting one is
    // itself allocated through it.
    const Host defaults(callbacks);
    HostPtr<trovixContext> context = make_hosted<trovixContext>(defaults, defaults.callbacks());
    if (!context) return nullptr;
    // The hooks are copied whole, then each null member gets a default. yield_ex and
    // prompt_index_mode_ex call the members without a null test, so these steps must come before
    // the context is handed out. Null hooks are accepted as well.
    if (hooks) context->hooks = *hooks;
    if (!context->hooks.prompt_index_mode) context->hooks.prompt_index_mode = default_prompt;
    if (!context->hooks.yield) context->hooks.yield = default_yield;
    context->decoders = probe_decoders(context->paths);
    return context.release();
}

// Changes where one kind of component is looked for. The paths and the decoder availability must
// stay in step, so a successful change probes again at once; if the change is refused, the earlier
// probe result stays.
uint32_t set_component_path(trovixContext& context, uint32_t container_type, uint32_t stream_type,
                            const Path& path) {
    if (context.paths.set(context.host, Family::container, container_type, stream_type, path) != kOk) {
        return TVX_FAILED;
    }
    // A module that the new directory lacks is no longer available.
    context.decoders = probe_decoders(context.paths);
    return TVX_OK;
}

// Common end of the narrow and wide open calls, which differ only in how they build the Path. A
// null context can only be answered with a code, since the message of fail() needs a context to go
// to.
uint32_t open_file(trovixContext* context, const Path& name, const tvx_open_settings_t* settings) {
    if (!context) return TVX_INVALID;
    // With the host I/O flag the name may be empty, as the file is then not reached by name here.
    // Null settings count as the flag being absent, so a name is required.
    const bool host_io = settings && (settings->flags & TVX_OPEN_HOST_IO);
    if (!host_io && name.empty()) return context->fail(TVX_INVALID, "Invalid filename parameter");
    return without_exceptions<uint32_t>(TVX_FAILED,
                                        [&] { return open_trovix_file(*context, name, settings); });
}

}  // namespace

TROVIX_API trovixContext* trovixCreate(const callback_record* callbacks, const tvx_hooks_t* hooks) {
    return without_exceptions<trovixContext*>(nullptr,
                                              [&] { return create_trovix_context(callbacks, hooks); });
}

// Accepts null, as free() does. The file is closed while the context is still whole, because
// closing works on the context's own members.
TROVIX_API void trovixFree(trovixContext* context) {
    if (!context) return;
    close_trovix_file(*context);
    // The temporary HostPtr adopts the raw pointer and is destroyed at the end of this statement,
    // which runs the deleter. The context must not be touched after it.
    HostPtr<trovixContext>(context, HostDeleter<trovixContext>(context->host));
}

// Unlike the file calls, the two path setters answer a null context with TVX_FAILED and not
// TVX_INVALID.
TROVIX_API uint32_t trovixSetComponentPath(trovixContext* context, uint32_t container_type,
                                           uint32_t stream_type, const char* path) {
    if (!context) return TVX_FAILED;
    return without_exceptions<uint32_t>(
        TVX_FAILED, [&] { return set_component_path(*context, container_type, stream_type, Path(path)); });
}

TROVIX_API uint32_t trovixSetComponentPathW(trovixContext* context, uint32_t container_type,
                                            uint32_t stream_type, const trovix_char16* path) {
    if (!context) return TVX_FAILED;
    return without_exceptions<uint32_t>(
        TVX_FAILED, [&] { return set_component_path(*context, container_type, stream_type, Path(path)); });
}

TROVIX_API uint32_t trovixFileOpen(trovixContext* context, const char* name,
                                   const tvx_open_settings_t* settings) {
    return open_file(context, Path(name), settings);
}

TROVIX_API uint32_t trovixFileOpenW(trovixContext* context, const trovix_char16* name,
                                    const tvx_open_settings_t* settings) {
    return open_file(context, Path(name), settings);
}

TROVIX_API void trovixFileClose(trovixContext* context) {
    if (context) close_trovix_file(*context);
}

TROVIX_API uint32_t trovixFileSaveIndex(trovixContext* context, bufstream* output) {
    if (!context) return TVX_INVALID;
    if (!output) return context->fail(TVX_INVALID, "Invalid bufstream parameter");
    return save_index(*context, output);
}

// Puts each stream of the context to sleep and reports TVX_OK whatever the streams did; with no
// streams it does nothing. trovixFileWake is the call that reports trouble.
TROVIX_API uint32_t trovixFileSleep(trovixContext* context) {
    if (!context) return TVX_INVALID;
    for (stream_instance* stream : context->streams) stream_sleep(*stream);
    return TVX_OK;
}

// Wakes each stream even after one has failed, so a single bad stream does not leave the later
// ones asleep.
TROVIX_API uint32_t trovixFileWake(trovixContext* context) {
    if (!context) return TVX_INVALID;
    uint32_t last = TVX_OK;
    for (stream_instance* stream : context->streams) {
        // Only a nonzero result replaces the kept one, so a later success does not hide a failure.
        // Results of 0, 5, 0 return 5, and 0, 5, 7 return 7.
        if (const uint32_t result = stream_wake(*stream)) last = result;
    }
    return last;
}

TROVIX_API uint32_t trovixGetContainerInfo(trovixContext* context, tvx_container_info_t* info) {
    if (!context) return TVX_INVALID;
    if (!info) return context->fail(TVX_INVALID, "Invalid tvx_container_info_t parameter");
    get_container_info(*context, *info);
    return TVX_OK;
}

TROVIX_API uint32_t trovixGetTitleInfo(trovixContext* context, int32_t title_idx, tvx_title_info_t* info) {
    if (!context) return TVX_INVALID;
    if (!info) return context->fail(TVX_INVALID, "Invalid tvx_title_info_t parameter");
    // A title that is not found gives TVX_INVALID and leaves the caller's structure unwritten.
    const title_item* title = find_title_item(*context, title_idx);
    if (!title) return TVX_INVALID;
    get_title_info(*title, *info);
    return TVX_OK;
}

TROVIX_API uint32_t trovixGetStreamInfo(trovixContext* context, int32_t title_idx, int32_t stream_idx,
                                        tvx_stream_info_t* info) {
    if (!context) return TVX_INVALID;
    if (!info) return context->fail(TVX_INVALID, "Invalid tvx_stream_info_t parameter");
    const stream_item* item = find_stream_item(*context, title_idx, stream_idx);
    if (!item) return TVX_INVALID;
    get_stream_info(*item, *info);
    return TVX_OK;
}

// Returns null for each kind of failure, so the caller learns the reason only from the host's
// message. The new stream belongs to the given context and is released through trovixStreamFree.
TROVIX_API stream_instance* trovixStreamNew(trovixContext* context, const tvx_stream_settings_t* settings,
                                            stream_decoder_handle* handle) {
    if (!context) return nullptr;
    if (!settings) {
        context->host.fail("Invalid tvx_stream_settings_t parameter");
        return nullptr;
    }
    // The lookup takes signed indexes while the settings are cast to them, so a value above
    // INT32_MAX arrives as a negative index.
    stream_item* item = find_stream_item(*context, static_cast<int32_t>(settings->title_idx),
                                         static_cast<int32_t>(settings->stream_idx));
    if (!item) return nullptr;
    return without_exceptions<stream_instance*>(
        nullptr, [&] { return stream_create(*context, *item, *settings, handle); });
}

// The owning context is read from the stream, so streams must be freed while their context still
// exists, that is before trovixFree. A null stream is ignored.
TROVIX_API void trovixStreamFree(stream_instance* stream) {
    if (!stream || !stream->context) return;
    stream_free(*stream->context, stream);
}

TROVIX_API uint32_t trovixStreamGetNext(stream_instance* stream, const tvx_sample_settings_t* settings,
                                        tvx_sample_info_t* info) {
    if (!stream || !stream->context) return TVX_INVALID;
    return without_exceptions<uint32_t>(TVX_FAILED, [&] { return stream_get_next(*stream, settings, info); });
}

TROVIX_API uint32_t trovixStreamSeek(stream_instance* stream, tvx_seek_settings_t* seek,
                                     const tvx_sample_settings_t* settings, tvx_sample_info_t* info) {
    if (!stream || !stream->context) return TVX_INVALID;
    return without_exceptions<uint32_t>(TVX_FAILED,
                                        [&] { return stream_seek(*stream, seek, settings, info); });
}

TROVIX_API uint32_t trovixStreamAuxinfo(stream_instance* stream, uint32_t offset, uint32_t info_id,
                                        void* buffer, int32_t size) {
    if (!stream || !stream->context) return TVX_INVALID;
    return without_exceptions<uint32_t>(
        TVX_FAILED, [&] { return stream_auxinfo(*stream, offset, info_id, buffer, size); });
}

// The callbacks that a module takes by name.

namespace {

// The cast checks nothing: the handle must be null or the very trovixContext pointer that the
// module was given.
trovixContext* context_of(void* handle) { return static_cast<trovixContext*>(handle); }

// A null handle falls back to the C heap. The choice is made anew in free_ex, so a block must be
// freed with the same handle it was allocated with, or it goes back to the wrong allocator.
void* malloc_ex(void* handle, uint32_t size) {
    trovixContext* context = context_of(handle);
    return context ? context->host.allocate(size) : std::malloc(size);
}

void free_ex(void* handle, void* block) {
    trovixContext* context = context_of(handle);
    if (context) {
        context->host.release(block);
    } else {
        std::free(block);
    }
}

// Formats into the context's message buffer and passes the result on. The buffer is shared by the
// print callbacks of the context, so each message overwrites the one before, and text longer than
// the buffer is cut with its terminator kept.
int print_through(trovixContext* context, trovix_printf_fn print, const char* format, va_list arguments) {
    if (!context || !print) return 0;
    std::vsnprintf(context->message, sizeof context->message, format, arguments);
    // The finished text goes through "%s" so that it is not read as a format again. A module's
    // "%d%% done" with 50 becomes "50% done", whose percent sign would otherwise start a new
    // conversion.
    return print(context->host.callbacks()->app, "%s", context->message);
}

int err_printf_ex(void* handle, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trovixContext* context = context_of(handle);
    // The callback is picked only when there is a context, so a null handle prints nothing and
    // returns 0. The result is kept in a variable because va_end has to run before the return.
    const int result =
        print_through(context, context ? context->host.callbacks()->err_printf : nullptr, format, arguments);
    va_end(arguments);
    return result;
}

int wrn_printf_ex(void* handle, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trovixContext* context = context_of(handle);
    const int result =
        print_through(context, context ? context->host.callbacks()->wrn_printf : nullptr, format, arguments);
    va_end(arguments);
    return result;
}

int inf_printf_ex(void* handle, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    trovixContext* context = context_of(handle);
    const int result =
        print_through(context, context ? context->host.callbacks()->inf_printf : nullptr, format, arguments);
    va_end(arguments);
    return result;
}

// Does its own formatting instead of using print_through, since the progress callback takes a
// percentage ahead of the format. The callback's result is dropped and 0 returned.
int prg_printf_ex(void* handle, uint32_t percent, const char* format, ...) {
    trovixContext* context = context_of(handle);
    if (!context) return 0;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(context->message, sizeof context->message, format, arguments);
    va_end(arguments);
    context->host.callbacks()->prg_printf(context->host.callbacks()->app, percent, "%s", context->message);
    return 0;
}

// Without a context it answers 0, the same as default_yield, so a module sees one behaviour
// whether the handle or only the hook is absent.
int yield_ex(void* handle) {
    trovixContext* context = context_of(handle);
    return context ? context->hooks.yield(context->host.callbacks()->app) : 0;
}

// Answers 1 without a context, matching default_prompt.
int prompt_index_mode_ex(void* handle) {
    trovixContext* context = context_of(handle);
    return context ? context->hooks.prompt_index_mode(context->host.callbacks()->app) : 1;
}

}  // namespace

namespace trovix {

// Resolves a module's request for a callback by exact, case-sensitive name; null or unknown names
// give null. The first parameter is unused, since the functions get their context from the handle
// of each call.
trovix_function find_callback_by_name(void*, const char* name) {
    struct Entry {
        const char* name;
        trovix_function function;
    };
    // The functions have different signatures, so they are stored under one generic pointer type.
    // The module must cast a result back to the true signature before calling it; a changed
    // signature above therefore breaks modules without any compile error.
    static const Entry kEntries[] = {
        {"malloc_ex", reinterpret_cast<trovix_function>(malloc_ex)},
        {"free_ex", reinterpret_cast<trovix_function>(free_ex)},
        {"err_printf_ex", reinterpret_cast<trovix_function>(err_printf_ex)},
        {"wrn_printf_ex", reinterpret_cast<trovix_function>(wrn_printf_ex)},
        {"inf_printf_ex", reinterpret_cast<trovix_function>(inf_printf_ex)},
        {"prg_printf_ex", reinterpret_cast<trovix_function>(prg_printf_ex)},
        {"yield_ex", reinterpret_cast<trovix_function>(yield_ex)},
        {"prompt_index_mode_ex", reinterpret_cast<trovix_function>(prompt_index_mode_ex)},
    };
    if (!name) return nullptr;
    for (const Entry& entry : kEntries) {
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    }
    return nullptr;
}

}  // namespace trovix
