// The header of a DTS-HD extension substream (ETSI TS 102 114 7.5) with its asset descriptors, and the
// decoder initialisation header of an LBR asset (clause 8).
#pragma once

#include <array>

#include "parsers/base/video_header.h"
#include "parsers/dts/dts_tables.h"

namespace trovix::SPL_DTS {

constexpr size_t kMaxSubstreams = 4;
constexpr size_t kMaxAssets = 8;
constexpr size_t kMaxMixOutConfigs = 4;

enum AssetCodingMode : uint8_t {
    kCodingComponents = 0,
    kLosslessCoding = 1,
    kLowBitRateCoding = 2,
    kAuxiliaryCoding = 3
};

/// One asset descriptor. Its fields of the static part keep their values when a header has none.
struct DTSHDAsset {
    uint16_t descriptorSize;  ///< Bytes, from its first bit.
    uint8_t assetIndex;
    uint8_t typeDescriptorPresent;
    uint8_t typeDescriptor;
    uint8_t languagePresent;
    uint32_t language;
    uint8_t infoTextPresent;
    uint16_t infoTextSize;
    uint8_t bitResolution;
    uint32_t maxSampleRate;  ///< Hz.
    uint16_t totalChannels;
    uint8_t embeddedStereo;
    uint8_t embeddedSixChannel;
    uint16_t speakerActivityMask;
    uint8_t representationType;  ///< 4 when not in the descriptor.
    uint8_t codingMode;          ///< `AssetCodingMode`.
    uint16_t coreExtensionMask;  ///< With coding mode 0.
};

struct DTSHDSubStreamFields {
    uint32_t nExtSSIndex;
    uint32_t headerSize;      ///< Bytes, nuExtSSHeaderSize + 1.
    uint32_t substreamSize;   ///< Bytes of the whole substream, nuExtSSFsize + 1.
    uint16_t referenceClock;  ///< Hz.
    uint8_t nuExSSFrameDurationCode;
    uint8_t nuNumAudioPresnt;
    uint8_t nuNumAssets;
    uint8_t bStaticFieldsPresent;
    uint8_t bMixMetadataEnbl;
    uint32_t nuNumMixOutConfigs;
    std::array<uint32_t, kMaxMixOutConfigs> mixOutChannels;
    std::array<uint32_t, kMaxAssets> assetSizes;
    std::array<DTSHDAsset, kMaxAssets> assets;
    uint8_t lbrPresent;  ///< The first asset begins with an LBR decoder initialisation header.
    uint8_t lbrHeaderType;
    uint8_t lbrSampleRateCode;
    uint16_t lbrSpeakerMask;
    uint16_t lbrVersion;
    uint8_t lbrCompressionFlags;    ///< Bit 0 set: 24-bit samples.
    uint8_t lbrBitRateHighNibbles;  ///< The low nibble belongs to the unscaled bit rate.
    uint16_t lbrUnscaledBitRateLow;
    uint16_t lbrScaledBitRateLow;
};

/// `Reset` clears the outcome and the LBR header. What a header without static fields leaves out keeps the
/// value of the last one with them.
class DTSHDSubStreamHeader : public SPL::HeaderOf<DTSHDSubStreamFields> {
public:
    /// Parses the substream that begins at `data`, which must hold all of it. A substream whose sync, header
    /// checksum or sizes are wrong is refused without a flag.
    bool Parse(ByteSpan data);
    void Reset() override;

    /// 64 58 20 25.
    static bool IsSyncWord(ByteSpan bytes);

private:
    bool ParseStaticFields(SPL::BitstreamReader& reader);
    bool ParseAssetDescriptors(ByteSpan header, SPL::BitstreamReader& reader);
    void ParseAssetDescriptor(SPL::BitstreamReader& reader, DTSHDAsset& asset);
    void ParseLbrHeader(ByteSpan payload);
};

}  // namespace trovix::SPL_DTS
