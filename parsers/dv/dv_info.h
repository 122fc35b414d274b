// What the first DIF sequence of a DV frame says about it (IEC 61834, SMPTE 314M and 370M).
#pragma once

#include "parsers/base/video_header.h"
#include "parsers/base/video_tables.h"

namespace trovix::SPL_DV {

/// The identifier of the header block, with which a frame begins.
constexpr uint32_t kFrameStartCode = 0x1F0700;

enum Kind : uint8_t {
    kConsumer = 1,
    kProfessional25,
    kProfessional50,
    kHighDefinition720,
    kHighDefinition1080
};
enum ScanType : uint8_t { kProgressive = 1, kBottomFieldFirst, kTopFieldFirst };
enum PulldownMode : uint8_t { kNoPulldown, kPulldown23, kPulldown2332, kPulldown22 };

struct DVTimeCode {
    bool present;
    bool drop_frame;
    uint32_t hours;
    uint32_t minutes;
    uint32_t seconds;
    uint32_t frames;
    uint32_t frame_count;  ///< Since 00:00:00:00.
};

struct DVAudioFormat {
    bool present;
    uint32_t sample_format;
    uint32_t sample_rate;
    uint32_t bits_per_sample;
    uint32_t channels;
    uint32_t bytes_per_sample_frame;
};

/// A rate code is the whole frames per second as two decimal digits, such as 0x30.
struct DVFields {
    Kind kind;
    uint32_t width;
    uint32_t height;
    SPL::AspectRatio aspect_ratio;  ///< Of the picture.
    ScanType scan_type;
    uint32_t frame_bytes;

    uint32_t frame_rate_code;  ///< The rate at which frames are stored.
    uint32_t frame_rate_numerator;
    uint32_t native_frame_rate_code;  ///< The rate at which they were shot.
    uint32_t native_frame_rate_numerator;
    uint32_t frame_rate_denominator;  ///< Of both rates: 1 or 1001.
    PulldownMode pulldown_mode;
    uint32_t pulldown_phase;
    bool rate_pack_flag;

    DVAudioFormat audio;
    DVTimeCode time_code;
};

class DVInfo : public SPL::HeaderOf<DVFields> {
public:
    /// `data` is a whole frame, or at least as much as the smallest has.
    bool Parse(ByteSpan data);

    /// The picture's properties alone, from the first 473 bytes or more of a frame.
    bool ParseVideo(ByteSpan data);

private:
    // Those with a result return false at a signal type that is not known.
    bool SetHighDefinition(uint8_t signal_type, bool is_50_hz);
    bool SetStandardDefinition(ByteSpan data, uint8_t signal_type, bool is_50_hz);
    void ApplyRatePack(ByteSpan pack, bool is_50_hz);
    void ReadAudioFormat(ByteSpan data);
    void ReadTimeCode(ByteSpan data);
};

}  // namespace trovix::SPL_DV
