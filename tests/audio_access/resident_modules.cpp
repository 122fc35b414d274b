// FFmpeg's libraries and those they load allocate in their initialisers and keep the blocks for the life of
// the process. The library unloads a decoder module at close, and with it those libraries, after which the
// leak sanitizer finds the blocks unreachable. Holding the audio decoder modules loaded from the start keeps
// them mapped; the library's own loading and unloading still run as always.
#include <dlfcn.h>

#include <string>

namespace {

const bool kModulesResident = [] {
    for (const char* base : {"mpa_adec", "aac_adec", "dd_adec", "ddp_adec"}) {
        const std::string path = std::string(TROVIX_BIN_DIR) + "/qv_" + base + ".so";
        dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
    return true;
}();

}  // namespace
