#include "modules/mxf_demux/header_metadata.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/io/bytes.h"

namespace trovix::demux {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kLongestRunIn = 65536;
constexpr int64_t kLongestSet = 65536;
constexpr uint8_t kLabelPrefix[] = {0x06, 0x0E, 0x2B, 0x34};
constexpr uint8_t kPartitionKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
// Bytes 8 to 11 of a key.
constexpr uint32_t kStructuralSet = 0x0D010101;
constexpr uint32_t kEssenceElement = 0x0D010301;
// Byte 14 of a structural set's key.
constexpr uint8_t kTimelineTrack = 0x3B;
constexpr uint8_t kAes3Descriptor = 0x47;

enum LocalTag { kTrackId = 0x4801, kTrackNumber = 0x4804, kEditRate = 0x4B01, kOrigin = 0x4B02 };

struct Klv {
    uint32_t family = 0;
    uint8_t set_kind = 0;
    int64_t value_position = 0;
    int64_t length = 0;
};

std::optional<Klv> read_klv(ByteSource& file, int64_t position) {
    std::array<uint8_t, kKeyBytes + 9> bytes{};
    if (file.read_at(position, bytes) != std::ssize(bytes)) return std::nullopt;
    const uint8_t first = bytes[kKeyBytes];
    const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
    if (!std::ranges::equal(kLabelPrefix, std::span(bytes).first<4>()) || length_bytes > 8)
        return std::nullopt;

    uint64_t length = first & 0x80 ? 0 : first;
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes[kKeyBytes + 1 + i];
    if (length > static_cast<uint64_t>(file.size())) return std::nullopt;
    return Klv{big_endian<4>(bytes, 8), bytes[14],
               position + static_cast<int64_t>(kKeyBytes + 1 + length_bytes), static_cast<int64_t>(length)};
}

std::vector<uint8_t> read_bytes(ByteSource& file, int64_t position, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file.read_at(position, bytes), 0)));
    return bytes;
}

// Only the tracks of the file package have a track number, which ties them to essence.
void read_track(ByteSpan set, MxfHeaderMetadata& metadata) {
    MxfTrackMetadata track;
    uint32_t id = 0;
    uint32_t number = 0;
    while (set.size() >= 4 && big_endian<2>(set, 2) <= set.size() - 4) {
        const uint32_t tag = big_endian<2>(set);
        const ByteSpan value = set.subspan(4, big_endian<2>(set, 2));
        if (tag == kTrackId && value.size() == 4) id = big_endian<4>(value);
        if (tag == kTrackNumber && value.size() == 4) number = big_endian<4>(value);
        if (tag == kOrigin && value.size() == 8) track.origin = static_cast<int64_t>(big_endian<8>(value));
        if (tag == kEditRate && value.size() == 8 && big_endian<4>(value, 4) != 0) {
            track.edit_rate = static_cast<double>(big_endian<4>(value)) / big_endian<4>(value, 4);
        }
        set = set.subspan(4 + value.size());
    }
    if (number != 0) metadata.essence_tracks[id] = track;
}

}  // namespace

MxfHeaderMetadata read_header_metadata(ByteSource& file) {
    const std::vector<uint8_t> start = read_bytes(file, 0, kLongestRunIn + kKeyBytes);
    const int64_t partition = std::ranges::search(start, kPartitionKey).begin() - start.begin();

    MxfHeaderMetadata metadata;
    for (auto klv = read_klv(file, partition); klv && klv->family != kEssenceElement;
         klv = read_klv(file, klv->value_position + klv->length)) {
        if (klv->family != kStructuralSet || klv->length > kLongestSet) continue;
        metadata.has_aes3_descriptor |= klv->set_kind == kAes3Descriptor;
        if (klv->set_kind == kTimelineTrack) {
            read_track(read_bytes(file, klv->value_position, static_cast<size_t>(klv->length)), metadata);
        }
    }
    return metadata;
}

}  // namespace trovix::demux
