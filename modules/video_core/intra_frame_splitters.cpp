#include "modules/video_core/intra_frame_splitters.h"

#include <algorithm>
#include <optional>

#include "modules/video_core/frame_rates.h"
#include "parsers/j2k/codestream_header.h"
#include "parsers/prores/frame_header.h"
#include "parsers/vc3/frame_header.h"

extern "C" {
#include <libavutil/macros.h>
}

namespace trovix::vdec {
namespace {

uint32_t read_u16(std::span<const uint8_t> bytes, size_t at) {
    return uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
uint32_t read_u32(std::span<const uint8_t> bytes, size_t at) {
    return read_u16(bytes, at) << 16 | read_u16(bytes, at + 2);
}

// The frame header of SMPTE RDD 36 follows the size and the identifier.
constexpr size_t kProResAtomBytes = 8;
constexpr size_t kProResSmallestFrame = kProResAtomBytes + SPL_ProRes::ProResFrameHeader::kFixedFieldsSize;
constexpr uint8_t kProResLastMpegRate = 8;  // Codes 1 to 8 name the rates of ISO/IEC 13818-2 Table 6-4.

/// Of video_format_record.
enum ChromaFormat : uint32_t { kMonochrome, kChroma420, kChroma422, kChroma444 };

}  // namespace

size_t ProResSplitter::find_frame(std::span<const uint8_t> bytes, size_t from) const {
    for (size_t at = from + 4; at + 4 <= bytes.size(); ++at) {
        if (read_u32(bytes, at) == SPL_ProRes::kFrameIdentifier) return at - 4;
    }
    return bytes.size();
}

WholeFrameSplitter::Extent ProResSplitter::measure(std::span<const uint8_t> bytes) const {
    if (bytes.size() < kProResAtomBytes) return {Measure::need_more};
    if (read_u32(bytes, 4) != SPL_ProRes::kFrameIdentifier) return {Measure::no_frame};
    const size_t size = read_u32(bytes, 0);
    if (size < kProResSmallestFrame || size > kMaxFrameBytes) return {Measure::no_frame};
    if (bytes.size() < size) return {Measure::need_more};
    return {Measure::frame, size};
}

bool ProResSplitter::describe(std::span<const uint8_t> frame, CodedUnit& unit) const {
    SPL_ProRes::ProResStreamDescriptor descriptor;
    if (!descriptor.Detect(frame)) return false;
    const auto& header = descriptor.header;
    // libavcodec learns the depth of the samples from the profile that the container names: 12 bits for
    // the 4:4:4 profiles, 10 for the others.
    constexpr uint8_t kChromaFormat444 = 3;
    unit.backend_tag =
        header.chroma_format == kChromaFormat444 ? MKTAG('a', 'p', '4', 'h') : MKTAG('a', 'p', 'c', 'n');
    unit.picture.top_field_first = header.interlace_mode != SPL_ProRes::kBottomFieldFirst;
    unit.picture.progressive_frame = header.IsProgressive();
    unit.sequence = std::make_unique<SequenceHeaders>();
    const uint32_t rate_code = header.frame_rate_code <= kProResLastMpegRate ? header.frame_rate_code : 0;
    unit.sequence->sequence = {.horizontal_size = header.width,
                               .vertical_size = header.height,
                               .aspect_ratio_information = header.aspect_ratio_information,
                               .frame_rate_code = rate_code};
    // Chroma format 2 is 4:2:2 and 3 is 4:4:4, as in the record; the samples have 10 bits or more.
    unit.sequence->format = {.width = header.width,
                             .height = header.height,
                             .chroma_format = header.chroma_format,
                             .bit_depth = 10,
                             .colour_primaries = header.colour_primaries,
                             .transfer_characteristics = header.transfer_characteristic,
                             .matrix_coefficients = header.matrix_coefficients};
    return header.width != 0 && header.height != 0;
}

uint32_t J2kSplitter::command(uint32_t value, uint32_t code, const void* data, uint32_t size) {
    // The settings of the JPEG 2000 decoders are those in which libavcodec decodes anyway.
    if (code == DECODER_SET_SETTINGS) return 0;
    return WholeFrameSplitter::command(value, code, data, size);
}

size_t J2kSplitter::find_frame(std::span<const uint8_t> bytes, size_t from) const {
    for (size_t at = from; at + 4 <= bytes.size(); ++at) {
        if (read_u16(bytes, at) == SPL_J2K::kSoc && read_u16(bytes, at + 2) == SPL_J2K::kSiz) return at;
    }
    return bytes.size();
}

// A.4 and A.5: every marker but SOC, SOD and EOC begins a segment whose length counts itself and not the
// marker; a tile-part (SOT) gives its whole length, 0 for one that runs up to EOC.
WholeFrameSplitter::Extent J2kSplitter::measure(std::span<const uint8_t> bytes) const {
    constexpr uint32_t kEoc = 0xFFD9, kSod = 0xFF93;
    constexpr size_t kSotBytes = 12;
    size_t at = 2;  // Behind SOC.
    for (;;) {
        if (at > kMaxFrameBytes) return {Measure::no_frame};
        // EOC, which ends the codestream, has no length behind it.
        if (at + 2 > bytes.size()) return {Measure::need_more};
        const uint32_t marker = read_u16(bytes, at);
        if (marker == kEoc) return {Measure::frame, at + 2};
        if (at + 4 > bytes.size()) return {Measure::need_more};
        if (marker >> 8 != 0xFF || marker == kSod) return {Measure::no_frame};
        if (marker == SPL_J2K::kSot) {
            if (at + kSotBytes > bytes.size()) return {Measure::need_more};
            const size_t length = read_u32(bytes, at + 6);
            if (length == 0) {
                // The last tile-part, up to EOC: the coded data holds no FF followed by a byte above 8F.
                for (size_t end = at + kSotBytes; end + 2 <= bytes.size(); ++end) {
                    if (read_u16(bytes, end) == kEoc) return {Measure::frame, end + 2};
                }
                return {bytes.size() > kMaxFrameBytes ? Measure::no_frame : Measure::need_more};
            }
            if (length < kSotBytes) return {Measure::no_frame};
            at += length;
            continue;
        }
        const size_t length = read_u16(bytes, at + 2);
        if (length < 2) return {Measure::no_frame};  // A length counts its own two bytes.
        at += 2 + length;
    }
}

bool J2kSplitter::describe(std::span<const uint8_t> frame, CodedUnit& unit) const {
    SPL_J2K::J2kHdrSIZ siz;
    if (!siz.Parse(frame) || siz.Xsiz <= siz.XOsiz || siz.Ysiz <= siz.YOsiz) return false;
    const uint32_t width = siz.Xsiz - siz.XOsiz;
    const uint32_t height = siz.Ysiz - siz.YOsiz;
    // Only the components that the header holds; the first always has samples.
    const size_t known = std::min<size_t>(siz.Csiz, siz.components.size());
    uint32_t chroma = kMonochrome;
    if (known >= 3) {
        const auto& second = siz.components[1];
        if (second.XRsiz == 2 && second.YRsiz == 2)
            chroma = kChroma420;
        else if (second.XRsiz == 2 && second.YRsiz == 1)
            chroma = kChroma422;
        else
            chroma = kChroma444;
    }
    unit.sequence = std::make_unique<SequenceHeaders>();
    unit.sequence->sequence = {.horizontal_size = width, .vertical_size = height};
    unit.sequence->format = {.width = width,
                             .height = height,
                             .chroma_format = chroma,
                             .bit_depth = (siz.components[0].Ssiz & 0x7Fu) + 1u};
    return true;
}

namespace {

/// The header of the coding unit at the start of `bytes`, if they hold one whole header.
std::optional<SPL_VC3::VC3HdrFields> vc3_header(std::span<const uint8_t> bytes) {
    SPL_VC3::VC3Hdr header;
    if (bytes.size() < SPL_VC3::kMinHeaderSize || !header.Parse(bytes)) return std::nullopt;
    return header;
}

size_t vc3_unit_size(const SPL_VC3::VC3HdrFields& header) {
    return size_t{header.header_size} + header.frame_data_size + SPL_VC3::kEndMarkerSize;
}

}  // namespace

size_t Vc3Splitter::find_frame(std::span<const uint8_t> bytes, size_t from) const {
    const SPL_VC3::VC3Parser parser;
    for (size_t at = from; at + 8 <= bytes.size(); ++at) {
        if (parser.IsSync(bytes.subspan(at, 8))) return at;
    }
    return bytes.size();
}

WholeFrameSplitter::Extent Vc3Splitter::measure(std::span<const uint8_t> bytes) const {
    if (bytes.size() < SPL_VC3::kMinHeaderSize) return {Measure::need_more};
    const auto first = vc3_header(bytes);
    if (!first) return {Measure::no_frame};
    size_t size = vc3_unit_size(*first);
    if (first->frame_mode == SPL_VC3::kFirstField) {
        // The second field follows as a unit of its own.
        if (bytes.size() < size + SPL_VC3::kMinHeaderSize) return {Measure::need_more};
        const auto second = vc3_header(bytes.subspan(size));
        if (!second || second->frame_mode != SPL_VC3::kSecondField) return {Measure::no_frame};
        size += vc3_unit_size(*second);
    }
    if (size > kMaxFrameBytes) return {Measure::no_frame};
    if (bytes.size() < size) return {Measure::need_more};
    return {Measure::frame, size};
}

bool Vc3Splitter::describe(std::span<const uint8_t> frame, CodedUnit& unit) const {
    const auto header = vc3_header(frame);
    if (!header || header->samples_per_line == 0 || header->active_lines == 0) return false;
    const uint32_t width = header->samples_per_line;
    const uint32_t height = header->active_lines * (header->IsFieldCoded() ? 2u : 1u);
    unit.picture.progressive_frame = !header->interlaced;
    unit.picture.top_field_first = header->IsFieldCoded();
    unit.sequence = std::make_unique<SequenceHeaders>();
    unit.sequence->sequence = {.horizontal_size = width, .vertical_size = height};
    unit.sequence->format = {.width = width,
                             .height = height,
                             .chroma_format = header->is_444 ? kChroma444 : kChroma422,
                             .bit_depth = header->bit_depth_code == 2   ? 10u
                                          : header->bit_depth_code == 3 ? 12u
                                                                        : 8u};
    return true;
}

std::unique_ptr<UnitSplitter> make_prores_splitter() { return std::make_unique<ProResSplitter>(); }
std::unique_ptr<UnitSplitter> make_vc3_splitter() { return std::make_unique<Vc3Splitter>(); }
std::unique_ptr<UnitSplitter> make_j2k_splitter() { return std::make_unique<J2kSplitter>(); }

}  // namespace trovix::vdec
