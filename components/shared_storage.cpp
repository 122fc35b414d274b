/*
 * Builds the text by which importers find a shared object, and turns a failed module load into an
 * exception with a readable message. SharedStorage::Acquire calls sharing_key inside its try block
 * and reports what is thrown there, while AcquireLibrary calls throw_load_failure when its module
 * did not load. Nothing here keeps state between calls.
 */
#include "components/shared_storage.h"

#include <stdexcept>

#include "platform/io/bytes.h"

namespace trovix {

std::string CBaseSharedObjectSettings::wide_to_utf8() const {
    // The Windows errors for text without a translation, and for a form that does not fit the 2048 bytes
    // which the name of a file is given.
    constexpr int kNoTranslation = 1113;
    constexpr int kTooLong = 122;
    constexpr size_t kLongestName = 2047;
    if (!path.is_wide()) return path.narrow();
    const auto text = utf16_to_utf8(path.wide());
    if (!text || text->size() > kLongestName) {
        throw std::runtime_error("WideCharToMultiByte failed with error " +
                                 std::to_string(text ? kTooLong : kNoTranslation));
    }
    return *text;
}

std::string sharing_key(const CBaseSharedObjectSettings& settings, const Host& host) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string key = settings.GetKey() + ' ';
    // Stopping at reserved keeps a difference from that field on from splitting users who could
    // share. Each byte gives two digits, high half first, so 0x3A is added as "3a".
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
