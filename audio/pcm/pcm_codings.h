// The uncompressed codings that the library turns into interleaved little-endian PCM itself: one table of
// codings, and one routine that converts runs of coded groups through the table's converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace trovix {

/// One coding. A coded group is the smallest run of whole samples of every channel; for the block codings
/// (ADPCM) it is one block, whose size the stream states.
struct PcmCoding {
    const char* name;
    uint32_t group_samples;  ///< Sample frames in one group; 0 for a block coding.
    /// Coded bytes of one group per coded channel, as a fraction: SMPTE 302M packs a channel pair's sample
    /// in 5, 6 or 7 bytes.
    uint32_t bytes_numerator;
    uint32_t bytes_denominator;
    uint32_t out_bytes;      ///< Output bytes of one sample of one channel.
    bool pads_odd_channels;  ///< HDMV LPCM codes an odd channel count with one more, silent, channel.
    /// Converts one group; `channels` are the output's.
    void (*convert)(const uint8_t* coded, uint8_t* out, uint32_t channels);
    /// A block coding: the sample frames of a block of that many bytes, 0 for a block too short to decode.
    uint32_t (*block_samples)(size_t block_bytes, uint32_t channels) = nullptr;
    /// Decodes one block into 16-bit samples; false for a block whose header is not valid.
    bool (*decode_block)(const uint8_t* coded, size_t block_bytes, uint8_t* out, uint32_t channels) = nullptr;
    /// Why a block could not be decoded.
    const char* invalid_block = nullptr;
    /// Coded bytes of a group whatever the channels: AES3 subframes come eight to a sample.
    uint32_t fixed_group_bytes = 0;
};

enum class PcmCodingId {
    dvd16,
    dvd20,
    dvd24,
    hdmv16,
    hdmv24,
    aes3_16,
    aes3_20,
    aes3_24,
    aes3_subframes16,
    aes3_subframes24,
    copy8,
    copy16,
    copy24,
    copy32,
    copy64,
    flip8,
    swap16,
    swap24,
    swap32,
    swap64,
    alaw,
    mulaw,
    ms_adpcm,
    ima_adpcm,
    ima_adpcm_qt,
};

const PcmCoding& pcm_coding(PcmCodingId id);

/// PCM of 8, 16, 20, 24, 32 or 64 bits: as it comes, big-endian, or (8 bits) unsigned; nothing for another
/// size.
std::optional<PcmCodingId> pcm_coding_of_size(uint32_t bits, bool big_endian, bool unsigned_8_bit);

/// What one stream's groups measure.
struct PcmLayout {
    const PcmCoding* coding = nullptr;
    uint32_t channels = 0;  ///< Of the output.
    uint32_t coded_group_bytes = 0;
    uint32_t group_samples = 0;    ///< Sample frames in one group.
    uint32_t out_frame_bytes = 0;  ///< Output bytes of one sample frame.
    /// Output channel c is coded channel `order[c]`; empty when they are the same.
    std::vector<uint8_t> order;

    static PcmLayout of(const PcmCoding& coding, uint32_t channels);
    /// A block coding with blocks of `block_bytes`; a layout without groups (0 bytes) when such a block
    /// holds no samples.
    static PcmLayout of_blocks(const PcmCoding& coding, uint32_t channels, uint32_t block_bytes);
    uint32_t out_group_bytes() const { return out_frame_bytes * group_samples; }
    /// The sample frames of a block of a block coding that is shorter than the others, as the last one of a
    /// stream may be; 0 for another coding, and for a block too short to decode.
    uint32_t short_block_samples(size_t block_bytes) const {
        return coding && coding->block_samples ? coding->block_samples(block_bytes, channels) : 0;
    }
};

/// Converts the whole groups of `coded` to `out`, which has room for them; answers the groups converted,
/// which stop short of the whole only at a block that cannot be decoded.
size_t convert_pcm_groups(const PcmLayout& layout, const uint8_t* coded, size_t coded_bytes, uint8_t* out);

/// Decodes a short block of a block coding (`PcmLayout::short_block_samples`) to `out`; false for a block
/// whose header is not valid.
bool convert_short_block(const PcmLayout& layout, const uint8_t* coded, size_t coded_bytes, uint8_t* out);

/// The bit-reversed byte (AES3 sends the least significant bit first).
uint8_t reversed_bits(uint8_t byte);

}  // namespace trovix
