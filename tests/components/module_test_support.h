// What the tests of module loading share: the folders of the stand-in modules and a host that keeps its
// error texts.
#pragma once

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "components/component_paths.h"
#include "components/module_slot.h"

namespace trovix::test {

/// The folder of a group of stand-in modules, with its separator.
inline std::string module_folder(const std::string& name) { return TEST_MODULE_ROOT "/" + name + "/"; }

inline std::u16string wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

/// Whether the process holds the module file now.
inline bool is_loaded(const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

/// The folder of the file from which a loaded module's symbol came, with its separator.
inline std::string folder_of(const ModuleSlot& module, const char* symbol) {
    Dl_info place{};
    void* address = module.module_get_proc(symbol);
    if (!address || !dladdr(address, &place) || !place.dli_fname) return {};
    const std::string file = place.dli_fname;
    return file.substr(0, file.rfind('/') + 1);
}

/// A host whose error texts are kept. Any thread may report.
class ErrorLog {
public:
    /// Each log is a host of its own: its address is the application handle.
    ErrorLog() {
        record_.app = this;
        record_.err_printf = keep;
    }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    Host host() const { return Host(&record_); }

    std::vector<std::string> texts() const {
        const std::lock_guard lock(mutex_);
        return texts_;
    }
    /// The texts so far, which are then forgotten.
    std::vector<std::string> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(texts_, {});
    }

private:
    static int keep(void* self, const char* format, ...) {
        char text[4096];
        va_list arguments;
        va_start(arguments, format);
        const int length = std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        static_cast<ErrorLog*>(self)->add(text);
        return length;
    }
    void add(const char* text) {
        const std::lock_guard lock(mutex_);
        texts_.emplace_back(text);
    }

    callback_record record_{};
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

using Texts = std::vector<std::string>;

}  // namespace trovix::test
