#include "audio/frames/frame_header.h"

#include <algorithm>

#include "audio/audio_access.h"
#include "audio/audio_state.h"
#include "parsers/aac/adts_header.h"
#include "parsers/aac/loas_header.h"
#include "parsers/ac3/ac3_header.h"
#include "parsers/mpa/aes_header.h"

namespace trovix {
namespace {

/// The sync information and the first bytes of the bit stream information: no syncframe is shorter.
constexpr uint32_t kSmallestSyncframe = 8;
/// audioMuxLengthBytes below this leaves no room for a multiplex element.
constexpr uint32_t kShortestLoasMuxElement = 2;

bool parse_mpeg_audio(ByteSpan bytes, FrameHeader& header) {
    SPL_AES::AESHdr parsed;
    if (!parsed.Parse(bytes)) return false;
    header.size = parsed.GetFrameLength();
    header.samples = static_cast<int32_t>(SPL_AES::samples_per_frame_of(parsed.version, parsed.layer));
    header.sample_rate = static_cast<uint32_t>(parsed.sampleRate);
    header.channels = parsed.mode == SPL_AES::AESHdr::kMonoMode ? 1 : 2;
    header.layer = 4 - parsed.layer;  // The layer bits count down from Layer I.
    header.mpeg_id = parsed.version;
    header.bit_rate = parsed.bitRate;
    return true;
}

bool parse_adts(ByteSpan bytes, FrameHeader& header) {
    SPL_AAC::AACHdr parsed;
    if (!parsed.Parse(bytes) || parsed.aac_frame_length < SPL_AAC::kAdtsHeaderSize) return false;
    header.size = parsed.aac_frame_length;
    header.samples = static_cast<int32_t>(SPL_AAC::kSamplesPerRawDataBlock *
                                          (parsed.number_of_raw_data_blocks_in_frame + 1u));
    header.sample_rate = parsed.sample_rate;
    header.channels = parsed.channels;
    header.layer = 0;
    header.mpeg_id = parsed.ID;
    // A header without channels names them in a program config element, which the set-up reads.
    return header.sample_rate > 0;
}

/// Every frame of a stream has the byte order of its first: AC-3 whose 16-bit words are swapped, as some
/// tools write it, begins each frame with 77 0B.
bool parse_ac3(ByteSpan bytes, bool byte_swapped, FrameHeader& header) {
    SPL_AC3::AC3Hdr parsed;
    if (!parsed.Parse(bytes) || (parsed.standardByteOrder != 0) == byte_swapped) return false;
    // A frame shorter than its own header does not describe a frame.
    if (parsed.GetFrameLength() < kSmallestSyncframe || parsed.channels == 0) return false;
    header.size = parsed.GetFrameLength();
    header.samples = static_cast<int32_t>(256 * parsed.GetBlocks());
    header.sample_rate = parsed.sampleRate;
    header.channels = parsed.channels;
    header.mpeg_id = parsed.bsid;
    header.eac3 = parsed.IsEAC3();
    header.dependent = parsed.IsEAC3() && parsed.IsDependentSubstream();
    header.strmtyp = parsed.strmtyp;
    header.substreamid = parsed.substreamid;
    header.acmod = parsed.acmod;
    header.chanmap = parsed.chanmape ? parsed.chanmap : 0;
    return header.sample_rate > 0;
}

/// A LOAS frame (ISO/IEC 14496-3, 1.7.2) is known by its sync word and its length alone: its multiplex
/// configuration, which may be left out of any frame, was read at open and holds for the stream.
bool parse_loas(const mpegInInfo& info, ByteSpan bytes, FrameHeader& header) {
    if (bytes.size() < SPL_AAC::kLoasHeaderSize || !SPL_AAC::LOASAudioSyncStreamHdr::IsSyncWord(bytes)) {
        return false;
    }
    const uint32_t length = big_endian<3>(bytes) & 0x1FFF;
    if (length < kShortestLoasMuxElement) return false;
    header.size = length + SPL_AAC::kLoasHeaderSize;
    header.samples = info.samples_per_frame;
    const uint32_t coded_rate = audio_of(info).stream.coded_sample_rate;
    header.sample_rate = coded_rate != 0 ? coded_rate : info.sample_rate;
    header.channels = info.channels;
    return true;
}

}  // namespace

SyncPattern sync_pattern_of(const mpegInInfo& info) {
    if (info.audio_type == AUDIO_AC3)
        return {0xFFFF0000, audio_of(info).stream.ac3_byte_swapped ? 0x770B0000u : 0x0B770000u};
    if (is_aac(info.audio_type) && audio_of(info).stream.is_latm) return {0xFFE00000, 0x56E00000};
    if (is_aac(info.audio_type)) return {0xFFF60000, 0xFFF00000};  // Sync word and layer 0.
    return {0xFFE00000, 0xFFE00000};
}

bool parse_frame_header(const mpegInInfo& info, ByteSpan bytes, FrameHeader& header) {
    header = FrameHeader{};
    const uint32_t audio_type = info.audio_type;
    if (is_mpeg_audio(audio_type)) return parse_mpeg_audio(bytes, header);
    if (is_aac(audio_type) && audio_of(info).stream.is_latm) return parse_loas(info, bytes, header);
    if (is_aac(audio_type)) return parse_adts(bytes, header);
    if (audio_type == AUDIO_AC3) return parse_ac3(bytes, audio_of(info).stream.ac3_byte_swapped, header);
    return false;
}

void record_frame_fields(mpegInInfo& info, ByteSpan bytes) {
    if (is_mpeg_audio(info.audio_type) && bytes.size() >= 4) {
        // ISO/IEC 11172-3 2.4.1.3.
        info.protection_absent = bytes[1] & 1;
        info.mpeg_bitrate_index = bytes[2] >> 4;
        info.padding = (bytes[2] >> 1) & 1;
        info.mpeg_private = bytes[2] & 1;
        info.channel_mode = bytes[3] >> 6;
        info.mpeg_mode_extension = (bytes[3] >> 4) & 3;
        info.mpeg_copyright = (bytes[3] >> 3) & 1;
        info.mpeg_original = (bytes[3] >> 2) & 1;
        info.mpeg_emphasis = bytes[3] & 3;
    } else if (is_aac(info.audio_type) && !audio_of(info).stream.is_latm && bytes.size() >= 4) {
        // ISO/IEC 13818-7 6.2: what the fixed header leaves free, and the copyright bits of the variable one.
        info.protection_absent = bytes[1] & 1;
        info.mpeg_private = (bytes[2] >> 1) & 1;
        info.mpeg_original = (bytes[3] >> 5) & 1;
        info.adts_home = (bytes[3] >> 4) & 1;
        info.mpeg_copyright = (bytes[3] >> 3) & 1;
        info.adts_copyright_start = (bytes[3] >> 2) & 1;
    } else if (info.audio_type == AUDIO_AC3 && bytes.size() >= 6) {
        info.ac3_bsid = bytes[5] >> 3;
        if (info.ac3_bsid > kLastAc3Bsid) {
            // ETSI TS 102 366 annex E: frmsiz stands where AC-3 has crc1.
            info.eac3_frmsiz = static_cast<uint16_t>((bytes[2] & 7) << 8 | bytes[3]);
            info.ac3_frmsizecod = info.eac3_frmsiz;
        } else {
            // ATSC A/52 5.3.1, 5.4.2.
            info.ac3_crc1 = static_cast<uint32_t>(bytes[2] << 8 | bytes[3]);
            info.ac3_frmsizecod = bytes[4] & 0x3F;
            info.ac3_bsmod = bytes[5] & 7;
        }
    }
}

void follow_frame_header(mpegInInfo& info, ByteSpan frame) {
    // Enough for every field; a header of MPEG audio has 4 bytes.
    constexpr size_t kFieldBytes = 6;
    const SyncPattern sync = sync_pattern_of(info);
    if (frame.size() < 4 || (big_endian<4>(frame) & sync.mask) != sync.value) return;
    uint8_t bytes[kFieldBytes];
    const size_t count = std::min(frame.size(), kFieldBytes);
    std::copy_n(frame.begin(), count, bytes);
    if (info.audio_type == AUDIO_AC3 && audio_of(info).stream.ac3_byte_swapped) {
        for (size_t at = 0; at + 1 < count; at += 2) std::swap(bytes[at], bytes[at + 1]);
    }
    record_frame_fields(info, ByteSpan(bytes, count));
}

bool is_same_stream(const mpegInInfo& info, const FrameHeader& header) {
    const uint32_t coded_rate = audio_of(info).stream.coded_sample_rate;
    if (header.sample_rate != (coded_rate != 0 ? coded_rate : info.sample_rate)) return false;
    if (is_mpeg_audio(info.audio_type))
        return header.layer == info.audio_layer && header.mpeg_id == audio_of(info).stream.mpeg_version;
    return true;
}

bool is_stepped_frame(const mpegInInfo& info, const FrameHeader& header) {
    if (!is_same_stream(info, header)) return false;
    if (info.audio_type != AUDIO_AC3) return true;
    if (info.ac3_with_extension || info.ac3_bsid <= kLastAc3Bsid) return !header.eac3;
    return header.eac3 && header.strmtyp == info.eac3_strmtyp && header.substreamid == info.eac3_substreamid;
}

bool continues_eac3_unit(const FrameHeader& first, const FrameHeader& next) {
    if (!next.eac3) return false;
    return next.strmtyp != first.strmtyp || next.substreamid != first.substreamid;
}

namespace {

/// The chanmap locations (bit 15 first) of the channels of each audio coding mode: L, C, R, Ls, Rs.
constexpr uint16_t kAcmodLocations[8] = {0x0000, 0x4000, 0xA000, 0xE000, 0xB000, 0xF000, 0xB800, 0xF800};
/// The chanmap locations that stand for a pair of channels (Lc/Rc, Lrs/Rrs, Lsd/Rsd, Lw/Rw and the other
/// pairs of table E1.4).
constexpr uint16_t kChannelPairs = 0x0676;

}  // namespace

uint32_t added_channels(const FrameHeader& independent, const FrameHeader& dependent) {
    const uint16_t added = dependent.chanmap & ~kAcmodLocations[independent.acmod & 7];
    uint32_t channels = 0;
    for (uint16_t bit = 1; bit != 0; bit = static_cast<uint16_t>(bit << 1)) {
        if (added & bit) channels += (kChannelPairs & bit) ? 2 : 1;
    }
    return channels;
}

}  // namespace trovix
