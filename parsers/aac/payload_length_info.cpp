/*
 * Reads how much payload each stream has in one subframe, guided by the multiplex configuration.
 * With common framing, streams are visited by program and layer; otherwise the data lists chunks
 * that name their stream. Both paths store lengths by stream number through ParseSlotLength, so
 * `config` must be the one in force for this frame.
 */
#include "parsers/aac/payload_length_info.h"

namespace trovix::SPL_AAC {

bool AACPayloadLengthInfo::Parse(SPL::BitstreamReader& reader, const AACLATMStreamMuxConfig& config) {
    Reset();
    if (config.allStreamsSameTimeFraming) {
        using Config = AACLATMStreamMuxConfig;
        for (uint8_t program = 0; program <= config.numProgram && program < Config::kMaxPrograms; ++program) {
            for (uint8_t layer = 0; layer <= config.numLayer[program] && layer < Config::kMaxLayers;
                 ++layer) {
                ParseSlotLength(reader, config, config.streamID[program][layer]);
            }
        }
        return Accept(reader);
    }

    // The field is one less than the number of chunks, so 0 still means one.
    const uint32_t numChunk = reader.ReadBits(4);
    for (uint32_t chunk = 0; chunk <= numChunk; ++chunk) {
        const uint32_t streamIndx = reader.ReadBits(4);
        const uint8_t program = progCIndx[chunk] = config.progSIndx[streamIndx];
        const uint8_t layer = layCIndx[chunk] = config.laySIndx[streamIndx];
        // An index outside the tables names no stream, so no length is read for that chunk.
        if (program >= AACLATMStreamMuxConfig::kMaxPrograms || layer >= AACLATMStreamMuxConfig::kMaxLayers)
            continue;
        const uint8_t id = config.streamID[program][layer];
        // The end flag follows only a length given in bytes.
        if (ParseSlotLength(reader, config, id)) AuEndFlag[id] = static_cast<uint8_t>(reader.ReadBit());
    }
    return Accept(reader);
}

bool AACPayloadLengthInfo::ParseSlotLength(SPL::BitstreamReader& reader, const AACLATMStreamMuxConfig& config,
                                           uint8_t id) {
    switch (config.frameLengthType[id]) {
        case 0: {
            // The length in bytes is the sum of bytes up to the first below 255.
            uint32_t length = 0;
            uint32_t tmp = 0;
            // Bytes 255, 255 and 10 give 520; a length of exactly 255 takes a further 0 byte. The
            // error check ends the loop when data runs out.
            do {
                tmp = reader.ReadBits(8);
                length += tmp;
            } while (tmp == 255 && !reader.HasError());
            MuxSlotLengthBytes[id] = static_cast<uint16_t>(length);
            return true;
        }
        case 3:
        case 5:
        case 7: MuxSlotLengthCoded[id] = static_cast<uint8_t>(reader.ReadBits(2)); return false;
        default: return false;
    }
}

bool AACPayloadLengthInfo::ParseBytes(ByteSpan data, const AACLATMStreamMuxConfig& config) {
    SPL::BitstreamReader reader(data);
    return Parse(reader, config);
}

}  // namespace trovix::SPL_AAC
