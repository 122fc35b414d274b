#include "modules/mp2_demux/units/audio_frame.h"

namespace trovix::mp2 {
namespace {

size_t mpeg_audio_size(uint32_t word) {
    static constexpr uint16_t kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static constexpr uint32_t kFrequencies[] = {44100, 48000, 32000};
    const uint32_t version = word >> 19 & 3, layer = 4 - (word >> 17 & 3), rate = word >> 12 & 15;
    const uint32_t frequency = word >> 10 & 3, padding = word >> 9 & 1;
    if (version == 1 || layer == 4 || rate == 0 || rate == 15 || frequency == 3) return 0;
    const uint32_t bits = 1000 * kRates[version == 3 ? layer - 1 : layer == 1 ? 3 : 4][rate];
    const uint32_t hertz = kFrequencies[frequency] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (layer == 1) return (12 * bits / hertz + padding) * 4;
    return (layer == 3 && version != 3 ? 72 : 144) * bits / hertz + padding;
}

AudioFrame ac3_frame(ByteSpan bytes, size_t swap) {
    static constexpr uint32_t kRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
    const uint32_t bsid = bytes[5 ^ swap] >> 3, fscod = bytes[4 ^ swap] >> 6, code = bytes[4 ^ swap] & 63;
    if (bsid > 16) return {};
    if (bsid > 10) return {Codec::eac3, 2u * ((bytes[2 ^ swap] & 7) << 8 | bytes[3 ^ swap]) + 2};
    if (fscod == 3 || code > 37) return {};
    const uint32_t rate = kRates[code / 2];
    return {Codec::ac3, fscod == 0 ? 4 * rate : fscod == 2 ? 6 * rate : 2 * (rate * 320 / 147 + (code & 1))};
}

AudioFrame any_frame(ByteSpan bytes) {
    const uint32_t word = big_endian<4>(bytes);
    if ((word & 0xFFF60000) == 0xFFF00000) return {Codec::aac_adts, big_endian<3>(bytes, 3) >> 5 & 0x1FFF};
    if (word >> 21 == 0x7FF) return {Codec::mpeg_audio, mpeg_audio_size(word)};
    if (word >> 21 == 0x2B7) return {Codec::aac_latm, 3 + (word >> 8 & 0x1FFF)};
    if (word >> 16 == 0x0B77 || word >> 16 == 0x770B) return ac3_frame(bytes, bytes[0] == 0x77);
    if (word == 0x7FFE8001) return {Codec::dts, 1 + (big_endian<3>(bytes, 5) >> 4 & 0x3FFF)};
    if (word != 0x64582025) return {};
    const uint64_t fields = big_endian<6>(bytes, 5);
    return {Codec::dts, 1 + (bytes[5] & 0x20 ? fields >> 13 & 0xFFFFF : fields >> 21 & 0xFFFF)};
}

}  // namespace

std::optional<AudioFrame> read_audio_frame(ByteSpan bytes) {
    if (bytes.size() < kAudioHeaderBytes) return {};
    const AudioFrame frame = any_frame(bytes);
    if (frame.size < 7) return {};
    return frame;
}

}  // namespace trovix::mp2
