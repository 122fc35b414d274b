#include "modules/demux_core/packed_vops.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/base/start_code.h"
#include "parsers/mpeg4v/headers.h"
#include "parsers/mpeg4v/object_plane.h"

namespace trovix::demux {
namespace {

using namespace SPL_MPEG4;

constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr std::string_view kDivXUserData = "DivX";
constexpr uint8_t kPackedMark = 'p';
/// The mark is taken out: its byte becomes a zero before the next start code, where zeros may stand.
constexpr uint8_t kNoMark = 0;

/// Where each start code of `bytes` with this code begins.
std::vector<size_t> codes_of(ByteSpan bytes, uint8_t code) {
    std::vector<size_t> found;
    for (size_t at = SPL::find_start_code(bytes); at + SPL::kStartCodeSize <= bytes.size();
         at = SPL::find_start_code(bytes, at + SPL::kStartCodePrefixSize)) {
        if (bytes[at + SPL::kStartCodePrefixSize] == code) found.push_back(at);
    }
    return found;
}

/// Where the mark of DivX user data that names a packing stands ("DivX503b1393p": its last byte before the
/// next start code), or none.
std::optional<size_t> packing_mark_of(ByteSpan bytes) {
    for (const size_t at : codes_of(bytes, kUserDataStartCode)) {
        const size_t text = at + SPL::kStartCodeSize;
        const size_t end = std::min(SPL::find_start_code(bytes, text), bytes.size());
        const ByteSpan user_data = bytes.subspan(text, end - text);
        const std::string_view words(reinterpret_cast<const char*>(user_data.data()), user_data.size());
        if (!words.starts_with(kDivXUserData) || words.size() < kDivXUserData.size() + 2) continue;
        // Some writers end the user data with zero bytes before the next start code.
        size_t last = words.size() - 1;
        while (last > 0 && words[last] == '\0') --last;
        if (words[last] == kPackedMark) return text + last;
    }
    return std::nullopt;
}

}  // namespace

VopUnpacking PackedVopScan::add(ByteSpan sample) {
    if (!has_layer_) {
        for (size_t at = SPL::find_start_code(sample); at + SPL::kStartCodeSize <= sample.size();
             at = SPL::find_start_code(sample, at + SPL::kStartCodePrefixSize)) {
            const uint8_t code = sample[at + SPL::kStartCodePrefixSize];
            if (code < kFirstVolStartCode || code > kLastVolStartCode) continue;
            has_layer_ = layer_.Parse(sample.subspan(at), nullptr, SPL::Strictness::kLenient);
            break;
        }
    }
    packed_ = packed_ || packing_mark_of(sample).has_value();
    if (!packed_) return {};
    const std::vector<size_t> vops = codes_of(sample, kVopStartCode);
    if (previous_split_ && vops.size() == 1 && has_layer_) {
        MPEG4HdrVidObjPlane vop;
        if (vop.Parse(sample.subspan(vops[0]), layer_, SPL::Strictness::kLenient) && !vop.vop_coded) {
            previous_split_ = false;
            return {.takes_packed_tail = true};
        }
    }
    previous_split_ = vops.size() >= 2;
    return {.split = previous_split_ ? static_cast<uint32_t>(vops[1]) : 0u};
}

ByteSpan with_plain_user_data(ByteSpan bytes, Bytes& buffer) {
    const std::optional<size_t> mark = packing_mark_of(bytes);
    if (!mark) return bytes;
    buffer.assign(bytes.begin(), bytes.end());
    buffer[*mark] = kNoMark;
    return buffer;
}

}  // namespace trovix::demux
