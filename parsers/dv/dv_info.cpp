/*
 * Works out picture format, frame rates, audio format and time code from fixed places near the
 * start of a DV frame. `ParseVideo` sets basic values from the 50 or 60 Hz flag, lets the signal
 * type adjust them, and then lets a rate pack with a correct check byte override rates, scan and
 * audio presence. `Parse` adds audio and time code afterwards, because these depend on the audio
 * flag and the stored rate that `ParseVideo` leaves behind.
 */
#include "parsers/dv/dv_info.h"

#include <algorithm>

namespace trovix::SPL_DV {
namespace {

// Ten DIF sequences of 12,000 bytes, against twelve at 50 Hz. Larger formats are multiples of
// these.
constexpr uint32_t kFrameBytes60Hz = 120'000;
constexpr uint32_t kFrameBytes50Hz = 144'000;
constexpr size_t kPackSize = 5;

enum Offset : size_t {
    kSystemAt = 3,
    kApplicationIdsAt = 4,
    kAudioTransmissionAt = 5,
    kVideoTransmissionAt = 6,
    kSourcePackAt = 448,
    kControlPackAt = 453,
    kRatePackAt = 468,
    kAudioSourcePackAt = 483,
};
/// The packs of the sync blocks of the two subcode blocks.
constexpr std::array<uint8_t, 12> kSubcodePacksAt = {86,  94,  102, 110, 118, 126,
                                                     166, 174, 182, 190, 198, 206};

enum PackId : uint8_t {
    kTimeCodePack = 0x13,
    kAudioSourcePack = 0x50,
    kSourcePack = 0x60,
    kControlPack = 0x61,
    kRatePack = 0x64
};
enum SignalType : uint8_t { k25Mbit = 0, k50Mbit = 4, k1080Lines = 20, k1035Lines = 21, k720Lines = 24 };
enum RateCode : uint8_t { k24Fps = 0x24, k25Fps = 0x25, k30Fps = 0x30, k50Fps = 0x50, k60Fps = 0x60 };

constexpr SPL::AspectRatio kWide = {16, 9};
constexpr SPL::AspectRatio kNarrow = {4, 3};

constexpr bool bit(uint8_t byte, int position) { return (byte >> position & 1) != 0; }
// Turns two decimal digits into a number: 0x25 gives 2 * 10 + 5 = 25.
constexpr uint32_t decimal(uint32_t digits) { return (digits >> 4) * 10 + (digits & 0x0F); }
constexpr bool is_double_rate(uint32_t code) { return code == k50Fps || code == k60Fps; }

bool is_professional(ByteSpan data) {
    return std::ranges::all_of(data.subspan(kApplicationIdsAt, 4),
                               [](uint8_t byte) { return (byte & 0x07) == 1; });
}

// Display code 2 is wide for professional material whatever the broadcast system, but for consumer
// material just with system 0. Codes 6 and 7 need system 1, and the rest is 4:3.
bool is_wide(ByteSpan control_pack, bool professional) {
    const int display = control_pack[2] & 0x07;
    const int broadcast_system = control_pack[3] & 0x03;
    if (display == 2) return professional || broadcast_system == 0;
    return (display == 6 || display == 7) && broadcast_system == 1;
}

// The sum is cut to eight bits before it is compared. Bytes 0x90, 0x24 and 0x30 add up to 0xE4,
// and 0xE4 ^ 0x55 = 0xB1 must be the fifth byte.
bool is_rate_pack(ByteSpan pack) {
    constexpr uint8_t kCheckMask = 0x55;
    return pack[0] == kRatePack &&
           (static_cast<uint8_t>(pack[1] + pack[2] + pack[3]) ^ kCheckMask) == pack[4];
}

// Drop-frame codes count at 30 whatever rate is passed. 00:01:00:02 gives 1800 + 2 - 2 = 1800, the
// label right after 00:00:59:29, and 00:10:00:00 gives 18000 - 2 * 9 = 17982.
uint32_t count_frames(const DVTimeCode& code, uint32_t frames_per_second) {
    const uint32_t minutes = code.hours * 60 + code.minutes;
    const uint32_t seconds = minutes * 60 + code.seconds;
    if (!code.drop_frame) return seconds * frames_per_second + code.frames;
    // Two of the 30 labels a second are left out in each minute but every tenth.
    return seconds * 30 + code.frames - 2 * (minutes - minutes / 10);
}

}  // namespace

bool DVInfo::Parse(ByteSpan data) {
    // A wrong start code is refused as soon as three bytes are there, without waiting for a whole
    // frame.
    if (data.size() >= 3 && big_endian<3>(data) != kFrameStartCode) return SetInvalid();
    if (data.size() < kFrameBytes60Hz) return SetNeedMoreData();
    if (!ParseVideo(data)) return false;
    ReadAudioFormat(data);
    ReadTimeCode(data);
    return true;
}

bool DVInfo::ParseVideo(ByteSpan data) {
    Restart();
    if (data.size() < kRatePackAt + kPackSize) return SetNeedMoreData();
    const bool is_header_block = (data[0] & 0x70) == 0x10;
    if (!is_header_block || bit(data[kVideoTransmissionAt], 7)) return SetInvalid();
    const bool is_50_hz = bit(data[kSystemAt], 7);
    const uint8_t system = data[kSourcePackAt + 3];
    // The 50 Hz flag is stored twice, in the header block and in the source pack, and the two must
    // agree.
    if (data[kSourcePackAt] != kSourcePack || data[kControlPackAt] != kControlPack ||
        bit(system, 5) != is_50_hz) {
        return SetInvalid();
    }

    // Starting values for one basic frame. The signal type may multiply the size and raise the
    // rate, so they must be set before it is handled.
    frame_bytes = is_50_hz ? kFrameBytes50Hz : kFrameBytes60Hz;
    frame_rate_code = is_50_hz ? k25Fps : k30Fps;
    frame_rate_denominator = is_50_hz ? 1 : 1001;
    const uint8_t signal_type = system & 0x1F;
    // The high-definition types 20, 21 and 24 have bit 4 set and bit 1 clear; 0 and 4 have bit 4
    // clear.
    const bool high_definition = bit(signal_type, 4) && !bit(signal_type, 1);
    if (!(high_definition ? SetHighDefinition(signal_type, is_50_hz)
                          : SetStandardDefinition(data, signal_type, is_50_hz))) {
        return SetInvalid();
    }

    // The native rate and the audio flag are set before the rate pack is applied, which may change
    // both.
    native_frame_rate_code = frame_rate_code;
    audio.present = !bit(data[kAudioTransmissionAt], 7);
    if (const ByteSpan pack = data.subspan(kRatePackAt); is_rate_pack(pack)) ApplyRatePack(pack, is_50_hz);
    // Worked out last, when codes and denominator are final. Code 0x30 over 1001 becomes
    // 30000/1001, and 0x25 over 1 stays 25/1.
    const uint32_t scale = frame_rate_denominator == 1 ? 1 : 1000;
    frame_rate_numerator = decimal(frame_rate_code) * scale;
    native_frame_rate_numerator = decimal(native_frame_rate_code) * scale;
    return SetValid();
}

bool DVInfo::SetHighDefinition(uint8_t signal_type, bool is_50_hz) {
    aspect_ratio = kWide;
    if (signal_type == k720Lines) {
        kind = kHighDefinition720;
        width = 1280;
        height = 720;
        scan_type = kProgressive;
        frame_bytes *= 2;
        frame_rate_code = is_50_hz ? k50Fps : k60Fps;
        return true;
    }
    kind = kHighDefinition1080;
    width = 1920;
    height = 1080;
    scan_type = kTopFieldFirst;
    frame_bytes *= 4;
    // An unknown type fails after the fields have been filled in; the caller then marks the whole
    // header invalid.
    return signal_type == k1080Lines || signal_type == k1035Lines;
}

bool DVInfo::SetStandardDefinition(ByteSpan data, uint8_t signal_type, bool is_50_hz) {
    const bool professional = is_professional(data);
    width = 720;
    height = is_50_hz ? 576 : 480;
    aspect_ratio = is_wide(data.subspan(kControlPackAt), professional) ? kWide : kNarrow;
    scan_type = kBottomFieldFirst;
    if (signal_type == k50Mbit) {
        kind = kProfessional50;
        frame_bytes *= 2;
        return true;
    }
    kind = professional ? kProfessional25 : kConsumer;
    // Professional material must have signal type 0 here, while consumer material passes with any
    // type that gets this far.
    return !professional || signal_type == k25Mbit;
}

void DVInfo::ApplyRatePack(ByteSpan pack, bool is_50_hz) {
    constexpr uint8_t kNoPhase = 0x0F;
    const uint8_t flags = pack[1];
    const uint8_t rate = pack[2];
    const uint8_t phase = pack[3] & 0x0F;
    // Only 720-line material can be stored at its native rate, without the repeated frames.
    const bool is_720_lines = kind == kHighDefinition720;

    rate_pack_flag = bit(flags, 4);
    frame_rate_denominator = bit(flags, 5) || rate_pack_flag ? 1 : 1001;
    native_frame_rate_code = rate;
    if (bit(flags, 7)) scan_type = kProgressive;
    if (rate_pack_flag) audio.present = false;
    // For 720 lines, phase 0x0F at 24 frames means that no frames are repeated. Rate 0x24 with
    // phase 3 is pulldown and stays stored at 0x60 in a 60 Hz stream; with phase 0x0F it goes on
    // to the last line, and the stored rate becomes 0x24.
    if (rate == k24Fps && (!is_720_lines || phase != kNoPhase)) {
        pulldown_mode = bit(flags, 6) ? kPulldown2332 : kPulldown23;
        pulldown_phase = phase;
    }
    if (!is_720_lines) {
        // Other formats store 25 or 30 frames a second, so a rate of 50 or 60 is brought down to
        // that.
        if (is_double_rate(rate)) native_frame_rate_code = is_50_hz ? k25Fps : k30Fps;
        return;
    }

    const bool is_half_rate = rate == k25Fps || rate == k30Fps;
    if (is_half_rate && (flags & 0x03) != 0x03) pulldown_mode = kPulldown22;
    // What gets past this line is 720-line material without pulldown and not at 50 or 60, which is
    // treated as stored at its native rate and without audio.
    if (pulldown_mode != kNoPulldown || is_double_rate(rate)) return;
    audio.present = false;
    if (is_half_rate || rate == k24Fps) frame_rate_code = rate;
}

void DVInfo::ReadAudioFormat(ByteSpan data) {
    // The five codes without a rate find 0, which turns `audio.present` off below. The 3-bit index
    // cannot leave the table.
    constexpr std::array<uint32_t, 8> kSampleRates = {48000, 44100, 32000};
    constexpr uint32_t kPcm16Format = 4;
    if (!audio.present) return;
    // This pack ends at byte 488, beyond the 473 that `ParseVideo` asks for, so the length check
    // in `Parse` is what covers it.
    const ByteSpan pack = data.subspan(kAudioSourcePackAt);
    if (pack[0] == kAudioSourcePack) audio.sample_rate = kSampleRates[pack[4] >> 3 & 0x07];
    audio.present = audio.sample_rate != 0;
    audio.channels = audio.present ? 2 : 0;
    audio.sample_format = kPcm16Format;
    audio.bits_per_sample = 16;
    audio.bytes_per_sample_frame = audio.channels * audio.bits_per_sample / 8;
}

void DVInfo::ReadTimeCode(ByteSpan data) {
    // The first pack with the time code identifier is used; if none has it, the time code is left
    // as it is.
    const auto* at =
        std::ranges::find(kSubcodePacksAt, kTimeCodePack, [&](size_t offset) { return data[offset]; });
    if (at == kSubcodePacksAt.end()) return;
    const ByteSpan pack = data.subspan(*at);
    time_code.present = true;
    // The digits share their bytes with flags, so each is masked first. 0x52 has bit 6 set, which
    // means drop-frame, and 0x52 & 0x3F = 0x12 gives frame 12.
    time_code.drop_frame = bit(pack[1], 6);
    time_code.frames = decimal(pack[1] & 0x3F);
    time_code.seconds = decimal(pack[2] & 0x7F);
    time_code.minutes = decimal(pack[3] & 0x7F);
    time_code.hours = decimal(pack[4] & 0x3F);
    // Labels count 25 or 30 a second even if 50 or 60 frames are stored.
    time_code.frame_count =
        count_frames(time_code, frame_rate_code == k25Fps || frame_rate_code == k50Fps ? 25 : 30);
}

}  // namespace trovix::SPL_DV
