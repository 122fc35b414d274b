/*
 * Reads the header of one extension substream and, when its first asset is low bit rate coded, the
 * start of that asset's payload. `Parse` settles sync, sizes and checksum first, then takes the
 * static fields, the asset sizes and the asset descriptors in bit order, because earlier fields
 * give the widths and counts of later ones. The results stay in the object between calls: a header
 * without static fields is read with the mixing setup and channel counts of an earlier one.
 */
#include "parsers/dts/substream_header.h"

#include <algorithm>

namespace trovix::SPL_DTS {
namespace {

constexpr uint8_t kSync[] = {0x64, 0x58, 0x20, 0x25};
constexpr size_t kSyncSize = sizeof kSync;
/// The header checksum covers the bytes from nExtSSIndex to the checksum itself.
constexpr size_t kChecksumFrom = 5;
constexpr uint32_t kReservedClockCode = 3;
constexpr uint32_t kLbrSync = 0x0A801921;
constexpr uint32_t kLbrDecoderInitialisation = 2;
constexpr uint8_t kNoRepresentationType = 4;

/// CRC-16 of ITU-T V.41 (generator 0x1021), from all ones; a block that ends in its own checksum gives 0.
uint16_t checksum_of(ByteSpan bytes) {
    // The register is wider than the checksum. Bits shifted past bit 15 stay in the upper half,
    // where the test of 0x8000 does not see them, and the final cast drops them.
    uint32_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= uint32_t{byte} << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return static_cast<uint16_t>(crc);
}

// The cast keeps eight bits, so `count` must not exceed 8.
uint8_t read8(SPL::BitstreamReader& reader, uint32_t count) {
    return static_cast<uint8_t>(reader.ReadBits(count));
}

/// Passes over the coefficient codes, `code_bits` each, of every set bit of a mask of `mask_bits`.
void skip_coded_mask(SPL::BitstreamReader& reader, uint32_t mask_bits, uint32_t code_bits) {
    // The mask is read while the argument is worked out, so the skip starts right behind it. With
    // 6 mask bits 101000 and 5-bit codes, 6 bits are read and 2 * 5 = 10 are skipped.
    reader.SkipBits(uint64_t{code_bits} * static_cast<uint32_t>(std::popcount(reader.ReadBits(mask_bits))));
}

}  // namespace

bool DTSHDSubStreamHeader::IsSyncWord(ByteSpan bytes) {
    return bytes.size() >= kSyncSize && std::equal(std::begin(kSync), std::end(kSync), bytes.begin());
}

void DTSHDSubStreamHeader::Reset() {
    BaseHeaderSimple::Reset();
    // Clearing the flag is enough: the other LBR fields may still hold an earlier header's values
    // and count only while `lbrPresent` is 1.
    lbrPresent = 0;
}

// Too few bytes end in `SetNeedMoreData`, a wrong header in a plain false. The index and both
// sizes are stored before the checksum is tested, so after a failure they may belong to a false
// sync.
bool DTSHDSubStreamHeader::Parse(ByteSpan data) {
    Reset();
    if (data.size() < kSyncSize) return SetNeedMoreData();
    if (!IsSyncWord(data)) return false;

    SPL::BitstreamReader reader(data);
    reader.SkipBits(8 * kSyncSize + 8);  // UserDefinedBits
    nExtSSIndex = reader.ReadBits(2);
    const bool long_sizes = reader.ReadFlag();  // bHeaderSizeType
    // Sizes are stored less one, so a field of 0x3F means 64 bytes. The short form reaches 256
    // bytes of header and 65536 of substream, the long form 4096 and 1048576.
    headerSize = reader.ReadBits(long_sizes ? 12 : 8) + 1;
    substreamSize = reader.ReadBits(long_sizes ? 20 : 16) + 1;
    // This must come before the checksum, whose span reaches to `headerSize`.
    if (reader.HasError() || headerSize > data.size()) return SetNeedMoreData();
    // The checksum is tested before the substream's size, so that a false sync does not hold up the stream.
    if (headerSize <= kChecksumFrom || headerSize > substreamSize ||
        checksum_of(data.subspan(kChecksumFrom, headerSize - kChecksumFrom)) != 0)
        return false;
    if (substreamSize > data.size()) return SetNeedMoreData();

    // What follows lies within the header.
    const ByteSpan header = data.first(headerSize);
    // A second reader, limited to the header, makes a field that runs over the header's end an
    // error instead of letting it read payload bytes. It takes over the position of the first, so
    // its positions also count from the sync word.
    SPL::BitstreamReader fields(header);
    fields.SkipBits(reader.GetBitPosition());
    if (!ParseStaticFields(fields)) return false;
    // `nuNumAssets` is a 3-bit field plus one, or 1 without static fields, so it stays within the
    // 8 entries of the arrays.
    for (uint32_t asset = 0; asset < nuNumAssets; ++asset) {
        assetSizes[asset] = fields.ReadBits(long_sizes ? 20 : 16) + 1;
    }
    if (fields.HasError() || !ParseAssetDescriptors(header, fields)) return false;
    // The outcome of the LBR header does not affect validity: if it cannot be read, the substream
    // is still valid and `lbrPresent` stays 0.
    if (assets[0].codingMode == kLowBitRateCoding)
        ParseLbrHeader(data.first(substreamSize).subspan(headerSize));
    return SetValid();
}

bool DTSHDSubStreamHeader::ParseStaticFields(SPL::BitstreamReader& reader) {
    bStaticFieldsPresent = read8(reader, 1);
    // Just the two counts get defaults here. `bMixMetadataEnbl` and the mix configurations keep
    // their values and go on deciding how the asset descriptors are read.
    if (bStaticFieldsPresent == 0) {
        nuNumAudioPresnt = 1;
        nuNumAssets = 1;
        return !reader.HasError();
    }
    const uint32_t clock_code = reader.ReadBits(2);
    if (clock_code == kReservedClockCode) return false;
    referenceClock = static_cast<uint16_t>(reference_clock_of(clock_code));
    nuExSSFrameDurationCode = read8(reader, 3);
    if (reader.ReadFlag()) reader.SkipBits(36);  // nuTimeStamp, nLSB
    nuNumAudioPresnt = static_cast<uint8_t>(read8(reader, 3) + 1);
    nuNumAssets = static_cast<uint8_t>(read8(reader, 3) + 1);

    // There can be 8 presentations, as many as assets, so `kMaxAssets` is large enough here too.
    std::array<uint32_t, kMaxAssets> active_substreams{};  // nuActiveExSSMask of each presentation
    for (uint32_t presentation = 0; presentation < nuNumAudioPresnt; ++presentation) {
        active_substreams[presentation] = reader.ReadBits(nExtSSIndex + 1);
    }
    // The masks of all presentations come before the first asset mask, hence two loops. With
    // `nExtSSIndex` 1 and a mask of 10 in binary, one asset mask of 8 bits follows for that
    // presentation.
    for (uint32_t presentation = 0; presentation < nuNumAudioPresnt; ++presentation) {
        for (uint32_t substream = 0; substream <= nExtSSIndex; ++substream) {
            if ((active_substreams[presentation] >> substream & 1) != 0)
                reader.SkipBits(8);  // nuActiveAssetMask
        }
    }
    if ((bMixMetadataEnbl = read8(reader, 1)) != 0) {
        reader.SkipBits(2);  // nuMixMetadataAdjLevel
        const uint32_t mask_bits = 4 * (reader.ReadBits(2) + 1);
        // At most 4, the size of `mixOutChannels`. The descriptors need these channel counts to
        // know how many scales and coefficients to pass over.
        nuNumMixOutConfigs = reader.ReadBits(2) + 1;
        for (uint32_t config = 0; config < nuNumMixOutConfigs; ++config) {
            mixOutChannels[config] = speaker_mask_channels(reader.ReadBits(mask_bits));
        }
    }
    return !reader.HasError();
}

/// Each descriptor states its size, by which the next is found whatever this one holds.
bool DTSHDSubStreamHeader::ParseAssetDescriptors(ByteSpan header, SPL::BitstreamReader& reader) {
    for (uint32_t index = 0; index < nuNumAssets; ++index) {
        const uint64_t start = reader.GetBitPosition();
        DTSHDAsset& asset = assets[index];
        ParseAssetDescriptor(reader, asset);
        // The size counts from the descriptor's first bit, so `start` is taken before parsing. A
        // descriptor of 40 bytes that starts at bit 200 ends at bit 520.
        const uint64_t end = start + 8 * uint64_t{asset.descriptorSize};
        if (end > 8 * header.size()) return false;
        // `end` counts from the start of the header, so the reader is set back there before it
        // skips. This also works when the fields read went beyond the stated size.
        reader.SetData(header);
        reader.SkipBits(end);
    }
    return true;
}

// Reads as far as the coding mode and, for mode 0, the extension mask; the caller steps over the
// rest by `descriptorSize`. Fields that are not needed are still passed over bit by bit, since the
// coding mode lies behind them.
void DTSHDSubStreamHeader::ParseAssetDescriptor(SPL::BitstreamReader& reader, DTSHDAsset& asset) {
    asset.descriptorSize = static_cast<uint16_t>(reader.ReadBits(9) + 1);
    asset.assetIndex = read8(reader, 3);
    if (bStaticFieldsPresent != 0) {
        if ((asset.typeDescriptorPresent = read8(reader, 1)) != 0) asset.typeDescriptor = read8(reader, 4);
        if ((asset.languagePresent = read8(reader, 1)) != 0) asset.language = reader.ReadBits(24);
        if ((asset.infoTextPresent = read8(reader, 1)) != 0) {
            asset.infoTextSize = static_cast<uint16_t>(reader.ReadBits(10) + 1);
            reader.SkipBits(8 * uint64_t{asset.infoTextSize});
        }
        asset.bitResolution = static_cast<uint8_t>(read8(reader, 5) + 1);
        asset.maxSampleRate = asset_sample_rate_of(reader.ReadBits(4));
        asset.totalChannels = static_cast<uint16_t>(reader.ReadBits(8) + 1);
        // The asset may hold values of an earlier header, and the branches below do not set these
        // three in every case.
        asset.embeddedStereo = 0;
        asset.embeddedSixChannel = 0;
        asset.representationType = kNoRepresentationType;
        if (reader.ReadFlag()) {  // bOne2OneMapChannels2Speakers
            if (asset.totalChannels > 2) asset.embeddedStereo = read8(reader, 1);
            if (asset.totalChannels > 6) asset.embeddedSixChannel = read8(reader, 1);
            // The layout masks further down have this width too: 4 to 16 bits if a speaker mask is
            // given, otherwise 16.
            uint32_t mask_bits = 16;
            if (reader.ReadFlag()) {  // bSpkrMaskEnabled
                mask_bits = 4 * (reader.ReadBits(2) + 1);
                asset.speakerActivityMask = static_cast<uint16_t>(reader.ReadBits(mask_bits));
            }
            const uint32_t remap_sets = reader.ReadBits(3);
            std::array<uint32_t, 8> layouts{};  // nuStndrSpkrLayoutMask
            // All layout masks come before the first set of remapping codes, so they are kept
            // until the second loop. The 3-bit count gives at most 7 sets.
            for (uint32_t set = 0; set < remap_sets; ++set) layouts[set] = reader.ReadBits(mask_bits);
            for (uint32_t set = 0; set < remap_sets; ++set) {
                const uint32_t decoded_channels = reader.ReadBits(5) + 1;  // nuNumDecCh4Remap
                for (uint32_t speaker = speaker_mask_channels(layouts[set]); speaker > 0; --speaker) {
                    skip_coded_mask(reader, decoded_channels, 5);  // nuRemapDecChMask, nuSpkrRemapCodes
                }
            }
        } else {
            asset.representationType = read8(reader, 3);
        }
    }

    const bool drc_present = reader.ReadFlag();
    if (drc_present) reader.SkipBits(8);                               // nuDRCCode
    if (reader.ReadFlag()) reader.SkipBits(5);                         // nuDialNormCode
    if (drc_present && asset.embeddedStereo != 0) reader.SkipBits(8);  // nuDRC2ChDmixCode
    // The order of the test matters: the flag is in the stream only if mixing metadata is enabled,
    // and reading it otherwise would shift all later fields by one bit.
    if (bMixMetadataEnbl != 0 && reader.ReadFlag()) {                  // bMixMetadataPresent
        reader.SkipBits(7);                                 // bExternalMixFlag, nuPostMixGainAdjCode
        // Values 0 to 2 are followed by a 3-bit limit, value 3 by an 8-bit code.
        reader.SkipBits(reader.ReadBits(2) < 3 ? 3 : 8);    // nuControlMixerDRC, its limit or code
        const bool per_channel_scales = reader.ReadFlag();  // bEnblPerChMainAudioScale
        for (uint32_t config = 0; config < nuNumMixOutConfigs; ++config) {
            reader.SkipBits(6 * uint64_t{per_channel_scales ? mixOutChannels[config] : 1});
        }
        // An absent downmix counts 0 channels and so takes no bits. With 8 channels and both
        // downmixes embedded, each configuration has 8 + 6 + 2 = 16 coefficient masks.
        const uint32_t downmixes[] = {asset.totalChannels, asset.embeddedSixChannel != 0 ? 6u : 0u,
                                      asset.embeddedStereo != 0 ? 2u : 0u};
        for (uint32_t config = 0; config < nuNumMixOutConfigs; ++config) {
            for (const uint32_t channels : downmixes) {
                for (uint32_t channel = 0; channel < channels; ++channel) {
                    skip_coded_mask(reader, mixOutChannels[config], 6);  // nuMixMapMask, nuMixCoeffs
                }
            }
        }
    }
    asset.codingMode = read8(reader, 2);
    if (asset.codingMode == kCodingComponents)
        asset.coreExtensionMask = static_cast<uint16_t>(reader.ReadBits(12));
}

/// The LBR component, which is all of an asset of coding mode 2, opens with its decoder initialisation.
void DTSHDSubStreamHeader::ParseLbrHeader(ByteSpan payload) {
    SPL::BitstreamReader reader(payload);
    if (reader.ReadBits(32) != kLbrSync || reader.HasError()) return;
    lbrHeaderType = read8(reader, 8);
    // The type is stored even if it is another one, while `lbrPresent` then stays 0.
    if (lbrHeaderType != kLbrDecoderInitialisation) return;
    const uint8_t sample_rate_code = read8(reader, 8);
    const auto speaker_mask = static_cast<uint16_t>(reader.ReadBits(16));
    const auto version = static_cast<uint16_t>(reader.ReadBits(16));
    const uint8_t compression_flags = read8(reader, 8);
    const uint8_t high_nibbles = read8(reader, 8);
    const auto unscaled_low = static_cast<uint16_t>(reader.ReadBits(16));
    const auto scaled_low = static_cast<uint16_t>(reader.ReadBits(16));
    // The values wait in locals until all have been read, so a payload that is cut short does not
    // leave a mixture of old and new ones.
    if (reader.HasError()) return;
    lbrPresent = 1;
    lbrSampleRateCode = sample_rate_code;
    lbrSpeakerMask = speaker_mask;
    lbrVersion = version;
    lbrCompressionFlags = compression_flags;
    lbrBitRateHighNibbles = high_nibbles;
    lbrUnscaledBitRateLow = unscaled_low;
    lbrScaledBitRateLow = scaled_low;
}

}  // namespace trovix::SPL_DTS
