#include "modules/demux_core/adts.h"

#include <algorithm>

#include "parsers/base/bitstream_reader.h"

namespace trovix::demux {
namespace {

constexpr uint32_t kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kExplicitRate = 15;
constexpr uint32_t kLastAdtsObjectType = 4;
constexpr uint32_t kObjectTypeSbr = 5;
constexpr uint32_t kObjectTypePs = 29;
constexpr uint32_t kLastAdtsChannelConfiguration = 7;
constexpr uint32_t kProgramConfigElement = 5;
constexpr size_t kLongestFrame = 0x1FFF;

class BitAppender {
public:
    explicit BitAppender(Bytes& bytes) : bytes_(bytes) {}

    uint32_t put(uint32_t count, uint32_t value) {
        for (uint32_t bit = count; bit-- > 0; used_ = (used_ + 1) % 8) {
            if (used_ == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>((value >> bit & 1) << (7 - used_));
        }
        return value;
    }
    void align() { used_ = 0; }

private:
    Bytes& bytes_;
    uint32_t used_ = 0;
};

uint32_t read_rate_index(SPL::BitstreamReader& bits) {
    const uint32_t index = bits.ReadBits(4);
    if (index != kExplicitRate) return index;
    return static_cast<uint32_t>(std::ranges::find(kSampleRates, bits.ReadBits(24)) - kSampleRates);
}

// program_config_element(), table 4.2. It is copied bit by bit since its byte alignment falls elsewhere.
void copy_program_config(SPL::BitstreamReader& bits, BitAppender& output) {
    const auto copy = [&](uint32_t count) { return output.put(count, bits.ReadBits(count)); };
    output.put(3, kProgramConfigElement);
    copy(10);  // element_instance_tag, object_type, sampling_frequency_index
    uint32_t element_bits = 0;
    for (int place = 0; place < 3; ++place) element_bits += 5 * copy(4);  // front, side, back
    element_bits += 4 * copy(2);                                          // LFE
    element_bits += 4 * copy(3);                                          // associated data
    element_bits += 5 * copy(4);                                          // coupling channels
    for (const uint32_t mixdown_bits : {4, 4, 3}) {
        if (copy(1)) copy(mixdown_bits);
    }
    while (element_bits-- > 0) copy(1);
    output.align();
    output.put(8, 0);  // comment_field_bytes
}

}  // namespace

std::optional<AdtsFormat> adts_format_of_config(ByteSpan config) {
    SPL::BitstreamReader bits(config);
    uint32_t object_type = bits.ReadBits(5);
    const uint32_t rate_index = read_rate_index(bits);
    const uint32_t channel_configuration = bits.ReadBits(4);
    if (object_type == kObjectTypeSbr || object_type == kObjectTypePs) {
        read_rate_index(bits);
        object_type = bits.ReadBits(5);
    }
    const bool short_frames = bits.ReadFlag();
    if (bits.ReadFlag()) bits.SkipBits(14);  // coreCoderDelay
    bits.SkipBits(1);                        // extensionFlag
    if (object_type == 0 || object_type > kLastAdtsObjectType || rate_index >= std::size(kSampleRates) ||
        channel_configuration > kLastAdtsChannelConfiguration || short_frames) {
        return std::nullopt;
    }

    AdtsFormat format{kSampleRates[rate_index]};
    BitAppender header(format.frame_template);
    header.put(16, 0xFFF1);  // syncword, MPEG-4, layer 0, no CRC
    header.put(2, object_type - 1);
    header.put(4, rate_index);
    header.put(4, channel_configuration);  // after private_bit
    header.put(17, 0);                     // originality, copyright, aac_frame_length
    header.put(11, 0x7FF);                 // adts_buffer_fullness: variable rate
    header.put(2, 0);                      // one raw data block
    if (channel_configuration == 0) copy_program_config(bits, header);
    return bits.HasError() ? std::nullopt : std::optional(format);
}

std::optional<AdtsFormat> adts_format_of_frame(ByteSpan frame) {
    if (frame.size() < kAdtsHeaderBytes || (big_endian<2>(frame) & 0xFFF6) != 0xFFF0) return std::nullopt;
    const uint32_t rate_index = frame[2] >> 2 & 0xF;
    if (rate_index >= std::size(kSampleRates)) return std::nullopt;
    return AdtsFormat{kSampleRates[rate_index]};
}

void append_adts_frame(ByteSpan frame_template, ByteSpan raw_frame, Bytes& output) {
    const size_t header = output.size();
    const size_t length = std::min(frame_template.size() + raw_frame.size(), kLongestFrame);
    output.insert(output.end(), frame_template.begin(), frame_template.end());
    output.insert(output.end(), raw_frame.begin(), raw_frame.end());
    output.resize(header + length);
    output[header + 3] |= static_cast<uint8_t>(length >> 11);
    output[header + 4] = static_cast<uint8_t>(length >> 3);
    output[header + 5] |= static_cast<uint8_t>(length << 5);
}

}  // namespace trovix::demux
