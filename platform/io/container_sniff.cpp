#include "platform/io/container_sniff.h"

#include <trovix/stream_types.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace trovix {
namespace {

bool starts_with_at(ByteSpan bytes, size_t offset, std::span<const uint8_t> pattern) {
    return bytes.size() >= offset + pattern.size() &&
           std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool text_at(ByteSpan bytes, size_t offset, std::string_view text) {
    return starts_with_at(bytes, offset, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// SMPTE 377M: the key of a header partition pack; its last two bytes vary.
constexpr uint8_t kPartitionKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                     0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
constexpr uint8_t kPrimerPackKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01,
                                      0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
constexpr uint8_t kKeyPrefix[] = {0x06, 0x0E, 0x2B, 0x34};
constexpr size_t kKeyBytes = 16;
constexpr size_t kLongestRunIn = 65'536;

bool is_fill_key(ByteSpan bytes, size_t at) {
    // 06 0E 2B 34 01 01 01 xx 03 01 02 10 01 00 00 00 (SMPTE 336M), the eighth byte free.
    constexpr uint8_t kFill[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x00,
                                 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    if (bytes.size() < at + kKeyBytes) return false;
    for (size_t i = 0; i < kKeyBytes; ++i) {
        if (i != 7 && bytes[at + i] != kFill[i]) return false;
    }
    return true;
}

/// A BER length (SMPTE 379M) at `at`: its value and where what it measures begins.
std::optional<std::pair<uint64_t, size_t>> ber_length(ByteSpan bytes, size_t at) {
    if (at >= bytes.size()) return std::nullopt;
    const uint8_t first = bytes[at++];
    if (first < 0x80) return std::pair<uint64_t, size_t>{first, at};
    uint64_t length = 0;
    if (first == 0x80) {
        // An indefinite form: bytes up to two zero bytes.
        while (at + 1 < bytes.size() && !(bytes[at] == 0 && bytes[at + 1] == 0)) {
            length = length << 8 | bytes[at++];
        }
        return std::pair<uint64_t, size_t>{length, at};
    }
    const size_t count = first & 0x7F;
    if (count > 8 || at + count > bytes.size()) return std::nullopt;
    for (size_t i = 0; i < count; ++i) length = length << 8 | bytes[at++];
    return std::pair<uint64_t, size_t>{length, at};
}

/// The position after a key and the value that its length measures.
std::optional<size_t> skip_item(ByteSpan bytes, size_t at) {
    const auto length = ber_length(bytes, at + kKeyBytes);
    if (!length || length->first > bytes.size() - length->second) return std::nullopt;
    return length->second + static_cast<size_t>(length->first);
}

/// Where the key of a header partition pack begins within the run-in; none when it does not.
std::optional<size_t> find_partition_key(ByteSpan bytes) {
    const ByteSpan searched = bytes.first(std::min(bytes.size(), kLongestRunIn + sizeof kPartitionKey));
    for (size_t at = 0; at + sizeof kPartitionKey <= searched.size(); ++at) {
        // Only a key's first byte can start one.
        const void* next = std::memchr(searched.data() + at, kPartitionKey[0], searched.size() - at);
        if (!next) return std::nullopt;
        at = static_cast<size_t>(static_cast<const uint8_t*>(next) - searched.data());
        if (starts_with_at(searched, at, kPartitionKey)) return at;
    }
    return std::nullopt;
}

bool has_mxf_header_partition(ByteSpan bytes) {
    const std::optional<size_t> key = find_partition_key(bytes);
    if (!key) return false;
    const size_t at = *key;
    std::optional<size_t> next = skip_item(bytes, at);
    if (!next) return false;
    const bool primer = starts_with_at(bytes, *next, kPrimerPackKey);
    if (!primer && !is_fill_key(bytes, *next)) return false;
    const size_t item = *next;
    next = skip_item(bytes, item);
    if (!next || !starts_with_at(bytes, *next, kKeyPrefix)) return false;
    return primer || starts_with_at(bytes, *next, kPrimerPackKey);
}

bool is_matroska(ByteSpan bytes) {
    // EBML header (1A 45 DF A3) whose DocType element (42 82) says "matroska".
    constexpr uint8_t kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
    constexpr uint8_t kDocType[] = {0x42, 0x82, 0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a'};
    if (!starts_with_at(bytes, 0, kEbml) || bytes.size() < 15) return false;
    for (size_t at = 4; at + sizeof kDocType <= bytes.size(); ++at) {
        if (starts_with_at(bytes, at, kDocType)) return true;
    }
    return false;
}

bool is_asf(ByteSpan bytes) {
    // The ASF header object's GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C, with reserved bytes 1 and 2.
    constexpr uint8_t kHeaderObject[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    return starts_with_at(bytes, 0, kHeaderObject) && bytes.size() > 29 && bytes[28] == 1 && bytes[29] == 2;
}

}  // namespace

uint32_t sniff_container(ByteSpan bytes, bool kvb) {
    // ISO/IEC 15444-1 annex I: the JPEG 2000 signature box, which Motion JPEG 2000 files begin with.
    constexpr uint8_t kJpeg2000Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                              0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    if (has_mxf_header_partition(bytes)) return CONTAINER_MXF;
    if (kvb ? text_at(bytes, 0, "XMP4")
            : text_at(bytes, 4, "ftyp") || text_at(bytes, 4, "skip") ||
                  starts_with_at(bytes, 0, kJpeg2000Signature)) {
        return CONTAINER_MP4;
    }
    if (text_at(bytes, 0, "RIFF") && text_at(bytes, 8, "AVI ")) return CONTAINER_AVI;
    if (is_matroska(bytes)) return CONTAINER_MATROSKA;
    if (is_asf(bytes)) return CONTAINER_ASF;
    return CONTAINER_NONE;
}

}  // namespace trovix
