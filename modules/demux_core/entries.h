// The bodies of the entry points that the demuxer modules have in common. A handle is a DemuxInstance.
#pragma once

#include "modules/demux_core/demux_instance.h"

namespace trovix::demux {

template <class Instance, class... Arguments>
void* new_instance(Arguments... arguments) {
    return without_exceptions<DemuxInstance*>(nullptr, [&] { return new Instance(arguments...); });
}

/// Runs `body` on the instance; kFailed for a null handle and for an exception.
template <class Instance = DemuxInstance, class Body>
int32_t with_demuxer(void* handle, Body&& body) {
    if (!handle) return kFailed;
    auto& instance = static_cast<Instance&>(*static_cast<DemuxInstance*>(handle));
    return without_exceptions<int32_t>(kFailed, [&] { return body(instance); });
}

/// The same for a parser that has a track.
template <class Body>
int32_t with_parser(void* handle, uint32_t id, Body&& body) {
    return with_demuxer(handle, [&](DemuxInstance& instance) -> int32_t {
        TrackParser* parser = instance.parser(id);
        if (!parser || !parser->track()) return kFailed;
        return body(*parser);
    });
}

/// `refused` is the answer for a file that is not of the module's formats.
template <class Character>
int32_t open_file(void* handle, const Character* name, int32_t refused = kFailed) {
    return with_demuxer(handle, [&](DemuxInstance& instance) -> int32_t {
        const OpenResult result = instance.open(Path(name));
        if (result == OpenResult::refused) return refused;
        return result == OpenResult::opened ? kOk : kFailed;
    });
}

/// The file callbacks of a settings record, which every module names alike.
template <class Settings>
FileAccess file_access_of(const Settings* settings) {
    if (!settings) return FileSystemAccess{};
    if constexpr (requires { settings->use_split_callbacks; }) {
        if (settings->use_split_callbacks) {
            return SplitterCallbackAccess{settings->split_read, settings->split_seek, settings->split_handle,
                                          settings->file_length};
        }
    }
    if (!settings->use_file_callbacks) return FileSystemAccess{};
    if (settings->file_io) return *settings->file_io;
    return ImporterCallbackAccess{settings->open,  settings->open_w, settings->seek,       settings->read,
                                  settings->close, settings->handle, settings->file_length};
}

void free_instance(void* handle);
void close_file(void* handle);
uint32_t new_parser(void* handle, bool elementary = true);
void free_parser(void* handle, uint32_t parser);
/// Without `elementary` the parser keeps the form that it was created with.
int32_t add_stream(void* handle, uint32_t parser, size_t track, bufstream* output,
                   std::optional<bool> elementary = std::nullopt);
int32_t remove_stream(void* handle, uint32_t parser);
int32_t push_packet(void* handle, uint32_t parser);
int32_t sleep_parser(void* handle, uint32_t parser);
int32_t wake_parser(void* handle, uint32_t parser);
int32_t update_file_size(void* handle, int64_t size);
int32_t set_split_handle(void* handle, uint32_t parser, void* io_handle);

}  // namespace trovix::demux
