// The one routine by which both families load a module, and the table of what there is to load.
#pragma once

#include <trovix/module/decoder.h>

#include <type_traits>

#include "components/component_version.h"

namespace trovix {

struct ModuleKind {
    const char* base_name;
    PathSlot directory;
    std::optional<ComponentId> id;  ///< None for a module whose version is not checked.
    std::span<const char* const> entry_names;
    size_t required_entries = SIZE_MAX;  ///< The first so many; the rest may be missing.
};

/// A module with its entry points: one function pointer, or a record of them in the order of the kind's
/// names. Copies share the module.
template <class Entries>
struct LoadedModule {
    ModuleSlot slot;
    Entries entries{};
    int32_t major_version = 0;

    explicit operator bool() const { return static_cast<bool>(slot); }
    const Entries* operator->() const { return &entries; }
};

using DecoderModule = LoadedModule<create_decoder_fn>;

/// Why a module was not loaded.
struct LoadFailure {
    enum { none, not_found, version_refused, entry_missing } reason = none;
    const char* entry_name = nullptr;
};

struct LoadRequest {
    const ComponentPathTable& paths;
    const Host* reporter = nullptr;  ///< Gets the text of a refused version.
    bool use_own_directory = true;   ///< Of several names that are tried in turn, only the first does.
    LoadFailure* failure = nullptr;
};

/// Loads and checks a module and fills `entries`; answers no module, and leaves them null, for any failure.
ModuleSlot load_and_bind(const ModuleKind& kind, const LoadRequest& request, std::span<uint8_t> entries,
                         int32_t& major_version);

template <class Entries>
LoadedModule<Entries> load_module(const ModuleKind& kind, const LoadRequest& request) {
    static_assert(std::is_trivially_copyable_v<Entries>);
    LoadedModule<Entries> module;
    module.slot = load_and_bind(kind, request, {reinterpret_cast<uint8_t*>(&module.entries), sizeof(Entries)},
                                module.major_version);
    return module;
}

/// Loads the first of the kinds whose file is there; a refusal of that one is final.
template <class Entries>
LoadedModule<Entries> load_first_module(std::span<const ModuleKind> kinds, LoadRequest request) {
    LoadFailure failure;
    request.failure = &failure;
    for (const ModuleKind& kind : kinds) {
        auto module = load_module<Entries>(kind, request);
        if (module || failure.reason != LoadFailure::not_found) return module;
        request.use_own_directory = false;
    }
    return {};
}

/// `createDecoderProRes` in the form of the module's major version.
bufstream* create_prores_decoder(const DecoderModule& module, const callback_record* callbacks);

/// The AC-3 decoder: ddp_adec through whichever of its three entries it has, or dd_adec.
struct DolbyModule : DecoderModule {
    bool is_ddp = false;
    bool has_new_entry = false;  ///< `createDecoderDDP` rather than one of the older open entries.
};

DolbyModule load_ddp_module(const LoadRequest& request);
DolbyModule load_dd_module(const LoadRequest& request);

}  // namespace trovix
