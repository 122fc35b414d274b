// The library unloads its modules at every close. A fuzz target holds each module of the build once for the
// length of the run, so that the coverage counters in them stay mapped and an input does not pay for loading
// the decoders and demuxers again.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

namespace trovix::fuzz {

inline void hold_modules(const char* folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("qv_"))
            dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

/// Holds the modules on the first call of a run.
inline void hold_modules_once(const char* folder) {
    static const bool held = (hold_modules(folder), true);
    (void)held;
}

}  // namespace trovix::fuzz
