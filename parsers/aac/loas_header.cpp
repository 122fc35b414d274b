#include "parsers/aac/loas_header.h"

namespace trovix::SPL_AAC {
namespace {

constexpr uint32_t kSyncWord = 0x2B7;
constexpr uint16_t kShortestMuxElement = 2;

}  // namespace

bool LOASAudioSyncStreamHdr::IsSyncWord(ByteSpan bytes) {
    return bytes.size() >= 2 && big_endian<2>(bytes) >> 5 == kSyncWord;
}

bool LOASAudioSyncStreamHdr::Parse(ByteSpan data) {
    Reset();
    if (data.size() < kLoasSyncWindow) return SetNeedMoreData();
    if (!IsSyncWord(data)) return SetInvalid();
    audioMuxLengthBytes = static_cast<uint16_t>(big_endian<3>(data) & 0x1FFF);
    if (audioMuxLengthBytes < kShortestMuxElement) return SetInvalid();

    // What runs out of a frame that is all there is broken; what runs out of the data may come with more.
    const bool whole_frame = data.size() >= GetFrameLength();
    const auto ran_out = [&] { return whole_frame ? SetInvalid() : SetNeedMoreData(); };
    SPL::BitstreamReader reader(data.first(std::min<size_t>(data.size(), GetFrameLength())));
    reader.SkipBits(kLoasHeaderSize * 8);

    const bool useSameStreamMux = reader.ReadBit();
    if (!useSameStreamMux) {
        // A configuration that fails, at a false sync perhaps, leaves the one kept before.
        AACLATMStreamMuxConfig parsed;
        if (!parsed.Parse(reader)) return parsed.NeedMoreData() ? ran_out() : SetInvalid();
        streamMuxConfig = parsed;
    }
    if (!streamMuxConfig.IsValid()) return SetInvalid();

    for (uint32_t i = 0; i <= streamMuxConfig.numSubFrames; ++i) {
        AACPayloadLengthInfo& lengths = payloadLengthInfo[static_cast<uint8_t>(i)];
        if (!lengths.Parse(reader, streamMuxConfig)) return ran_out();
    }
    return SetValid();
}

bool LOASAudioSyncStreamHdr::IsDifferent(const LOASAudioSyncStreamHdr& other) const {
    if (!IsValid() || !other.IsValid() || !streamMuxConfig.IsValid() || !other.streamMuxConfig.IsValid()) {
        return true;
    }
    return GetFirstConfig().samplingFrequency != other.GetFirstConfig().samplingFrequency ||
           GetFirstConfig().channelConfiguration != other.GetFirstConfig().channelConfiguration;
}

}  // namespace trovix::SPL_AAC
