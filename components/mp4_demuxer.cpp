/*
 * Lets several users share one open handle of the MP4 demuxer module. GetKey turns settings into
 * the string that tells them apart. The constructor creates the handle, sets the edit list
 * parameter and opens the file, in that order. AddStream then puts LockedStreamCallback in front
 * of a stream's own callback, so that pulling data takes the same mutex as the other operations,
 * and RemoveStream undoes this.
 */
#include "components/mp4_demuxer.h"

#include <atomic>
#include <new>
#include <sstream>
#include <stdexcept>

#include "components/module_kinds.h"
#include "platform/os/os.h"

namespace trovix {
namespace {

/// Stands in an added stream's user word while LockedStreamCallback is its operation.
struct StreamWrapper {
    // The module's callback runs on this copy, whose user word is still the module's own.
    bufstream as_the_module_left_it;
    Mp4Demuxer* demuxer;
};

template <class Function>
const void* address_of(Function* function) {
    // An ostream would print a plain function pointer as a bool, making all non-null callbacks
    // look alike in the key.
    return reinterpret_cast<const void*>(function);
}

/// What tells a file from another of the same name. Behind callbacks nothing does, so those are never shared.
std::string identity_of(const Mp4DemuxerSettings& settings) {
    // Each call takes a new number, so even the same settings object gives "#1" and then "#2". A
    // named file of size 1000 modified at 5 gives "1000@5". A file whose status cannot be had is
    // not shared either.
    static std::atomic<uint64_t> unshared;
    const bool by_name = !settings.module.use_split_callbacks && !settings.module.use_file_callbacks;
    const auto status = by_name ? file_status(settings.path) : std::nullopt;
    if (!status) return "#" + std::to_string(++unshared);
    return std::to_string(status->size) + '@' + std::to_string(status->modified);
}

}  // namespace

std::string Mp4DemuxerSettings::GetKey() const {
    std::ostringstream key;
    key << "mp4_demux " << wide_to_utf8();
    const auto add = [&](auto... fields) { ((key << ' ' << fields), ...); };
    // A setting that changes how the module reads must be listed here, or demuxers that differ in
    // it would get equal keys.
    add(module.use_split_callbacks, address_of(module.split_read), address_of(module.split_seek),
        module.split_handle, module.use_file_callbacks, address_of(module.open), address_of(module.seek),
        address_of(module.read), address_of(module.close), address_of(module.open_w), module.file_io,
        module.handle, module.file_length, unsigned{module.reserved_1}, module.reserved_2,
        module.buffer_count, module.reserved_3, edit_lists, identity_of(*this));
    return key.str();
}

Mp4Demuxer::Mp4Demuxer(const ComponentPathTable& paths, const Host& host, const Mp4DemuxerSettings& settings)
    : CBaseSharedObject(host),
      library_(AcquireLibrary<mp4_dmux_struct>(module_kinds::importer_mp4_demux, paths, host)),
      handle_(entries().mp4DemuxNew(host_.callbacks(), nullptr, &settings.module)) {
    if (!handle_) throw std::runtime_error("Unable to create mp4_demux");
    try {
        configure_and_open(settings);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is freed here,
        // without a close.
        entries().mp4DemuxFree(handle_);
        throw;
    }
}

void Mp4Demuxer::configure_and_open(const Mp4DemuxerSettings& settings) {
    const auto set_parameter =
        reinterpret_cast<mp4_set_parameter_fn>(entries().mp4DemuxGetAPIExt(API_EXT_SET_PARAMETER));
    if (!set_parameter) throw std::runtime_error("Unable to load get QVAPI_SetParam callback");
    const uint32_t edit_lists = settings.edit_lists;
    if (set_parameter(handle_, MP4_PARAMETER_EDIT_LISTS, &edit_lists) == 1) {
        throw std::runtime_error("Failed to configure edit list support");
    }
    // An empty name goes to the 8-bit entry: the module then reads through the host's callbacks.
    const Path& path = settings.path;
    const int32_t result = !path.wide().empty() ? entries().mp4DemuxOpenW(handle_, 0, path.wide().c_str())
                                                : entries().mp4DemuxOpen(handle_, 0, path.narrow().c_str());
    if (result != 0) throw CSharedObjectException{static_cast<uint32_t>(result)};
}

Mp4Demuxer::~Mp4Demuxer() {
    // library_ is a member and outlives this body, so the entries can still be called.
    entries().mp4DemuxClose(handle_);
    entries().mp4DemuxFree(handle_);
}

int32_t Mp4Demuxer::GetFileInfo(mp4_file_info* info) {
    const std::lock_guard lock(mutex_);
    // A file_size of 0 marks the cache as empty. Until the module fills it in, each call asks
    // again, and info is written even when the result is a failure.
    const int32_t result =
        file_info_.file_size == 0 ? entries().mp4DemuxGetFileInfo(handle_, &file_info_) : 0;
    *info = file_info_;
    return result;
}

int32_t Mp4Demuxer::UpdateFilesize(uint32_t parser, int64_t size) {
    const std::lock_guard lock(mutex_);
    file_info_ = {};  // It holds the old size.
    return entries().mp4DemuxUpdateFilesize(handle_, parser, size);
}

int32_t Mp4Demuxer::AddStream(uint32_t parser, const mp4_stream_settings* stream) {
    // Without memory the stream works unguarded rather than not at all.
    std::unique_ptr<StreamWrapper> wrapper(new (std::nothrow) StreamWrapper);
    const std::lock_guard lock(mutex_);
    const int32_t result = entries().mp4DemuxAddStream(handle_, parser, stream);
    // Only a stream that the module accepted is wrapped, and only after the call, so the copy
    // holds what the module put there. A wrapper not used is freed on return.
    if (bufstream* output = stream->output; result == 0 && output && wrapper) {
        *wrapper = {*output, this};
        output->user = wrapper.release();
        output->auxinfo = LockedStreamCallback;
    }
    return result;
}

int32_t Mp4Demuxer::RemoveStream(uint32_t parser, const mp4_stream_settings* stream) {
    const std::lock_guard lock(mutex_);
    if (bufstream* output = stream->output; output && output->auxinfo == LockedStreamCallback) {
        // Takes ownership back from the user word. The module's own values are restored before it
        // is asked to remove the stream, so it finds the stream as it left it.
        const std::unique_ptr<StreamWrapper> wrapper(static_cast<StreamWrapper*>(output->user));
        output->auxinfo = wrapper->as_the_module_left_it.auxinfo;
        output->user = wrapper->as_the_module_left_it.user;
    }
    return entries().mp4DemuxRemoveStream(handle_, parser, stream);
}

uint32_t Mp4Demuxer::LockedStreamCallback(bufstream* stream, uint32_t value, uint32_t code, void* data,
                                          uint32_t size) {
    // The wrapper holds a plain pointer to the demuxer, which must therefore outlive every pull
    // through the stream.
    auto& [original, demuxer] = *static_cast<StreamWrapper*>(stream->user);
    const std::lock_guard lock(demuxer->mutex_);
    return original.auxinfo(&original, value, code, data, size);
}

}  // namespace trovix
