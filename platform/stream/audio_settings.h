// What the settings records of the audio decoders mean, for the modules that obey them and the library that
// must know the size of the samples that follow.
#pragma once

#include <trovix/module/audio_decoder.h>

#include <cstring>
#include <iterator>
#include <optional>

#include "platform/io/bytes.h"

namespace trovix {

struct SampleFormat {
    uint32_t bits = 16;
    uint32_t flags = 0;  ///< `pcm_format_flags`
};

/// What a record asks for; a part without a value stays as it is.
struct AudioOutputRequest {
    std::optional<SampleFormat> format;
    std::optional<uint32_t> channels;  ///< 0 for the stream's own.
};

/// The record that changes nothing but to turn SBR on where it is expected.
inline aac_decoder_settings default_aac_settings(bool with_sbr) {
    aac_decoder_settings settings;
    std::memset(&settings, 0xFF, sizeof settings);
    if (with_sbr) settings.decode_sbr = 1;
    settings.wave_channel_order = 1;
    return settings;
}

inline AudioOutputRequest aac_output_request(const aac_decoder_settings& settings) {
    // By `aac_sample_format`.
    constexpr SampleFormat kFormats[] = {{8},
                                         {8, PCM_UNSIGNED},
                                         {16},
                                         {16, PCM_BIG_ENDIAN},
                                         {24},
                                         {24, PCM_BIG_ENDIAN},
                                         {32, PCM_FLOAT},
                                         {64, PCM_FLOAT}};
    AudioOutputRequest request;
    if (settings.sample_format < std::size(kFormats)) request.format = kFormats[settings.sample_format];
    const uint32_t channels = settings.channels;
    if (channels <= 2 || channels == 6 || channels == 8) request.channels = channels;
    return request;
}

/// `record` is one of the three AC-3 settings records.
inline AudioOutputRequest dd_output_request(ByteSpan record) {
    // By `dd_output_mode`.
    constexpr SampleFormat kFormats[] = {{16}, {16}, {32, PCM_FLOAT}, {64, PCM_FLOAT}, {24}, {32}};
    AudioOutputRequest request;
    const uint8_t mode = record[offsetof(dd_decoder_settings, output_mode)];
    if (mode < std::size(kFormats)) request.format = kFormats[mode];
    if (record.size() == sizeof(ddp_decoder_settings)) {
        request.channels = record[offsetof(ddp_decoder_settings, channels)];
    } else {
        const bool keep = record[offsetof(dd_decoder_settings, keep_stream_channels)] != 0;
        request.channels = keep ? 0 : record[offsetof(dd_decoder_settings, channels)];
    }
    return request;
}

}  // namespace trovix
