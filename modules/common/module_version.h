// The version query of a module.
#pragma once

#include <trovix/module/version.h>

#include <cstdio>

namespace trovix {

/// The body of a module's exported getter, e.g. `return module_api_ext<11, 5>(selector);`.
template <int Major, int Minor>
trovix_function module_api_ext(int32_t selector) {
    constexpr api_query_fn kQuery = [](uint32_t id, void* answer) -> int32_t {
        if (id != API_QUERY_VERSION || !answer) return 1;
        std::snprintf(static_cast<char*>(answer), API_ANSWER_BYTES - 1, "%d.%d", Major, Minor);
        return 0;
    };
    return selector == API_EXT_QUERY ? reinterpret_cast<trovix_function>(kQuery) : nullptr;
}

}  // namespace trovix
