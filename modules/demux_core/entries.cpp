/*
 * Forwards the modules' common entry points to a DemuxInstance and its parsers. Calls that return
 * a status go through with_demuxer() or with_parser(), which turn a null handle, an unknown parser
 * or an exception into kFailed. A parser is created first, then given a track by add_stream();
 * until then the calls that go through with_parser() fail.
 */
#include "modules/demux_core/entries.h"

namespace trovix::demux {

// new_instance() converts to DemuxInstance* before the handle becomes void*, so this cast fits
// derived instances too, and the virtual destructor frees them whole.
void free_instance(void* handle) { delete static_cast<DemuxInstance*>(handle); }

void close_file(void* handle) {
    if (handle) static_cast<DemuxInstance*>(handle)->close();
}

uint32_t new_parser(void* handle, bool elementary) {
    if (!handle) return 0;
    return without_exceptions(0U,
                              [&] { return static_cast<DemuxInstance*>(handle)->new_parser(elementary); });
}

void free_parser(void* handle, uint32_t parser) {
    if (handle) static_cast<DemuxInstance*>(handle)->free_parser(parser);
}

int32_t add_stream(void* handle, uint32_t parser, size_t track, bufstream* output,
                   std::optional<bool> elementary) {
    return with_demuxer(handle, [&](DemuxInstance& instance) {
        // Looked up directly, because with_parser() would turn away a parser that has no track
        // yet.
        TrackParser* reader = instance.parser(parser);
        if (!reader || !instance.track(track) || !reader->attach(*instance.track(track), output))
            return kFailed;
        if (elementary) reader->set_elementary(*elementary);
        return kOk;
    });
}

int32_t remove_stream(void* handle, uint32_t parser) {
    return with_parser(handle, parser, [](TrackParser& reader) {
        reader.detach();
        return kOk;
    });
}

int32_t push_packet(void* handle, uint32_t parser) {
    return with_parser(handle, parser, [](TrackParser& reader) { return reader.push(); });
}

int32_t sleep_parser(void* handle, uint32_t parser) {
    return with_parser(handle, parser, [](TrackParser& reader) {
        reader.close_file();
        return kOk;
    });
}

int32_t wake_parser(void* handle, uint32_t parser) {
    return with_parser(handle, parser,
                       [](TrackParser& reader) { return reader.open_file() ? kOk : kFailed; });
}

int32_t update_file_size(void* handle, int64_t size) {
    return with_demuxer(handle, [&](DemuxInstance& instance) {
        // The size only grows here; a smaller one is ignored, yet still answered with kOk.
        if (size > instance.file_size()) instance.set_file_size(size);
        return kOk;
    });
}

int32_t set_split_handle(void* handle, uint32_t parser, void* io_handle) {
    return with_parser(handle, parser, [&](TrackParser& reader) {
        reader.set_split_handle(io_handle);
        return kOk;
    });
}

}  // namespace trovix::demux
