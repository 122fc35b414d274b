// Loading one module file.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "components/component_paths.h"

namespace trovix {

/// A loaded module, or none. Copies share it, and the last of them unloads it.
class ModuleSlot {
public:
    explicit operator bool() const { return handle_ != nullptr; }

    /// Loads `directory` + `file_name` + the platform's extension. An empty directory loads nothing: a bare
    /// name would go to the platform's search order.
    bool module_load(const std::u16string& directory, const std::u16string& file_name);
    void module_free() { handle_.reset(); }
    /// Null when the module lacks the symbol.
    void* module_get_proc(const char* name) const;

private:
    std::shared_ptr<void> handle_;
};

/// Looks for "qv_" + base name in the module's own directory, when it is given and set, and then in the
/// common directory or, when that is not set, in the library's.
ModuleSlot load_component_module(const ComponentPathTable& paths, std::optional<PathSlot> own_directory,
                                 std::string_view base_name);

}  // namespace trovix
