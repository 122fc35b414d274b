/*
 * Recognises VC-3 frame headers and reads their fields from fixed byte offsets. has_header_prefix
 * judges the first eight bytes alone, and so serves both as the scanner's sync test and as the
 * first check in Parse. Parse then compares the fixed bits of the whole header, extracts the
 * fields and derives the frame data size from the compression table. Detect parses the header at
 * the first sync before it turns to a second frame.
 */
#include "parsers/vc3/frame_header.h"

namespace trovix::SPL_VC3 {
namespace {

// Must cover the highest offset that has_header_prefix reads, which is kAlphaAt, 7.
constexpr size_t kPrefixSize = 8;
constexpr uint32_t kMaxHeaderSize = 2416;

enum Offset : size_t {
    kVersionAt = 4,
    kCodingControlAt = 5,
    kProtectionAt = 6,
    kAlphaAt = 7,
    kActiveLinesAt = 24,
    kSamplesPerLineAt = 26,
    kCodedLinesAt = 29,
    kBitDepthAt = 33,
    kScanAt = 34,
    kCompressionIdAt = 40,
    kFormatAt = 44,
    kTimeCodeFlagAt = 48,
    kTimeCodeAt = 49,
};

/// The bits of a byte that have the same value in every header.
struct FixedBits {
    size_t offset;
    uint8_t mask;
    // Bits set here must also be set in `mask`, or the comparison could never succeed.
    uint8_t value;
};

// Looser than the full table below: bit 0x10 of the coding control byte and the low three bits of
// the alpha byte are left open. A sync may thus be found where Parse still refuses the header.
constexpr FixedBits kPrefixBits[] = {
    {kCodingControlAt, 0xEC, 0x00}, {kProtectionAt, 0xCF, 0x80}, {kAlphaAt, 0xF8, 0xA0}};
constexpr FixedBits kHeaderBits[] = {
    {kCodingControlAt, 0xFC, 0x00},  {kAlphaAt, 0xFF, 0xA0},          {kCodedLinesAt - 1, 0xFF, 0x00},
    {kCodedLinesAt + 2, 0xFF, 0x00}, {kCodedLinesAt + 3, 0xFF, 0x00}, {kBitDepthAt, 0x1F, 0x18},
    {kScanAt, 0xFB, 0x88},           {kFormatAt, 0x38, 0x00},         {kFormatAt + 1, 0xFF, 0x00},
    {kFormatAt + 2, 0xFF, 0x00},     {kFormatAt + 3, 0xFF, 0x00},     {kTimeCodeFlagAt, 0x7F, 0x00},
};

// Indexes without a bounds check, so the caller must have made sure that `bytes` reaches the
// highest offset in `fixed`.
bool has_fixed_bits(ByteSpan bytes, std::span<const FixedBits> fixed) {
    return std::ranges::all_of(
        fixed, [&](const FixedBits& bits) { return (bytes[bits.offset] & bits.mask) == bits.value; });
}

bool has_header_prefix(ByteSpan bytes) {
    const uint8_t version = bytes[kVersionAt];
    const uint32_t size = big_endian<4>(bytes);
    // For versions 1 and 2 both limits coincide, so the size must be exactly kMinHeaderSize; only
    // version 3 may go beyond it.
    const uint32_t largest = version == 3 ? kMaxHeaderSize : kMinHeaderSize;
    return version >= 1 && version <= 3 && size >= kMinHeaderSize && size <= largest &&
           has_fixed_bits(bytes, kPrefixBits);
}

struct Compression {
    uint16_t id;
    uint32_t unit_size;  ///< Of a whole coding unit; where the size scales, that at 1920 x 1080.
    bool scales_with_picture;
};

// Rows without a third value have scales_with_picture false.
constexpr Compression kCompressions[] = {
    {1235, 917504},       {1237, 606208},       {1238, 917504},       {1241, 458752},
    {1242, 303104},       {1243, 458752},       {1244, 303104},       {1250, 458752},
    {1251, 458752},       {1252, 303104},       {1253, 188416},       {1256, 1835008},
    {1258, 212992},       {1259, 417792},       {1260, 417792},       {1270, 1835008, true},
    {1271, 917504, true}, {1272, 917504, true}, {1273, 606208, true}, {1274, 188416, true},
};

uint32_t frame_data_size_of(const Compression& compression, const VC3HdrFields& header) {
    constexpr uint64_t kReferenceMacroblocks = 120 * 68;
    constexpr uint64_t kGranule = 4096;
    constexpr uint64_t kSmallestUnit = 8192;
    if (!compression.scales_with_picture) return compression.unit_size - kMinHeaderSize - kEndMarkerSize;

    const auto macroblocks = [](uint64_t samples) { return (samples + 15) / 16; };
    // The product needs 64 bits. Compression 1271 at 3840 x 2160 has 135 * 240 = 32400
    // macroblocks; times 917504 that is almost 30 billion, and divided by 8160 it gives 3643030.
    const uint64_t exact = macroblocks(header.active_lines) * macroblocks(header.samples_per_line) *
                           compression.unit_size / kReferenceMacroblocks;
    // Rounds to the nearest multiple of 4096, a half going up: 3643030 becomes 889 * 4096 =
    // 3641344. The lower limit leaves room for even the largest header, 2416 bytes, in the
    // subtraction below.
    const uint64_t unit_size = std::max((exact + kGranule / 2) / kGranule * kGranule, kSmallestUnit);
    return static_cast<uint32_t>(unit_size - header.header_size - kEndMarkerSize);
}

/// Each byte holds a binary group above a digit, units before tens.
VC3TimeCode read_time_code(ByteSpan bytes) {
    // The mask keeps out the flags that share a byte with the tens. Bytes 0x04 0x06 give 24
    // frames, with the 0x04 of the second byte read as drop_frame.
    const auto number = [&](size_t at, uint8_t tens_mask) {
        return static_cast<uint8_t>((bytes[at] & 0x0F) + 10 * (bytes[at + 1] & tens_mask));
    };
    VC3TimeCode code{
        .frames = number(0, 0x03),
        .seconds = number(2, 0x07),
        .minutes = number(4, 0x07),
        .hours = number(6, 0x03),
        .colour_frame = (bytes[1] & 0x08) != 0,
        .drop_frame = (bytes[1] & 0x04) != 0,
        .field_mark = (bytes[3] & 0x08) != 0,
    };
    for (size_t i = 0; i < code.binary_groups.size(); ++i) code.binary_groups[i] = bytes[i] >> 4;
    return code;
}

}  // namespace

bool VC3Hdr::Parse(ByteSpan data) {
    Reset();
    // Has to come first, because the checks and reads below do not test the length themselves.
    if (data.size() < kMinHeaderSize) return SetNeedMoreData();
    if (!has_header_prefix(data) || !has_fixed_bits(data, kHeaderBits)) return SetInvalid();

    header_size = big_endian<4>(data);
    frame_mode = data[kCodingControlAt] & 0x03;
    macroblock_adaptive = (data[kProtectionAt] & 0x20) != 0;
    has_crc = (data[kProtectionAt] & 0x10) != 0;
    active_lines = big_endian<2>(data, kActiveLinesAt);
    samples_per_line = big_endian<2>(data, kSamplesPerLineAt);
    coded_lines = big_endian<2>(data, kCodedLinesAt);
    bit_depth_code = data[kBitDepthAt] >> 5;
    interlaced = (data[kScanAt] & 0x04) != 0;
    compression_id = big_endian<4>(data, kCompressionIdAt);
    frame_encoded = (data[kFormatAt] & 0x80) != 0;
    is_444 = (data[kFormatAt] & 0x40) != 0;
    colour_code = data[kFormatAt] & 0x07;
    time_code_present = (data[kTimeCodeFlagAt] & 0x80) != 0;
    // Filled in even when time_code_present is false, so readers must look at that flag first.
    time_code = read_time_code(data.subspan(kTimeCodeAt));

    const auto* compression = std::ranges::find(kCompressions, compression_id, &Compression::id);
    if (compression == std::end(kCompressions)) return SetInvalid();
    // Comes after the other fields because it reads the header size and picture dimensions back
    // from this object.
    frame_data_size = frame_data_size_of(*compression, *this);
    return SetValid();
}

VC3Parser::VC3Parser() : BaseParserSimple(kPrefixSize) {}

bool VC3Parser::IsSync(ByteSpan bytes) const { return has_header_prefix(bytes); }

bool VC3StreamDescriptor::Detect(ByteSpan data, bool require_second_frame) {
    // A run that finds no sync must not leave the pointer of an earlier one.
    start = nullptr;
    VC3Parser scanner;
    scanner.SetData(data);
    return !scanner.FindSync().empty() && ParseAtSync(header, scanner) &&
           ConfirmBySecondFrame(scanner, &VC3Hdr::compression_id, require_second_frame);
}

}  // namespace trovix::SPL_VC3
