/*
 * Turns a ModuleKind into a loaded module with its entry pointers filled in. load_and_bind finds
 * the file, checks its version and only then resolves the names; the Dolby loaders build on its
 * result. A failed step drops the module and zeroes the pointers, which would otherwise point into
 * a library that may be unloaded.
 */
#include "components/module_loader.h"

#include <algorithm>
#include <cstring>

#include "components/module_kinds.h"

namespace trovix {

ModuleSlot load_and_bind(const ModuleKind& kind, const LoadRequest& request, std::span<uint8_t> entries,
                         int32_t& major_version) {
    const auto refuse = [&](LoadFailure failure) {
        std::ranges::fill(entries, 0);
        if (request.failure) *request.failure = failure;
        return ModuleSlot();
    };
    const auto own_directory = request.use_own_directory ? std::optional(kind.directory) : std::nullopt;
    ModuleSlot module = load_component_module(request.paths, own_directory, kind.base_name);
    if (!module) return refuse({LoadFailure::not_found});

    if (kind.id) {
        const auto major = check_component_version(request.reporter, *kind.id, module);
        if (!major) return refuse({LoadFailure::version_refused});
        major_version = *major;
    }
    for (size_t i = 0; i < std::min(kind.entry_names.size(), entries.size() / sizeof(void*)); ++i) {
        void* entry = module.module_get_proc(kind.entry_names[i]);
        if (!entry && i < kind.required_entries)
            return refuse({LoadFailure::entry_missing, kind.entry_names[i]});
        // The record is seen here as plain bytes, hence the copy. An optional entry that is
        // missing is stored as null.
        std::memcpy(&entries[i * sizeof entry], &entry, sizeof entry);
    }
    return module;
}

bufstream* create_prores_decoder(const DecoderModule& module, const callback_record* callbacks) {
    if (module.major_version != 1) return module.entries(callbacks, 0, nullptr);
    // Major version 1 takes two arguments, so the pointer needs its real type back before the
    // call.
    const auto any_function = reinterpret_cast<trovix_function>(module.entries);
    return reinterpret_cast<create_decoder_v1_fn>(any_function)(callbacks, 0);
}

DolbyModule load_ddp_module(const LoadRequest& request) {
    const auto module = load_module<std::array<create_decoder_fn, 3>>(module_kinds::ddp_adec, request);
    const auto entry =
        std::ranges::find_if(module.entries, [](create_decoder_fn one) { return one != nullptr; });
    if (entry != module.entries.end()) {
        return {{module.slot, *entry, module.major_version}, true, entry == module.entries.begin()};
    }
    // The file loaded but has none of the three names. When it did not load, the reason set by
    // load_and_bind stays.
    if (module && request.failure) *request.failure = {LoadFailure::entry_missing};
    return {};
}

DolbyModule load_dd_module(const LoadRequest& request) {
    return {load_module<create_decoder_fn>(module_kinds::dd_adec, request)};
}

}  // namespace trovix
