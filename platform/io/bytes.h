// Integers and records as bytes.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

namespace trovix {

using ByteSpan = std::span<const uint8_t>;

/// The `Count` bytes at `offset`, most significant first. The caller has checked that they are there.
template <size_t Count>
constexpr auto big_endian(ByteSpan bytes, size_t offset = 0) {
    std::conditional_t<(Count > 4), uint64_t, uint32_t> value = 0;
    for (size_t i = 0; i < Count; ++i) value = value << 8 | bytes[offset + i];
    return value;
}

template <size_t Count>
constexpr auto little_endian(ByteSpan bytes, size_t offset = 0) {
    std::conditional_t<(Count > 4), uint64_t, uint32_t> value = 0;
    for (size_t i = Count; i-- > 0;) value = value << 8 | bytes[offset + i];
    return value;
}

template <class Record>
requires std::is_trivially_copyable_v<Record>
auto bytes_of(Record& record) {
    using Byte = std::conditional_t<std::is_const_v<Record>, const uint8_t, uint8_t>;
    return std::span<Byte>(reinterpret_cast<Byte*>(&record), sizeof record);
}

}  // namespace trovix
