// Opening a file: the container kind by the name's extension, else by the first bytes.
#include <cstdio>
#include <string_view>

#include "container/streams/stream_instance.h"
#include "platform/io/container_sniff.h"
#include "platform/io/file.h"

namespace trovix {
namespace {

struct ExtensionRule {
    std::string_view lower;
    std::string_view upper;
    uint32_t kind;
};

constexpr ExtensionRule kExtensions[] = {
    {".ifo", ".IFO", CONTAINER_MPEG2_PROGRAM}, {".vro", ".VRO", CONTAINER_MPEG2_PROGRAM},
    {".vob", ".VOB", CONTAINER_MPEG2_PROGRAM}, {".mxf", ".MXF", CONTAINER_MXF},
    {".mp4", ".MP4", CONTAINER_MP4},           {".mov", ".MOV", CONTAINER_MP4},
    {".avi", ".AVI", CONTAINER_AVI},           {".mkv", ".MKV", CONTAINER_MATROSKA},
    {".asf", ".ASF", CONTAINER_ASF},           {".wmv", ".WMV", CONTAINER_ASF},
};

/// The first bytes of the file, through the host's callbacks or the runtime's.
uint32_t read_probe(trovixContext& context, const Path& name, HostBuffer& buffer, size_t& count) {
    if (!buffer.allocate(context.host, kSniffBytes)) {
        return context.fail(TVX_NO_MEMORY, "Unable to allocate %d bytes for a file buffer",
                            static_cast<int>(kSniffBytes));
    }
    if (context.open_flags() & TVX_OPEN_HOST_IO) {
        const tvx_file_io_t& io = context.open_settings.io;
        void* file = nullptr;
        const int32_t opened = name.is_wide()
                                   ? (io.open_w ? io.open_w(io.handle, name.wide().c_str(), &file) : 1)
                                   : (io.open ? io.open(io.handle, name.narrow().c_str(), &file) : 1);
        if (opened != 0) return context.fail(TVX_INVALID, "Unable to open file");
        const int32_t read = io.read ? io.read(io.handle, file, buffer.data(), kSniffBytes) : 0;
        if (io.close) io.close(io.handle, &file);
        count = read > 0 ? static_cast<size_t>(read) : 0;
    } else {
        File file = File::open(name);
        if (!file) return context.fail(TVX_INVALID, "Unable to open file");
        const int64_t read = file.read(buffer.span());
        count = read > 0 ? static_cast<size_t>(read) : 0;
    }
    if (count == 0) return context.fail(TVX_INVALID, "Unable to read from file");
    return TVX_OK;
}

/// Opens the file with the adapter of its container kind: TVX_OK, or the adapter's code.
uint32_t open_container_of_kind(trovixContext& context, uint32_t kind, const Path& name) {
    switch (kind) {
        case CONTAINER_MXF: return open_container_mxf(context, name);
        case CONTAINER_MP4: return open_container_mp4(context, name);
        case CONTAINER_AVI:
        case CONTAINER_MATROSKA: return open_container_dmf(context, name);
        case CONTAINER_ASF: return open_container_asf(context, name);
        default: return open_container_mp2(context, name);
    }
}

}  // namespace

uint32_t container_from_extension(trovixContext& context, const Path& name) {
    const std::string extension = name.extension();
    if (extension.empty()) return CONTAINER_NONE;
    if (extension == ".kvb" || extension == ".KVB") {
        context.kvb = true;
        return CONTAINER_NONE;
    }
    for (const ExtensionRule& rule : kExtensions) {
        if (extension == rule.lower || extension == rule.upper) return rule.kind;
    }
    return CONTAINER_NONE;
}

uint32_t open_trovix_file(trovixContext& context, const Path& name, const tvx_open_settings_t* settings) {
    if (context.is_open()) close_trovix_file(context);
    context.wide_name = name.is_wide();
    if (settings) context.open_settings = *settings;
    if (!(context.open_flags() & TVX_OPEN_HOST_IO) && name.empty()) {
        return context.fail(TVX_INVALID, "Invalid filename");
    }
    uint32_t kind = container_from_extension(context, name);
    if (kind == CONTAINER_NONE) {
        HostBuffer buffer;
        size_t count = 0;
        if (const uint32_t result = read_probe(context, name, buffer, count)) return result;
        kind = sniff_container(buffer.span().first(count), context.kvb);
    }
    const uint32_t opened = open_container_of_kind(context, kind, name);
    // An adapter that fails once its operations are in place has opened part of the file: closing it releases
    // the demuxer, the titles and the streams made so far.
    if (opened != TVX_OK && context.is_open()) close_trovix_file(context);
    return opened;
}

void close_trovix_file(trovixContext& context) {
    stream_free_all(context);
    if (context.ops.close) context.ops.close(context);
    context.titles.clear();
    context.open_settings = tvx_open_settings_t{};
    context.container_type = CONTAINER_NONE;
    context.wide_name = false;
    context.kvb = false;
    context.file_value = 0;
    context.demuxer = nullptr;
    context.ops = ContainerOps{};
}

}  // namespace trovix
