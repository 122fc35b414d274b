/*
 * Walks a general audio configuration in bitstream order and keeps just one result, the channel
 * count of an embedded program config element. What it skips still matters: the reader has to stop
 * exactly where the enclosing configuration continues.
 */
#include "parsers/aac/ga_specific_config.h"

namespace trovix::SPL_AAC {
namespace {

enum ObjectType : uint8_t {
    AOT_AAC_SCALABLE = 6,
    AOT_ER_AAC_LC = 17,
    AOT_ER_AAC_LTP = 19,
    AOT_ER_AAC_SCALABLE = 20,
    AOT_ER_BSAC = 22,
    AOT_ER_AAC_LD = 23,
};

}  // namespace

bool AACGASpecificConfig::Parse(SPL::BitstreamReader& reader, uint8_t channelConfiguration,
                                uint8_t audioObjectType, uint8_t alignment_offset) {
    Reset();
    reader.SkipBits(1);                         // frameLengthFlag
    if (reader.ReadBit()) reader.SkipBits(14);  // dependsOnCoreCoder, coreCoderDelay
    const bool extensionFlag = reader.ReadBit();
    channels = 0;
    if (channelConfiguration == 0) {
        // Channel configuration 0 means the layout is spelled out here. The element's own result
        // is not looked at, since a reader that ran out is caught by Accept at the end.
        AACProgramConfigElement pce;
        pce.Parse(reader, alignment_offset);
        channels = pce.GetChannelCount();
    }
    if (audioObjectType == AOT_AAC_SCALABLE || audioObjectType == AOT_ER_AAC_SCALABLE)
        reader.SkipBits(3);  // layerNr
    if (extensionFlag) {
        // These fields exist only behind extensionFlag and differ by object type: 16 bits for type
        // 22, 3 for types 17, 19, 20 and 23, none otherwise.
        if (audioObjectType == AOT_ER_BSAC) reader.SkipBits(5 + 11);  // numOfSubFrame, layer_length
        if (audioObjectType == AOT_ER_AAC_LC || audioObjectType == AOT_ER_AAC_LTP ||
            audioObjectType == AOT_ER_AAC_SCALABLE || audioObjectType == AOT_ER_AAC_LD) {
            // aacSectionDataResilienceFlag, aacScalefactorDataResilienceFlag, aacSpectralDataResilienceFlag
            reader.SkipBits(3);
        }
        reader.SkipBits(1);  // extensionFlag3
    }
    return Accept(reader);
}

bool AACGASpecificConfig::ParseBytes(ByteSpan data, uint8_t channelConfiguration, uint8_t audioObjectType) {
    SPL::BitstreamReader reader(data);
    // Offset 0 makes byte alignment count from the first bit of `data`.
    return Parse(reader, channelConfiguration, audioObjectType, 0);
}

}  // namespace trovix::SPL_AAC
