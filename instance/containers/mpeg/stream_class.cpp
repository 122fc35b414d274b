/*
 * Sorts a parsed MPEG file into a delivery class in two passes: the video fields pick a candidate,
 * then the audio and the multiplex confirm it or lower it to a more general class.
 * classify_mpeg_stream copies the header fields into a Video and branches on MPEG-1 or MPEG-2. An
 * MPEG-2 picture that misses the 480-wide and standard classes goes on to the checks by picture
 * size. The functions share no state beyond the info they read, and the result is written only to
 * its stream_class.
 */
#include "instance/containers/mpeg/stream_class.h"

#include <cstdlib>
#include <iterator>

#include "platform/host/ticks.h"

namespace trovix {
namespace {

// ISO/IEC 13818-2 codes: frame_rate_code (table 6-4), profile and level (table 8-1 and 8-2).
constexpr uint32_t kRate23976 = 1;
constexpr uint32_t kRate25 = 3;
constexpr uint32_t kRate2997 = 4;
constexpr uint32_t kProfileMain = 4;
constexpr uint32_t kProfileSimple = 5;
constexpr uint32_t kProfile422 = 7;
constexpr uint32_t kLevelHigh = 4;
constexpr uint32_t kLevelHigh1440 = 6;
constexpr uint32_t kLevelMain = 8;
constexpr uint32_t kChroma422 = 2;
constexpr uint32_t kAspect4By3 = 2;
constexpr uint32_t kAspect16By9 = 3;
constexpr uint32_t kVariableBitRateDelay = 0xFFFF;

// ISO/IEC 11172-3 mode and the sampling rates that the classes name.
constexpr uint32_t kModeDualChannel = 2;
constexpr uint32_t kModeSingleChannel = 3;

/// What the checks read, named as the standards name it.
struct Video {
    uint32_t width;
    uint32_t height;
    uint32_t rate_code;
    uint32_t aspect;
    uint32_t profile;
    uint32_t level;
    double bit_rate;
    int32_t gop_length;       ///< N
    int32_t anchor_distance;  ///< M

    // Splits the profile and level byte: 0x48 gives (0x48 >> 4) & 7 = 4, main profile, and 0x48 &
    // 15 = 8, main level; the mask drops the top bit. The bit rate field counts units of 400
    // bit/s, so 62'500 becomes 25'000'000.
    explicit Video(const mpegInInfo& info)
        : width(info.width),
          height(info.height),
          rate_code(info.video_frame_rate_code),
          aspect(info.aspect_ratio_information),
          profile((info.profile_and_level_indication >> 4) & 7),
          level(info.profile_and_level_indication & 15),
          bit_rate(info.bit_rate_value * 400.0),
          gop_length(info.gop_length),
          anchor_distance(info.anchor_distance) {}

    bool is(uint32_t w, uint32_t h) const { return width == w && height == h; }
    // Gives the picture-size checks an integer to compare for equality with exact rates.
    int64_t whole_bit_rate() const { return truncated(bit_rate); }
};

uint32_t mpeg1_class(const mpegInInfo& info, const Video& video) {
    const bool rate_fits =
        (video.height == 240 && (video.rate_code == kRate2997 || video.rate_code == kRate23976)) ||
        (video.height == 288 && video.rate_code == kRate25);
    // In steps of 400 bit/s, a field of 2'879 gives 1'151'600 and fits, while 2'880 gives
    // 1'152'000 and does not.
    const bool fits =
        info.constrained_parameters_flag && video.width == 352 && video.bit_rate <= 1'151'929 && rate_fits;
    return fits ? CLASS_MPEG1_CONSTRAINED : CLASS_MPEG1;
}

bool is_480_wide(const Video& video) {
    return video.width == 480 && ((video.height == 480 && video.rate_code == kRate2997) ||
                                  (video.height == 576 && video.rate_code == kRate25));
}

bool keeps_480_wide(const mpegInInfo& info, const Video& video) {
    // is_480_wide has let through only two frame rates, so the other branch means 25 frames per
    // second.
    const int32_t longest_gop = video.rate_code == kRate2997 ? 18 : 15;
    return video.anchor_distance <= 3 && video.profile == kProfileMain && video.level == kLevelMain &&
           !info.progressive_sequence && (video.aspect == kAspect4By3 || video.aspect == kAspect16By9) &&
           info.vbv_buffer_size <= 112 && video.gop_length <= longest_gop;
}

/// Step b and c: the picture, rate and coding of the standard class.
bool keeps_standard_coding(const mpegInInfo& info, const Video& video) {
    // mpeg2_class calls this only for 29.97 or 25 frames per second. One of these two tests
    // therefore always applies, and past them the height is 480 or 240, or else 576 or 288. The
    // longest GOP is 18 frames at 29.97 and 15 at 25.
    if (video.rate_code == kRate2997 &&
        (video.gop_length > 18 || (video.height != 480 && video.height != 240))) {
        return false;
    }
    if (video.rate_code == kRate25 &&
        (video.gop_length >= 16 || (video.height != 576 && video.height != 288))) {
        return false;
    }
    if (video.profile != kProfileMain && video.profile != kProfileSimple) return false;
    if (video.level != kLevelMain) return false;
    if (video.height == 240 && !info.progressive_sequence) return false;
    // 4:3 is accepted at each width that passes below, 16:9 at each of them except 352.
    if (video.aspect != kAspect4By3 && !(video.aspect == kAspect16By9 && video.width != 352)) return false;
    if (video.bit_rate > 9'800'000) return false;
    // Pairs the width with the heights left by the rate tests: 352 goes with 240 or 288, 704 and
    // 720 with 480 or 576. So 352x480 at 29.97 passes the tests above and is turned down here, as
    // is 720x240.
    if (video.width == 352) return video.height <= 288;
    return (video.width == 704 || video.width == 720) && video.height >= 480;
}

/// Step d: what the display extensions may say.
bool keeps_standard_display(const mpegInInfo& info, const Video& video) {
    // Each extension is judged only if the stream carries it; a stream with neither passes.
    if (info.sequence_display_found) {
        // ISO/IEC 13818-2 tables 6-7 and 6-8: 5 is System B, G (625 lines); 4 System M, 6 SMPTE 170M (525
        // lines).
        const auto fits_colour = [&](uint32_t value) {
            return video.rate_code == kRate25 ? value == 5 : value == 4 || value == 6;
        };
        if (!fits_colour(info.transfer_characteristics) || !fits_colour(info.colour_primaries)) return false;
        if (info.display_vertical_size != video.height) return false;
        if (info.matrix_coefficients != 5 && info.matrix_coefficients != 6) return false;
        const uint32_t display_width = info.display_horizontal_size;
        if ((video.width == 704 || video.width == 720) && display_width != 720 && display_width != 540)
            return false;
        if (video.width == 352 && display_width != 352 && display_width != 360) return false;
    }
    if (info.picture_display_found) {
        // Only widths 720, 704 and 352 get past keeps_standard_coding, so the unlimited case is
        // the one for 352.
        const int32_t widest = video.width == 720 ? 1440 : video.width == 704 ? 1312 : INT32_MAX;
        // All three slots are read, however many the picture uses, so an unused slot has to hold
        // zero as its vertical offset.
        for (int i = 0; i < 3; ++i) {
            // Widened to 64 bits first, because the absolute value of INT32_MIN does not fit in
            // 32.
            if (std::abs(int64_t{info.frame_centre_horizontal_offset[i]}) > widest) return false;
            if (info.frame_centre_vertical_offset[i] != 0) return false;
        }
    }
    return true;
}

/// Step e: the high-definition and professional classes, by picture size.
uint32_t class_by_picture_size(const mpegInInfo& info, const Video& video) {
    const bool main_profile = video.profile == kProfileMain;
    const bool high_level = video.level == kLevelHigh || video.level == kLevelHigh1440;
    const bool wide = video.aspect == kAspect16By9;
    // A delay of 0xFFFF marks a variable bit rate, and the MXF classes below need it either
    // present or absent.
    const bool variable = info.vbv_delay == kVariableBitRateDelay;
    const int64_t rate = video.whole_bit_rate();
    if (video.is(1280, 720) && main_profile && high_level && info.progressive_sequence && wide) {
        // The limit is inclusive: a field of 49'625 gives 19'850'000 and stays 720p, while 49'626
        // gives 19'850'400 and is only high.
        return video.bit_rate <= 19'850'000 ? CLASS_MPEG2_720P : CLASS_MPEG2_HIGH;
    }
    if (video.is(1920, 1080) && main_profile && high_level && wide) return CLASS_MPEG2_HIGH;
    if (video.is(1440, 1080) && main_profile && wide) {
        // Outside an MXF long-GOP file only a rate of exactly 25'000'000 has a class of its own;
        // 24'999'600 is already CLASS_MPEG2_HIGH. Inside one, rate and delay must both match a
        // row, and a miss gives CLASS_MPEG2, not the high class.
        if (info.stream_kind != MPEGIN_KIND_MXF_LONG_GOP) {
            return rate == 25'000'000 ? CLASS_MPEG2_1440_25M : CLASS_MPEG2_HIGH;
        }
        if (rate == 17'500'000 && variable) return CLASS_MXF_1440_17M;
        if (rate == 25'000'000 && !variable) return CLASS_MXF_1440_25M;
        if (rate == 35'000'000 && variable) return CLASS_MXF_1440_35M;
        return CLASS_MPEG2;
    }
    // The half-height counterpart of the MXF rows above, with half their rates. In any other kind
    // of file this size drops through to CLASS_MPEG2 at the width test.
    if (video.is(1440, 540) && main_profile && wide && info.stream_kind == MPEGIN_KIND_MXF_LONG_GOP) {
        if (rate == 8'750'000 && variable) return CLASS_MXF_540_8M;
        if (rate == 12'500'000 && !variable) return CLASS_MXF_540_12M;
        if (rate == 17'500'000 && variable) return CLASS_MXF_540_17M;
        return CLASS_MPEG2;
    }
    // Every class below is 720 wide.
    if (video.width != 720) return CLASS_MPEG2;
    const bool standard_size = (video.height == 480 && video.rate_code == kRate2997) ||
                               (video.height == 576 && video.rate_code == kRate25);
    if (standard_size && main_profile && video.level == kLevelMain && rate == 12'000'000) {
        return CLASS_MPEG2_720_12M;
    }
    const bool tall_size = (video.height == 608 && video.rate_code == kRate25) ||
                           (video.height == 512 && video.rate_code == kRate2997);
    // N and M of 1 mean that every picture is an intra picture.
    if (tall_size && video.profile == kProfile422 && video.level == kLevelMain &&
        info.chroma_format == kChroma422 && video.gop_length == 1 && video.anchor_distance == 1) {
        // The enumeration names only the first class of each run of four; the others come from
        // adding the position of the rate. 40'000'000 is step 2, so it gives 20 + 2 = 22, or 28 +
        // 2 = 30 in a D-10 file. The order of kRates is therefore part of the result, and a rate
        // that is not listed ends as CLASS_MPEG2.
        const uint32_t first =
            info.stream_kind == MPEGIN_KIND_MXF_D10 ? CLASS_MPEG2_422_D10_25M : CLASS_MPEG2_422_25M;
        constexpr int64_t kRates[] = {25'000'000, 30'000'000, 40'000'000, 50'000'000};
        for (uint32_t step = 0; step < std::size(kRates); ++step) {
            if (rate == kRates[step]) return first + step;
        }
    }
    return CLASS_MPEG2;
}

uint32_t mpeg2_class(const mpegInInfo& info, const Video& video) {
    uint32_t stream_class = CLASS_MPEG2;
    // A 480-wide picture that breaks a rule is not tried as standard, a class that has no such
    // width, and ends as CLASS_MPEG2.
    if (is_480_wide(video)) {
        if (keeps_480_wide(info, video)) stream_class = CLASS_MPEG2_480_WIDE;
    } else if (video.rate_code == kRate25 || video.rate_code == kRate2997) {
        if (keeps_standard_coding(info, video) && keeps_standard_display(info, video)) {
            stream_class = CLASS_MPEG2_STANDARD;
        }
    }
    // CLASS_MPEG2 doubles as "nothing found yet". A 720x480 picture at 29.97 and 12'000'000 bit/s
    // exceeds the 9'800'000 of the standard class, arrives here and can still become
    // CLASS_MPEG2_720_12M.
    return stream_class == CLASS_MPEG2 ? class_by_picture_size(info, video) : stream_class;
}

/// ISO/IEC 11172-3 header fields of the selected audio stream.
struct Audio {
    bool layer_2;
    uint32_t mode;
    uint32_t bit_rate_index;
    bool crc;
    bool plain;  ///< Neither emphasis nor the private bit.
    uint32_t sample_rate;
    bool any_mpeg_audio;

    // The protection bit is inverted in the header: 0 means that a CRC is present.
    explicit Audio(const mpegInInfo& info)
        : layer_2(info.audio_layer == 2),
          mode(info.channel_mode),
          bit_rate_index(info.mpeg_bitrate_index),
          crc(info.protection_absent == 0),
          plain(info.mpeg_emphasis == 0 && info.mpeg_private == 0),
          sample_rate(info.sample_rate),
          any_mpeg_audio(info.audio_stream_count > 0) {}
};

/// Step 4: the audio that a class allows, then the multiplex it needs.
uint32_t check_audio_and_multiplex(const mpegInInfo& info, uint32_t stream_class) {
    const Audio audio(info);
    const uint32_t kind = info.stream_kind;
    switch (stream_class) {
        case CLASS_MPEG1_CONSTRAINED: {
            const bool fits = audio.layer_2 && (audio.mode == 0 || audio.mode == kModeSingleChannel) &&
                              audio.bit_rate_index == 11 && audio.sample_rate == 44'100;
            // A constrained video stream outside an MPEG-1 system stream, or with other audio,
            // falls back to plain MPEG-1.
            if (!fits || kind != MPEGIN_KIND_MPEG1_SYSTEM) return CLASS_MPEG1;
            return stream_class;
        }
        case CLASS_MPEG2_480_WIDE: {
            // Mono has its own range of indexes: index 11 is too high for mono but fits the other
            // modes, and index 3 fits only mono.
            const bool rate_fits = audio.mode == kModeSingleChannel
                                       ? audio.bit_rate_index >= 1 && audio.bit_rate_index <= 10
                                       : audio.bit_rate_index >= 4;
            const bool fits = audio.layer_2 && audio.crc && info.mpeg_emphasis == 0 &&
                              audio.sample_rate == 44'100 && rate_fits;
            return fits && kind == MPEGIN_KIND_MPEG2_PROGRAM ? stream_class : CLASS_MPEG2;
        }
        case CLASS_MPEG2_STANDARD: {
            // Narrower for mono than in the 480-wide class: here index 3 is too low in every mode.
            const bool rate_fits = audio.mode == kModeSingleChannel
                                       ? audio.bit_rate_index >= 4 && audio.bit_rate_index <= 10
                                       : audio.bit_rate_index >= 4;
            // With no MPEG audio stream counted, the header fields say nothing about the file's
            // audio, so only the multiplex decides.
            const bool fits = !audio.any_mpeg_audio ||
                              (audio.layer_2 && audio.crc && audio.plain && audio.sample_rate == 48'000 &&
                               audio.mode != kModeDualChannel && rate_fits);
            return fits && kind == MPEGIN_KIND_MPEG2_PROGRAM ? stream_class : CLASS_MPEG2;
        }
        case CLASS_MPEG2_720_12M: {
            const bool fits =
                audio.layer_2 && audio.bit_rate_index == 12 && audio.plain && audio.sample_rate == 48'000;
            return fits && kind == MPEGIN_KIND_TRANSPORT ? stream_class : CLASS_MPEG2;
        }
        case CLASS_MPEG2_720P:
        case CLASS_MPEG2_1440_25M:
            // Lowering to the high class comes before the multiplex test, so a file without MPEG
            // audio still has to be a transport stream to keep even that.
            if (!audio.any_mpeg_audio) stream_class = CLASS_MPEG2_HIGH;
            return kind == MPEGIN_KIND_TRANSPORT ? stream_class : CLASS_MPEG2;
        case CLASS_MPEG2_HIGH: return kind == MPEGIN_KIND_TRANSPORT ? stream_class : CLASS_MPEG2;
        // The general, 4:2:2 and MXF classes set no audio rule and stay as the picture made them.
        default: return stream_class;
    }
}

}  // namespace

void classify_mpeg_stream(mpegInInfo& info) {
    if (!info.video_present) {
        // This is the value 0, which a plain MPEG-1 video gets too; video_present tells the two
        // apart.
        info.stream_class = CLASS_MPEG1;
        return;
    }
    const Video video(info);
    uint32_t stream_class = info.mpeg2_video ? mpeg2_class(info, video) : mpeg1_class(info, video);
    // Without audio the multiplex goes untested as well, so a silent file keeps the class of its
    // picture in any kind of stream.
    if (info.audio_present) stream_class = check_audio_and_multiplex(info, stream_class);
    info.stream_class = stream_class;
}

}  // namespace trovix
