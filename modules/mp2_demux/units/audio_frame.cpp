/*
 * Turns the first bytes of a sync-word audio frame into an `AudioFrame`: its coding, size in
 * bytes, and samples and rate where the header tells. `read_audio_frame` checks the length,
 * `any_frame` picks a reader by the sync word, and the reader answers with an empty frame of size
 * 0 when a field has a value it does not accept. Nothing is kept between calls, so a match is only
 * a candidate that the caller has to confirm by what follows it. The two search functions let a
 * caller out of sync jump to the next byte that could begin a sync word.
 */
#include "modules/mp2_demux/units/audio_frame.h"

#include <algorithm>
#include <array>

#include "parsers/base/bitstream_reader.h"

namespace trovix::mp2 {
namespace {

/// ISO/IEC 11172-3 2.4.2.3 and ISO/IEC 13818-3 2.4.2.3.
AudioFrame mpeg_audio_frame(uint32_t word) {
    static constexpr uint16_t kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static constexpr uint32_t kFrequencies[] = {44100, 48000, 32000};
    const uint32_t version = word >> 19 & 3, layer = 4 - (word >> 17 & 3), rate = word >> 12 & 15;
    const uint32_t frequency = word >> 10 & 3, padding = word >> 9 & 1, mode = word >> 6 & 3;
    // Reserved values are refused, and so is rate 0, the free format, whose size cannot be worked
    // out from the header.
    if (version == 1 || layer == 4 || rate == 0 || rate == 15 || frequency == 3) return {};
    const bool is_mpeg1 = version == 3;
    const uint32_t bits = 1000 * kRates[is_mpeg1 ? layer - 1 : layer == 1 ? 3 : 4][rate];
    // The lower versions halve or quarter the MPEG-1 frequency: 44100 becomes 22050 or 11025.
    const uint32_t hertz = kFrequencies[frequency] >> (is_mpeg1 ? 0 : version == 2 ? 1 : 2);
    AudioFrame frame{.codec = Codec::mpeg_audio,
                     .samples = layer == 1                ? 384u
                                : layer == 3 && !is_mpeg1 ? 576u
                                                          : 1152u,
                     .sample_rate = hertz,
                     .channels = static_cast<uint16_t>(mode == 3 ? 1 : 2),
                     .layer = static_cast<uint16_t>(layer),
                     .bit_rate = bits};
    frame.size = layer == 1 ? (12 * bits / hertz + padding) * 4
                            : (layer == 3 && !is_mpeg1 ? 72 : 144) * bits / hertz + padding;
    return frame;
}

constexpr uint32_t kAacFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};

/// ISO/IEC 13818-7 6.2 and ISO/IEC 14496-3 1.A.2.
AudioFrame adts_frame(ByteSpan bytes) {
    // The fields read and skipped below add up to exactly these 56 bits, so a changed skip shifts
    // all that follow.
    SPL::BitstreamReader reader(bytes.first(7));
    reader.SkipBits(18);
    const uint32_t frequency = reader.ReadBits(4);
    reader.SkipBits(1);
    const uint32_t channels = reader.ReadBits(3);
    reader.SkipBits(4);
    const uint32_t size = reader.ReadBits(13);
    reader.SkipBits(11);
    const uint32_t blocks = reader.ReadBits(2) + 1;
    if (frequency >= std::size(kAacFrequencies)) return {};
    // The size includes the header. Channel configuration 7 means eight channels; 0 stays 0, as
    // this header does not give the layout.
    return {.codec = Codec::aac_adts,
            .size = size,
            .samples = 1024 * blocks,
            .sample_rate = kAacFrequencies[frequency],
            .channels = static_cast<uint16_t>(channels == 7 ? 8 : channels)};
}

/// The AudioSpecificConfig of the StreamMuxConfig of ISO/IEC 14496-3 1.7.3, where the frame carries one.
AudioFrame latm_frame(ByteSpan bytes) {
    // The 13-bit length does not count the three bytes that hold it and the sync word. The early
    // returns below keep this size but leave samples and rate at 0, so the frame can still be cut.
    AudioFrame frame{.codec = Codec::aac_latm, .size = 3 + (big_endian<2>(bytes, 1) & 0x1FFF)};
    SPL::BitstreamReader reader(bytes.subspan(3));
    const bool use_same_stream_mux = reader.ReadFlag();
    if (use_same_stream_mux || reader.ReadFlag()) return frame;  // audioMuxVersion 1 is not read.
    reader.SkipBits(1);                                          // allStreamsSameTimeFraming
    const uint32_t sub_frames = reader.ReadBits(6) + 1;
    if (reader.ReadBits(4) != 0 || reader.ReadBits(3) != 0) return frame;  // One program of one layer.
    // audioObjectType (1.6.2.1), which does not change the framing: 31 escapes to six more bits.
    constexpr uint32_t kObjectTypeEscape = 31;
    if (reader.ReadBits(5) == kObjectTypeEscape) reader.SkipBits(6);
    const uint32_t frequency = reader.ReadBits(4);
    // Index 15 is followed by the rate itself in 24 bits; 13 and 14 are reserved and give 0.
    const uint32_t rate = frequency == 15  ? reader.ReadBits(24)
                          : frequency < 13 ? kAacFrequencies[frequency]
                                           : 0;
    const uint32_t channels = reader.ReadBits(4);
    if (reader.HasError()) return frame;
    frame.samples = 1024 * sub_frames;
    frame.sample_rate = rate;
    frame.channels = static_cast<uint16_t>(channels == 7 ? 8 : channels);
    return frame;
}

constexpr std::array<uint16_t, 8> kAc3Channels = {2, 1, 2, 3, 3, 4, 4, 5};

/// ATSC A/52 5.3; `swap` is 1 for a stream with the bytes of its words swapped.
AudioFrame ac3_frame(ByteSpan bytes, size_t swap) {
    static constexpr uint32_t kRates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
    std::array<uint8_t, kAudioHeaderBytes> header;
    // With `swap` 1 the index turns 0, 1, 2, 3 into 1, 0, 3, 2, which restores the byte order. The
    // header length is even, so the index stays within it.
    for (size_t i = 0; i < header.size(); ++i) header[i] = bytes[i ^ swap];
    const uint32_t bsid = header[5] >> 3;
    if (bsid > 16) return {};
    if (bsid > 10) {  // E-AC-3, annex E.
        SPL::BitstreamReader reader(ByteSpan(header).subspan(2));
        const uint32_t stream_type = reader.ReadBits(2);
        reader.SkipBits(3);
        const uint32_t size = 2 * (reader.ReadBits(11) + 1);
        const uint32_t fscod = reader.ReadBits(2);
        const uint32_t code = reader.ReadBits(2);
        const uint32_t acmod = reader.ReadBits(3);
        const bool lfe = reader.ReadFlag();
        // With `fscod` 3, `code` selects a halved frequency instead of the block count, and the
        // frame has six blocks: `code` 0 then means 24000 Hz and 1536 samples.
        if (stream_type == 3 || (fscod == 3 && code == 3)) return {};
        static constexpr uint32_t kBlocks[] = {1, 2, 3, 6};
        static constexpr uint32_t kFrequencies[] = {48000, 44100, 32000};
        return {.codec = Codec::eac3,
                .size = size,
                .samples = 256 * (fscod == 3 ? 6 : kBlocks[code]),
                .sample_rate = fscod == 3 ? kFrequencies[code] / 2 : kFrequencies[fscod],
                .channels = static_cast<uint16_t>(kAc3Channels[acmod] + lfe),
                .extends_previous = stream_type == 1};
    }
    const uint32_t fscod = header[4] >> 6, code = header[4] & 63;
    // Two codes share each of the 19 rates, so 37 is the last that `kRates` can answer.
    if (fscod == 3 || code > 37) return {};
    const uint32_t rate = kRates[code / 2];
    SPL::BitstreamReader reader(ByteSpan(header).subspan(6));
    const uint32_t acmod = reader.ReadBits(3);
    // These optional mix fields stand between the channel mode and the LFE flag. Mode 7 has the
    // first two, mode 2 only the last; one skipped wrongly would make the flag a different bit.
    if ((acmod & 1) && acmod != 1) reader.SkipBits(2);
    if (acmod & 4) reader.SkipBits(2);
    if (acmod == 2) reader.SkipBits(2);
    const bool lfe = reader.ReadFlag();
    static constexpr uint32_t kFrequencies[] = {48000, 44100, 32000};
    // At 44100 Hz the frame is no whole number of words, so odd codes are one word longer: 448
    // kbit/s gives 975 words or 976, that is 1950 or 1952 bytes.
    return {.codec = Codec::ac3,
            .size = fscod == 0   ? 4 * rate
                    : fscod == 2 ? 6 * rate
                                 : 2 * (rate * 320 / 147 + (code & 1)),
            .samples = 1536,
            .sample_rate = kFrequencies[fscod],
            .channels = static_cast<uint16_t>(kAc3Channels[acmod] + lfe),
            .bit_rate = rate * 1000};
}

/// The core frame header of ETSI TS 102 114 5.3.1.
AudioFrame dts_frame(ByteSpan bytes) {
    static constexpr uint32_t kFrequencies[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                                  44100, 0,    0,     12000, 24000, 48000, 0,     0};
    static constexpr uint16_t kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    SPL::BitstreamReader reader(bytes.subspan(4, 8));
    reader.SkipBits(7);
    const uint32_t blocks = reader.ReadBits(7) + 1;
    const uint32_t size = reader.ReadBits(14) + 1;
    const uint32_t mode = reader.ReadBits(6);
    const uint32_t frequency = reader.ReadBits(4);
    reader.SkipBits(15);
    const uint32_t lfe = reader.ReadBits(2);
    // Shorter frames than the format allows are refused, which also weeds out chance matches of
    // the sync word.
    if (blocks < 6 || size < 96 || kFrequencies[frequency] == 0) return {};
    return {.codec = Codec::dts,
            .size = size,
            .samples = 32 * blocks,
            .sample_rate = kFrequencies[frequency],
            .channels = static_cast<uint16_t>((mode < 16 ? kChannels[mode] : 2) + (lfe != 0))};
}

/// The extension substream header of ETSI TS 102 114 7.5.2.
AudioFrame dts_hd_frame(ByteSpan bytes) {
    // The 48 bits begin with three bits, the last of them `is_wide`, then a header size of 8 or 12
    // bits and the frame size of 16 or 20. Hence the shifts: 48 - 3 - 8 - 16 = 21 and 48 - 3 - 12
    // - 20 = 13.
    const uint64_t fields = big_endian<6>(bytes, 5);
    const bool is_wide = bytes[5] & 0x20;
    return {.codec = Codec::dts,
            .size = 1 + (is_wide ? fields >> 13 & 0xFFFFF : fields >> 21 & 0xFFFF),
            .extends_previous = true};
}

/// The first bytes of the sync words that `any_frame` knows, in its order: ADTS and MPEG audio, LATM, AC-3
/// in either byte order, DTS, DTS-HD.
constexpr std::array<uint8_t, 6> kFirstSyncBytes = {0xFF, 0x56, 0x0B, 0x77, 0x7F, 0x64};

// Built from the list above, so a sync word added to `any_frame` needs its first byte there too,
// or the search would pass over its frames.
constexpr std::array<bool, 256> kBeginsSyncWord = [] {
    std::array<bool, 256> table{};
    for (const uint8_t byte : kFirstSyncBytes) table[byte] = true;
    return table;
}();

AudioFrame any_frame(ByteSpan bytes) {
    const uint32_t word = big_endian<4>(bytes);
    // ADTS has to be tested first: its twelve set bits also satisfy the eleven-bit test for MPEG
    // audio. The mask requires layer bits of 0 and ignores the version and protection bits.
    if ((word & 0xFFF60000) == 0xFFF00000) return adts_frame(bytes);
    if (word >> 21 == 0x7FF) return mpeg_audio_frame(word);
    if (word >> 21 == 0x2B7) return latm_frame(bytes);
    if (word >> 16 == 0x0B77 || word >> 16 == 0x770B) return ac3_frame(bytes, bytes[0] == 0x77);
    if (word == 0x7FFE8001) return dts_frame(bytes);
    if (word == 0x64582025) return dts_hd_frame(bytes);
    return {};
}

}  // namespace

std::optional<AudioFrame> read_audio_frame(ByteSpan bytes) {
    // The readers index and take subspans without checks of their own and rely on this length.
    if (bytes.size() < kAudioHeaderBytes) return {};
    const AudioFrame frame = any_frame(bytes);
    // Drops the empty frames of the readers, and guarantees callers that a frame moves them on by
    // at least seven bytes.
    if (frame.size < 7) return {};
    return frame;
}

size_t first_possible_frame(ByteSpan bytes, size_t from) {
    size_t at = from;
    while (at < bytes.size() && !kBeginsSyncWord[bytes[at]]) ++at;
    // Matters when `from` already lies beyond the end.
    return std::min(at, bytes.size());
}

size_t next_possible_frame(ByteSpan bytes, size_t from) { return first_possible_frame(bytes, from + 1); }

}  // namespace trovix::mp2
