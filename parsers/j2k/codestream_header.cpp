/*
 * Finds JPEG 2000 codestreams by their first two markers and reads the size segment behind them.
 * Detection scans for the marker pair, has the header parsed there, and may then ask for a second
 * codestream to confirm the first. Parse expects the markers and is always strict, while
 * ParseSegment starts behind them and lets the caller choose.
 */
#include "parsers/j2k/codestream_header.h"

namespace trovix::SPL_J2K {
namespace {

constexpr size_t kMarkersSize = 4;
// The two markers take 4 bytes and the fields from Lsiz to Csiz 38: three of 2 bytes and eight of
// 4.
constexpr size_t kSizeWithoutComponents = 42;
constexpr uint16_t kMinLsiz = 41;
constexpr uint16_t kMaxLsiz = 49191;
constexpr uint16_t kMaxComponents = 16384;
constexpr uint16_t kCinema4kProfile = 4;
constexpr uint32_t kComponentBits = 24;

// Reads four bytes, so callers must have that many: Parse checks for 42 first, and the parser's
// sync window is kMarkersSize.
bool has_markers(ByteSpan bytes) { return big_endian<2>(bytes) == kSoc && big_endian<2>(bytes, 2) == kSiz; }

}  // namespace

bool J2kHdrSIZ::Parse(ByteSpan data) {
    if (data.size() < kSizeWithoutComponents) return SetNeedMoreData();
    return has_markers(data) ? ParseSegment(data.subspan(kMarkersSize), SPL::Strictness::kStrict)
                             : SetInvalid();
}

bool J2kHdrSIZ::ParseSegment(ByteSpan data, SPL::Strictness strictness) {
    Restart();
    SPL::BitstreamReader reader(data);
    Lsiz = reader.ReadBits(16);
    Rsiz = reader.ReadBits(16);
    for (uint32_t* field : {&Xsiz, &Ysiz, &XOsiz, &YOsiz, &XTsiz, &YTsiz, &XTOsiz, &YTOsiz})
        *field = reader.ReadBits(32);
    Csiz = reader.ReadBits(16);

    if (Lsiz < kMinLsiz || Lsiz > kMaxLsiz || Csiz == 0 || Csiz > kMaxComponents) return Refuse(reader);
    if (Xsiz == 0 || Ysiz == 0 || XTsiz == 0 || YTsiz == 0) return Refuse(reader);
    // The image area runs from the offset to the size (ISO/IEC 15444-1 Annex B.2): an offset at or past the
    // size leaves no picture.
    if (XOsiz >= Xsiz || YOsiz >= Ysiz) return Refuse(reader);
    if (strictness == SPL::Strictness::kStrict && Rsiz > kCinema4kProfile) return Refuse(reader);
    // A search for the first codestream parses at every marker, so a segment cut short costs no more than
    // that.
    if (reader.GetBitsLeft() < int64_t{kComponentBits} * Csiz) return SetNeedMoreData();
    return ParseComponents(reader) ? Accept(reader) : Refuse(reader);
}

bool J2kHdrSIZ::ParseComponents(SPL::BitstreamReader& reader) {
    full_resolution = true;
    for (size_t i = 0; i < Csiz && !reader.HasError(); ++i) {
        J2kComponent component{};
        component.Ssiz = reader.ReadBits(8);
        component.XRsiz = reader.ReadBits(8);
        component.YRsiz = reader.ReadBits(8);
        if (i == 0 && (component.XRsiz == 0 || component.YRsiz == 0)) return false;
        // Only the first four components are kept, but the loop goes on through the rest because
        // full_resolution depends on all of them. With XRsiz 1, 2, 2 it ends up false.
        if (i < components.size()) components[i] = component;
        if (component.XRsiz > 1 || component.YRsiz > 1) full_resolution = false;
    }
    return true;
}

J2kParser::J2kParser() : BaseParserSimple(kMarkersSize) {}

bool J2kParser::IsSync(ByteSpan bytes) const { return has_markers(bytes); }

bool J2kStreamDescriptor::Detect(ByteSpan data, bool require_second_frame) {
    start = data.data();
    header.Reset();
    J2kParser scanner;
    scanner.SetData(data);
    // Lsiz stands in for the component count, since each component adds 3 bytes: 47 for three, 50
    // for four.
    return FindFirstFrame(scanner) && ConfirmBySecondFrame(scanner, &J2kHdrSIZ::Lsiz, require_second_frame);
}

}  // namespace trovix::SPL_J2K
