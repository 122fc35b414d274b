/*
 * Walks the configuration bit by bit, numbering the streams across programs and layers and filling
 * the arrays indexed by that number. Each stream's configuration is read before its frame length
 * fields, which depend on the audio object types. Fields that are not kept are still skipped at
 * their exact width, because everything after them is found by position alone.
 */
#include "parsers/aac/stream_mux_config.h"

namespace trovix::SPL_AAC {
namespace {

enum FrameLengthType : uint8_t {
    kVariableFrameLength = 0,
    kFixedFrameLength = 1,
    kReservedFrameLength = 2,
    kFirstHvxcFrameLength = 6,
};

bool is_core_coded(uint8_t audioObjectType) { return audioObjectType == 6 || audioObjectType == 20; }
bool is_celp_or_er_celp(uint8_t audioObjectType) { return audioObjectType == 8 || audioObjectType == 24; }

}  // namespace

// One to four bytes, most significant first, so the result fits 32 bits. Count bits 01 and the
// bytes 01 2C give 300.
uint32_t read_latm_value(SPL::BitstreamReader& reader) {
    const uint32_t bytes = reader.ReadBits(2) + 1;
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i) value = value << 8 | reader.ReadBits(8);
    return value;
}

bool AACLATMStreamMuxConfig::Parse(SPL::BitstreamReader& reader) {
    Reset();
    audioMuxVersion = static_cast<uint8_t>(reader.ReadBit());
    audioMuxVersionA = audioMuxVersion ? static_cast<uint8_t>(reader.ReadBit()) : 0;
    if (audioMuxVersionA != 0) return Refuse(reader);
    if (audioMuxVersion) read_latm_value(reader);  // taraBufferFullness
    allStreamsSameTimeFraming = static_cast<uint8_t>(reader.ReadBit());
    numSubFrames = static_cast<uint8_t>(reader.ReadBits(6));
    numProgram = static_cast<uint8_t>(reader.ReadBits(4));

    uint8_t stream = 0;
    // The counts are stored one less than they mean, hence the inclusive loops. At most 16
    // programs of 8 layers make 128 streams, which fits the arrays and the 8-bit counters.
    for (uint8_t program = 0; program <= numProgram; ++program) {
        numLayer[program] = static_cast<uint8_t>(reader.ReadBits(3));
        for (uint8_t layer = 0; layer <= numLayer[program]; ++layer, ++stream) {
            progSIndx[stream] = program;
            laySIndx[stream] = layer;
            streamID[program][layer] = stream;
            // The very first layer has no such bit, as there is nothing before it to reuse; the
            // short circuit keeps the reader from consuming one.
            const bool useSameConfig = (program != 0 || layer != 0) && reader.ReadBit();
            // ParseConfig has already set the status when it fails, while ParseFrameLengthType
            // only returns false and leaves that to Refuse.
            if (!useSameConfig && !ParseConfig(reader, stream)) return false;
            if (!ParseFrameLengthType(reader, program, layer, stream)) return Refuse(reader);
        }
    }

    if (reader.ReadBit()) {  // otherDataPresent
        if (audioMuxVersion) {
            read_latm_value(reader);  // otherDataLenBits
        } else {
            // otherDataLenBits, 8 bits at a time behind an escape bit
            while (reader.ReadBit() && !reader.HasError()) reader.SkipBits(8);
            // The escape bit 0 that ends the loop has 8 bits behind it too: a length of 300 is 1,
            // 00000001, 0, 00101100.
            reader.SkipBits(8);
        }
    }
    if (reader.ReadBit()) reader.SkipBits(8);  // crcCheckPresent, crcCheckSum
    return Accept(reader);
}

bool AACLATMStreamMuxConfig::ParseConfig(SPL::BitstreamReader& reader, uint8_t id) {
    // Parsed into a local, so that a failure leaves the stream's entry untouched.
    AACAudioSpecificConfig parsed;
    bool valid = false;
    if (audioMuxVersion == 0) {
        // The configuration's length is not given, so nothing can follow its core's configuration.
        valid = parsed.Parse(reader, AACAudioSpecificConfig::kUnknownLength);
    } else {
        const uint32_t ascLen = read_latm_value(reader);
        // Taken after the length is read, since the length counts from there. With 24 bits
        // announced and 16 used, 8 are skipped as fill.
        const uint64_t end = reader.GetBitPosition() + ascLen;
        valid = parsed.Parse(reader, ascLen);
        if (valid) {
            // Must come before the subtraction below, which is unsigned and would wrap.
            if (reader.GetBitPosition() > end) return SetInvalid();
            reader.SkipBits(end - reader.GetBitPosition());  // fillBits
        }
    }
    if (!valid) return parsed.NeedMoreData() ? SetNeedMoreData() : SetInvalid();
    config[id] = parsed;
    return true;
}

bool AACLATMStreamMuxConfig::ParseFrameLengthType(SPL::BitstreamReader& reader, uint8_t program,
                                                  uint8_t layer, uint8_t id) {
    frameLengthType[id] = static_cast<uint8_t>(reader.ReadBits(3));
    switch (frameLengthType[id]) {
        case kVariableFrameLength: {
            reader.SkipBits(8);  // latmBufferFullness
            // The layer below a core-coded layer may be CELP; then coreFrameOffset follows.
            const bool above_celp =
                layer > 0 && is_celp_or_er_celp(config[streamID[program][layer - 1]].audioObjectType);
            // For example, type 6 in layer 1 above type 8 in layer 0 carries 6 more bits, unless
            // all streams share their framing.
            if (!allStreamsSameTimeFraming && is_core_coded(config[id].audioObjectType) && above_celp) {
                reader.SkipBits(6);
            }
            return true;
        }
        case kFixedFrameLength: reader.SkipBits(9); return true;  // frameLength
        case kReservedFrameLength: return false;
        default:
            // CELPframeLengthTableIndex or HVXCframeLengthTableIndex
            reader.SkipBits(frameLengthType[id] < kFirstHvxcFrameLength ? 6 : 1);
            return true;
    }
}

}  // namespace trovix::SPL_AAC
