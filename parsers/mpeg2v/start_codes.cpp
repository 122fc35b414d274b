/*
 * Checks the size and start code that the header parsers have in common, and hands them a reader
 * placed at the first field.
 */
#include "parsers/mpeg2v/start_codes.h"

namespace trovix::SPL_VES {

std::optional<SPL::BitstreamReader> StartCodeHeader::Open(ByteSpan data, uint8_t code, size_t min_size) {
    // Too few bytes ask for more data instead of marking the header invalid, and this comes before
    // the start code is looked at.
    if (data.size() < min_size || data.size() < SPL::kStartCodeSize) {
        SetNeedMoreData();
        return std::nullopt;
    }
    if (!SPL::has_start_code(data, code)) {
        SetInvalid();
        return std::nullopt;
    }
    return SPL::BitstreamReader(data.subspan(SPL::kStartCodeSize));
}

std::optional<SPL::BitstreamReader> StartCodeHeader::OpenExtension(ByteSpan data, ExtensionId id,
                                                                   size_t min_size) {
    auto reader = Open(data, kExtensionStartCode, min_size);
    // Reading the identifier also moves the reader past it, so the extension's fields begin in the
    // middle of a byte.
    if (reader && (reader->ReadBits(4) != id || reader->HasError())) {
        Refuse(*reader);
        return std::nullopt;
    }
    return reader;
}

}  // namespace trovix::SPL_VES
