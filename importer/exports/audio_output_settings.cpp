// What a changed decoder output means for the record's audio format.
#include <array>
#include <cstring>
#include <optional>

#include "audio/audio_state.h"
#include "importer/exports/private_context.h"

namespace trovix {
namespace {

/// The sizes of the AC-3 decoders' settings blocks.
enum : uint32_t { kDdSettingsBytes = 445, kDdpOldSettingsBytes = 1024, kDdpSettingsBytes = 673 };
/// The AAC decoder's output request: the channel count at byte 64 and the sample format at byte 68.
enum : uint32_t { kAacOutputBytes = 128, kAacChannelsAt = 64, kAacFormatAt = 68 };

// The width alone does not settle a format: 32 bits can mean integer or float samples, and
// is_float tells the two apart.
struct SampleFormat {
    uint32_t bits;
    bool is_float;
};

/// ATSC A/52 table 5.8: full-bandwidth channels by audio coding mode.
constexpr std::array<uint32_t, 8> kAcmodChannels{2, 1, 2, 3, 3, 4, 4, 5};

// Goes through memcpy because a byte block promises no alignment for a uint32_t. The bytes are
// taken in the machine's own order, and the caller must make sure that at + 4 does not pass the
// end of the block.
uint32_t read_u32(const uint8_t* data, uint32_t at) {
    uint32_t value = 0;
    std::memcpy(&value, data + at, sizeof value);
    return value;
}

// Modes 0 and 1 both mean 16-bit integers. An unknown mode is no error here: the empty answer
// makes set_output keep the sample format the record already has.
std::optional<SampleFormat> dolby_output_format(uint8_t mode) {
    switch (mode) {
        case 0:
        case 1: return SampleFormat{16, false};
        case 2: return SampleFormat{32, true};
        case 3: return SampleFormat{64, true};
        case 4: return SampleFormat{24, false};
        case 5: return SampleFormat{32, false};
        default: return std::nullopt;
    }
}

// Integer codes come in pairs, so 4 and 5 both give 24 bits, while the float codes 6 and 7 stand
// alone. An unknown code gives the empty answer, as for Dolby.
std::optional<SampleFormat> aac_output_format(uint32_t code) {
    switch (code) {
        case 0:
        case 1: return SampleFormat{8, false};
        case 2:
        case 3: return SampleFormat{16, false};
        case 4:
        case 5: return SampleFormat{24, false};
        case 6: return SampleFormat{32, true};
        case 7: return SampleFormat{64, true};
        default: return std::nullopt;
    }
}

/// The channels of the stream as it is coded.
uint32_t stream_channels(const mpegInInfo& info) {
    // Plain AC-3 is counted from its own header fields: acmod 7 with lfeon set gives 5 + 1 = 6
    // channels. The mask with 7 keeps the index inside the eight-entry table.
    const bool plain_ac3 = info.ac3_bsid < 11 && !info.ac3_with_extension;
    if (plain_ac3) return kAcmodChannels[info.ac3_acmod & 7] + (info.ac3_lfeon ? 1 : 0);
    // Without an audio state there is nothing better to go by than the count already in the
    // record.
    return info.context->audio ? info.context->audio->stream.stream_channels : info.channels;
}

// Changes the format fields together so that they agree. An empty format keeps the old sample
// width and kind but still takes the new channel count.
void set_output(mpegInInfo& info, uint32_t channels, std::optional<SampleFormat> format) {
    info.channels = channels;
    if (format) {
        info.bits_per_sample = format->bits;
        info.float_samples = format->is_float;
    }
    info.stereo = info.channels > 1;
    // Has to come after the channels and bits are set, since it is worked out from them: 24 bits
    // and 6 channels give 24 / 8 * 6 = 18 bytes.
    info.bytes_per_sample_frame = info.bits_per_sample / 8 * info.channels;
}

// The size of the block tells its layout, and the layout must fit the decoder module that is
// loaded. The exact size tests also keep the fixed byte reads inside the block. A mismatch goes to
// host.fail before the record is touched.
uint32_t follow_dolby_settings(mpegInInfo& info, const uint8_t* data, uint32_t size) {
    const DolbyModule& dolby = info.context->components.dolby;
    const Host& host = info.context->host;
    uint32_t channels = 0;
    if (size == kDdSettingsBytes) {
        if (dolby.is_ddp) return host.fail("Invalid DD decoder settings, DD+ decoder is loaded");
        // A non-zero byte 1 puts the count in byte 4 aside. The resulting 0 means "as coded",
        // which is resolved below through stream_channels.
        channels = data[1] ? 0 : data[4];
    } else if (size == kDdpOldSettingsBytes && dolby.is_ddp && !dolby.has_new_entry) {
        channels = data[1] ? 0 : data[4];
    } else if (size == kDdpSettingsBytes && dolby.is_ddp && dolby.has_new_entry) {
        channels = data[9];
    } else {
        return host.fail("Invalid DDP decoder settings size");
    }
    set_output(info, channels ? channels : stream_channels(info), dolby_output_format(data[0]));
    return 0;
}

// Code 0 asks for the stream's own channel count, and 1, 2, 6 and 8 are taken as the count itself.
// With another code, such as 3, the record keeps its present count while the sample format is
// still followed.
uint32_t follow_aac_output(mpegInInfo& info, const uint8_t* data) {
    uint32_t channels = info.channels;
    switch (const uint32_t code = read_u32(data, kAacChannelsAt)) {
        case 0:
            channels = info.context->audio ? info.context->audio->stream.stream_channels : info.channels;
            break;
        case 1:
        case 2:
        case 6:
        case 8: channels = code; break;
        default: break;
    }
    set_output(info, channels, aac_output_format(read_u32(data, kAacFormatAt)));
    return 0;
}

}  // namespace

// Expects that the decoder has already accepted the same block, as mpegInAudioAuxinfo sees to.
// Null data, other ids and other audio types answer 0 and leave the record as it was.
uint32_t follow_audio_output_change(mpegInInfo& info, uint32_t id, const uint8_t* data, uint32_t size) {
    if (!data) return 0;
    if (info.audio_type == AUDIO_AC3 && id == DECODER_SET_SETTINGS)
        return follow_dolby_settings(info, data, size);
    const bool is_aac = info.audio_type == AUDIO_AAC_MPEG2 || info.audio_type == AUDIO_AAC_MPEG4;
    // The size test belongs to the condition because follow_aac_output does not get the size: its
    // reads at bytes 64 and 68 rely on a block of 128 bytes.
    if (is_aac && id == DECODER_INIT_FRAME_PARSER && size == kAacOutputBytes)
        return follow_aac_output(info, data);
    return 0;
}

}  // namespace trovix
