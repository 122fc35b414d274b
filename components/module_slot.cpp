/*
 * Opens module files by directory and name and keeps each loaded for as long as a ModuleSlot
 * shares it.
 */
#include "components/module_slot.h"

#include "platform/os/os.h"

namespace trovix {

bool ModuleSlot::module_load(const std::u16string& directory, const std::u16string& file_name) {
    module_free();
    void* library =
        directory.empty() ? nullptr : library_open(directory + file_name + u'.' + kModuleExtension);
    // A shared_ptr runs its deleter even for a null pointer, so a failed open must not be stored.
    if (library) handle_.reset(library, library_close);
    return library != nullptr;
}

void* ModuleSlot::module_get_proc(const char* name) const {
    return handle_ ? library_symbol(handle_.get(), name) : nullptr;
}

ModuleSlot load_component_module(const ComponentPathTable& paths, std::optional<PathSlot> own_directory,
                                 std::string_view base_name) {
    const std::u16string file_name = u"qv_" + std::u16string(base_name.begin(), base_name.end());
    ModuleSlot module;
    if (!own_directory || !module.module_load(paths[*own_directory], file_name)) {
        // When the common directory is set but lacks the file, the library's directory is not
        // tried.
        const auto& common = paths[PathSlot::common];
        module.module_load(common.empty() ? paths[PathSlot::library] : common, file_name);
    }
    return module;
}

}  // namespace trovix
