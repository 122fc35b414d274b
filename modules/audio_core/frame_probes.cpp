/*
 * Tells, for each self-framed format, whether a frame begins at the first byte given, how long it
 * is and what its header says. A probe does not search: it answers `no_frame`, `need_more` or
 * `frame`, and the splitter moves on, waits or cuts accordingly. A `frame` answer may name a size
 * beyond the bytes given, so the caller must compare the two. Most probes parse into a fresh
 * header on each call; the LOAS probe keeps its header between calls and so needs `reset` when the
 * stream restarts.
 */
#include "modules/audio_core/frame_probes.h"

#include "parsers/aac/adts_header.h"
#include "parsers/aac/loas_header.h"
#include "parsers/ac3/ac3_header.h"
#include "parsers/mpa/aes_header.h"

namespace trovix::adec {
namespace {

FrameStart outcome_of(const SPL::BaseHeaderSimple& header, uint32_t size) {
    // Asked first, since a header that is still incomplete need not be valid yet, and `no_frame`
    // would make the splitter skip its first byte. A size of 0 is refused because the splitter
    // would never get past such a frame.
    if (header.NeedMoreData()) return {.result = FrameStart::need_more};
    if (!header.IsValid() || size == 0) return {};
    return {.result = FrameStart::frame, .size = size};
}

class MpegAudioProbe final : public FrameProbe {
public:
    FrameStart start(ByteSpan bytes) override {
        SPL_AES::AESHdr header;
        header.Parse(bytes);
        FrameStart found = outcome_of(header, header.GetFrameLength());
        if (found.result != FrameStart::frame) return found;
        found.info = {.samples = SPL_AES::samples_per_frame_of(header.version, header.layer),
                      .sample_rate = static_cast<uint32_t>(header.sampleRate),
                      .channels = header.mode == SPL_AES::AESHdr::kMonoMode ? 1u : 2u,
                      .bit_rate = header.bitRate};
        return found;
    }
};

class AdtsProbe final : public FrameProbe {
public:
    FrameStart start(ByteSpan bytes) override {
        SPL_AAC::AACHdr header;
        header.Parse(bytes);
        FrameStart found = outcome_of(header, header.GetFrameLength());
        if (found.result != FrameStart::frame) return found;
        // The header field holds the number of blocks less one, so 0 means one block.
        const uint32_t samples =
            SPL_AAC::kSamplesPerRawDataBlock * (uint32_t{header.number_of_raw_data_blocks_in_frame} + 1);
        // The bit rate is worked out from this one frame and so varies from frame to frame. With
        // 1024 samples, 371 bytes at 44100 Hz give 371 * 8 * 44100 / 1024 = 127821. The product
        // needs 64 bits: 8191 bytes at 96000 Hz already pass the range of 32.
        found.info = {.samples = samples,
                      .sample_rate = header.sample_rate,
                      .channels = header.channels,
                      .bit_rate = static_cast<uint32_t>(uint64_t{header.aac_frame_length} * 8 *
                                                        header.sample_rate / samples)};
        return found;
    }
};

class LoasProbe final : public FrameProbe {
public:
    FrameStart start(ByteSpan bytes) override {
        if (bytes.size() < SPL_AAC::kLoasHeaderSize) return {.result = FrameStart::need_more};
        if (!SPL_AAC::LOASAudioSyncStreamHdr::IsSyncWord(bytes)) return {};
        // The low 13 bits of the first three bytes are the length of what follows the header: 56
        // E1 2C gives 0x12C, 300 bytes, to which the header size is added.
        const uint32_t length = big_endian<3>(bytes) & 0x1FFF;
        if (length < 2) return {};
        FrameStart found{.result = FrameStart::frame, .size = length + SPL_AAC::kLoasHeaderSize};
        // The size is enough for the splitter to wait for the rest. Parsing only whole frames
        // keeps a partial one from disturbing the configuration held in `header_`.
        if (bytes.size() < found.size) return found;

        // The configuration is kept by the header from the frame that carried it.
        header_.Parse(bytes.first(found.size));
        // Until a configuration has been seen the frame is still given out, with its information
        // left at 0, which stands for unknown.
        if (header_.streamMuxConfig.IsValid()) {
            const auto& config = header_.GetFirstConfig();
            found.info.samples = SPL_AAC::kSamplesPerRawDataBlock;
            found.info.sample_rate = config.samplingFrequency;
            found.info.channels = config.channels;
            found.info.bit_rate = config.samplingFrequency
                                      ? static_cast<uint32_t>(uint64_t{found.size} * 8 *
                                                              config.samplingFrequency / found.info.samples)
                                      : 0;
        }
        return found;
    }
    void reset() override { header_ = {}; }

private:
    SPL_AAC::LOASAudioSyncStreamHdr header_;
};

class Ac3Probe final : public FrameProbe {
public:
    FrameStart start(ByteSpan bytes) override {
        SPL_AC3::AC3Hdr header;
        header.Parse(bytes);
        FrameStart found = outcome_of(header, header.GetFrameLength());
        if (found.result != FrameStart::frame) return found;
        // The length follows from the number of blocks in the syncframe: six blocks of 256 samples
        // make 1536.
        found.info = {.samples = header.GetBlocks() * SPL_AC3::kSamplesPerBlock,
                      .sample_rate = header.sampleRate,
                      .channels = header.channels,
                      .bit_rate = header.bitRate};
        // Lets a splitter that groups units append this frame to the one before it instead of
        // giving it out alone.
        found.continues_unit = header.IsDependentSubstream();
        return found;
    }
};

/// Bytes after the table of contents byte, by frame type; 3GPP TS 26.101 and TS 26.201, with the frame types
/// that carry no speech as FFmpeg's reader counts them.
constexpr uint8_t kNarrowBandBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kWideBandBytes[16] = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5, 0, 0, 0, 0, 0, 0};
/// The padding bits of a table of contents byte, which are 0.
constexpr uint8_t kTocPadding = 0x83;

class AmrProbe final : public FrameProbe {
public:
    explicit AmrProbe(const bool& wideband) : wideband_(wideband) {}

    FrameStart start(ByteSpan bytes) override {
        if (bytes.empty()) return {.result = FrameStart::need_more};
        if (bytes[0] & kTocPadding) return {};
        // Bits 3 to 6 hold the frame type. The byte 0x3C passes the padding test and gives type 7,
        // so a narrow-band frame has 31 bytes of payload and a size of 32. Types with no payload
        // still make a frame of one byte.
        const uint32_t type = bytes[0] >> 3 & 0xF;
        const uint32_t payload = (wideband_ ? kWideBandBytes : kNarrowBandBytes)[type];
        FrameStart found{.result = FrameStart::frame, .size = payload + 1};
        found.info = {
            .samples = wideband_ ? 320u : 160u, .sample_rate = wideband_ ? 16000u : 8000u, .channels = 1};
        return found;
    }

private:
    // A reference, read anew on each call: a change of the caller's flag applies from the next
    // probe, and the flag must outlive this object.
    const bool& wideband_;
};

}  // namespace

std::unique_ptr<FrameProbe> make_mpeg_audio_probe() { return std::make_unique<MpegAudioProbe>(); }
std::unique_ptr<FrameProbe> make_adts_probe() { return std::make_unique<AdtsProbe>(); }
std::unique_ptr<FrameProbe> make_loas_probe() { return std::make_unique<LoasProbe>(); }
std::unique_ptr<FrameProbe> make_ac3_probe() { return std::make_unique<Ac3Probe>(); }
std::unique_ptr<FrameProbe> make_amr_probe(const bool& wideband) {
    return std::make_unique<AmrProbe>(wideband);
}

bool is_eac3_frame(ByteSpan frame) {
    SPL_AC3::AC3Hdr header;
    return header.Parse(frame) && header.IsEAC3();
}

bool is_byte_swapped_ac3(ByteSpan frame) { return frame.size() >= 2 && frame[0] == 0x77 && frame[1] == 0x0B; }

}  // namespace trovix::adec
