#include "instance/context/context.h"

#include <string_view>

namespace trovix {

void set_total_samples(mpegInInfo& info, int64_t total) {
    info.total_samples = total;
    info.audio_ready = static_cast<uint32_t>(std::clamp<int64_t>(total, 0, UINT32_MAX));
}

FileAccess file_access_of(const mpegInInfo& info) {
    const OpenOptions& options = info.context->options;
    if (options.splitter_instance()) {
        return SplitterCallbackAccess{info.split_read, info.split_seek, options.io_handle, info.file_length};
    }
    if (!info.user_io) return FileSystemAccess{};
    return ImporterCallbackAccess{info.io_open,  info.io_open_w,   info.io_seek,    info.io_read,
                                  info.io_close, info.user_handle, info.file_length};
}

bool report_status(mpegInInfo& info, const MessageText& text) {
    if (info.status_callback) info.status_callback(text.c_str(), &info.context->abort_flag);
    return info.context->abort_flag == 0;
}

bool ScanProgress::update(int64_t done, uint32_t count) {
    const double share = total_ > 0 ? static_cast<double>(done) / static_cast<double>(total_) : 0;
    const int percent = std::clamp(truncated<int>(share * 100), percent_, 100);
    if (percent == percent_) return true;
    percent_ = percent;
    host_of(info_).progress(percent, print_format_, count, percent);
    return report_status(info_,
                         MessageText::of(status_format_ ? status_format_ : print_format_, count, percent));
}

namespace {

// The handle is the instance's record, typed as the lookup's callers call them.
mpegInInfo& info_of(void* handle) { return *static_cast<mpegInInfo*>(handle); }

void* mpegin_malloc_ex(void* handle, uint32_t size) { return host_of(info_of(handle)).allocate(size); }

void mpegin_free_ex(void* handle, void* block) { host_of(info_of(handle)).release(block); }

/// The text is never used as a format again, so that a percent sign in a file's name arrives as it is.
template <trovix_printf_fn callback_record::*Print>
int mpegin_printf_ex(void* handle, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const MessageText text(format, arguments);
    va_end(arguments);
    const callback_record& callbacks = *host_of(info_of(handle)).callbacks();
    return (callbacks.*Print)(callbacks.app, "%s", text.c_str());
}

int mpegin_prg_printf_ex(void* handle, uint32_t percent, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const MessageText text(format, arguments);
    va_end(arguments);
    mpegInInfo& info = info_of(handle);
    host_of(info).progress(percent, "%s", text.c_str());
    return report_status(info, text) ? 0 : 1;
}

}  // namespace

trovix_function mpegin_find_callback_by_name(void*, const char* name) {
    const auto any = [](auto function) { return reinterpret_cast<trovix_function>(function); };
    const std::pair<std::string_view, trovix_function> callbacks[] = {
        {"malloc_ex", any(mpegin_malloc_ex)},
        {"free_ex", any(mpegin_free_ex)},
        {"err_printf_ex", any(mpegin_printf_ex<&callback_record::err_printf>)},
        {"wrn_printf_ex", any(mpegin_printf_ex<&callback_record::wrn_printf>)},
        {"inf_printf_ex", any(mpegin_printf_ex<&callback_record::inf_printf>)},
        {"prg_printf_ex", any(mpegin_prg_printf_ex)},
    };
    for (const auto& [known, function] : callbacks) {
        if (name && known == name) return function;
    }
    return nullptr;
}

}  // namespace trovix
