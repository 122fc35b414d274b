#include "components/shared_storage.h"

#include <stdexcept>

#include "core/io/bytes.h"

namespace trovix {

std::string CBaseSharedObjectSettings::wide_to_utf8() const {
    if (!path.is_wide()) return path.narrow();
    if (auto text = utf16_to_utf8(path.wide())) return *text;
    // 1113 is the Windows error for text without a translation.
    throw std::runtime_error("WideCharToMultiByte failed with error 1113");
}

std::string sharing_key(const CBaseSharedObjectSettings& settings, const Host& host) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string key = settings.GetKey() + ' ';
    for (const uint8_t byte : bytes_of(*host.callbacks()).first(offsetof(callback_record, reserved))) {
        key += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
    return key;
}

void throw_load_failure(const ModuleKind& kind, const LoadFailure& failure) {
    const std::string name = kind.base_name;
    switch (failure.reason) {
        case LoadFailure::version_refused:
            throw std::runtime_error("Incompatible version of " + name + " library");
        case LoadFailure::entry_missing:
            throw std::runtime_error("can't find \"" + std::string(failure.entry_name) + "\" symbol");
        default: throw std::runtime_error("Unable to load library " + name);
    }
}

}  // namespace trovix
