#include "modules/mp2_demux/probe/content.h"

#include <algorithm>
#include <array>
#include <optional>

#include "modules/mp2_demux/units/audio_frame.h"
#include "parsers/base/start_code.h"

namespace trovix::mp2 {
namespace {

/// The bytes behind a start code prefix, and the codes around it.
struct Neighbourhood {
    ByteSpan unit;
    uint8_t previous;
    uint8_t next;
};

constexpr size_t kUnitBytesNeeded = 8;

bool is_one_of(uint8_t code, std::initializer_list<uint8_t> codes) {
    return std::ranges::find(codes, code) != codes.end();
}

/// A sequence header (ISO/IEC 13818-2 6.2.2.1) with a size, a frame rate and its marker bit.
bool is_mpeg_sequence(const Neighbourhood& at) {
    const uint32_t sizes = big_endian<3>(at.unit, 1);
    return at.unit[0] == 0xB3 && sizes >> 12 != 0 && (sizes & 0xFFF) != 0 && (at.unit[4] & 0x0F) != 0 &&
           (at.unit[7] & 0x20) != 0;
}

bool is_mpeg2(const Neighbourhood& at) { return is_mpeg_sequence(at) && at.next == 0xB5; }
bool is_mpeg1(const Neighbourhood& at) {
    return is_mpeg_sequence(at) && is_one_of(at.next, {0x00, 0xB2, 0xB8});
}

/// The first video object's layer, then user data, a group or a plane. MPEG-2 slices count up instead.
bool is_mpeg4(const Neighbourhood& at) {
    return at.unit[0] >> 4 == 2 && at.previous < 0x1F && is_one_of(at.next, {0xB2, 0xB3, 0xB6});
}

/// A sequence parameter set of a known profile, then another parameter set or a message.
bool is_avc(const Neighbourhood& at) {
    const bool is_slice_run = at.previous == at.unit[0] - 1 || at.previous == at.unit[0];
    return (at.unit[0] & 0x9F) == 7 && !is_slice_run && (at.unit[2] & 3) == 0 &&
           is_one_of(at.unit[1], {44, 66, 77, 88, 100, 110, 118, 122, 128, 144, 244}) &&
           is_one_of(at.next & 0x9F, {6, 7, 8, 13, 15});
}

/// A video parameter set with its reserved bits, then a sequence parameter set or a message.
bool is_hevc(const Neighbourhood& at) {
    return big_endian<2>(at.unit) == 0x4001 && big_endian<2>(at.unit, 4) == 0xFFFF &&
           is_one_of(at.next, {0x42, 0x4E});
}

/// An advanced-profile sequence header, then an entry point or its own user data (SMPTE 421M annex E).
bool is_vc1(const Neighbourhood& at) {
    return at.unit[0] == 0x0F && at.unit[1] >> 6 == 3 && is_one_of(at.next, {0x0E, 0x1F});
}

constexpr std::pair<Codec, bool (*)(const Neighbourhood&)> kVideoSigns[] = {
    {Codec::mpeg2_video, is_mpeg2}, {Codec::mpeg1_video, is_mpeg1}, {Codec::mpeg4_video, is_mpeg4},
    {Codec::avc, is_avc},           {Codec::hevc, is_hevc},         {Codec::vc1, is_vc1}};

/// AC-3 and E-AC-3 frames take turns in one stream.
Codec family_of(Codec codec) { return codec == Codec::eac3 ? Codec::ac3 : codec; }

/// The AC-3 syncframe (not E-AC-3) that begins at `offset`, if the bytes hold its header.
std::optional<AudioFrame> ac3_frame_at(ByteSpan bytes, size_t offset) {
    if (offset + kAudioHeaderBytes > bytes.size()) return std::nullopt;
    std::optional<AudioFrame> frame = read_audio_frame(bytes.subspan(offset));
    if (frame && frame->codec != Codec::ac3) frame.reset();
    return frame;
}

/// Skips what some AC-3 streams have between their frames: zeros, a 16-byte time stamp that begins 01 10,
/// or a 16-byte block of any content that a syncframe follows.
size_t skip_ac3_filler(ByteSpan bytes, size_t offset) {
    constexpr size_t kTimestampSize = 16;
    if (offset + kAudioHeaderBytes <= bytes.size() && read_audio_frame(bytes.subspan(offset))) return offset;
    if (ac3_frame_at(bytes, offset + kAc3FramePrefixBytes)) return offset + kAc3FramePrefixBytes;
    while (offset < bytes.size() && bytes[offset] == 0) ++offset;
    const bool has_timestamp = offset + 2 <= bytes.size() && (big_endian<2>(bytes, offset) == 0x0110 ||
                                                              big_endian<2>(bytes, offset) == 0x1001);
    return has_timestamp ? offset + kTimestampSize : offset;
}

/// The coding of the run of frames that begins the bytes, if it is long enough or may end with them.
/// `reach` becomes the end of the bytes that the answer depends on, with the filler that AC-3 frames may
/// have after them: past the end of the bytes, more of them could change it.
Codec codec_of_run(ByteSpan bytes, bool may_end, size_t& reach) {
    constexpr int kFramesToTrust = 4;
    Codec codec = Codec::unknown;
    size_t offset = 0;
    for (int count = 0; count < kFramesToTrust; ++count) {
        reach = std::max(reach, offset + kAc3FramePrefixBytes + kAudioHeaderBytes);
        if (offset + kAudioHeaderBytes > bytes.size()) {
            const bool is_whole = offset == bytes.size() || count > 1;
            return may_end && is_whole ? codec : Codec::unknown;
        }
        const std::optional<AudioFrame> frame = read_audio_frame(bytes.subspan(offset));
        if (!frame || (count > 0 && family_of(frame->codec) != family_of(codec))) return Codec::unknown;
        codec = std::max(codec, frame->codec);
        offset += frame->size;
        if (family_of(codec) == Codec::ac3) offset = skip_ac3_filler(bytes, offset);
    }
    return codec;
}

}  // namespace

Content identify_video(ByteSpan bytes) {
    constexpr uint8_t kNoCode = 0xFF;
    uint8_t previous = kNoCode;
    size_t offset = SPL::find_start_code(bytes);
    while (offset + SPL::kStartCodePrefixSize + kUnitBytesNeeded <= bytes.size()) {
        const ByteSpan unit = bytes.subspan(offset + SPL::kStartCodePrefixSize);
        const size_t next = SPL::find_start_code(bytes, offset + SPL::kStartCodePrefixSize);
        if (next + SPL::kStartCodeSize > bytes.size()) break;
        for (const auto& [codec, matches] : kVideoSigns)
            if (matches({unit, previous, bytes[next + SPL::kStartCodePrefixSize]})) return {codec, offset};
        previous = unit[0];
        offset = next;
    }
    return {};
}

bool has_ac3_frame_prefixes(ByteSpan bytes, bool is_whole_stream) {
    constexpr int kFramesToTrust = 4;
    size_t end = 0;  // Of the frame before: the next block begins there.
    for (int count = 0; count < kFramesToTrust; ++count) {
        if (is_whole_stream && count > 1 && end == bytes.size()) return true;
        const std::optional<AudioFrame> frame = ac3_frame_at(bytes, end + kAc3FramePrefixBytes);
        if (!frame) return false;
        end += kAc3FramePrefixBytes + frame->size;
    }
    return true;
}

Content identify_audio(ByteSpan bytes, bool is_whole_stream) {
    return identify_audio_from(bytes, is_whole_stream, 0).found;
}

AudioSearch identify_audio_from(ByteSpan bytes, bool is_whole_stream, size_t from) {
    AudioSearch search{.settled = bytes.size()};
    const auto look = [&](size_t offset) {
        // A stream whose AC-3 frames each come after a block begins with the first block.
        const bool at_start =
            offset == 0 || (offset == kAc3FramePrefixBytes && has_ac3_frame_prefixes(bytes, is_whole_stream));
        size_t reach = 0;
        const Codec codec = codec_of_run(bytes.subspan(offset), is_whole_stream && at_start, reach);
        if (codec != Codec::unknown) search.found = {codec, offset};
        if (offset + reach > bytes.size()) search.settled = std::min(search.settled, offset);
        return codec != Codec::unknown;
    };
    // Only a run at the start may end with the whole stream: those offsets are looked at again.
    for (const size_t offset : {size_t{0}, kAc3FramePrefixBytes}) {
        if (is_whole_stream && offset < std::min(from, bytes.size()) && look(offset)) return search;
    }
    // An offset whose byte begins no sync word holds no frame whatever follows: passed over, and settled.
    for (size_t offset = first_possible_frame(bytes, from); offset < bytes.size();
         offset = next_possible_frame(bytes, offset)) {
        if (look(offset)) return search;
    }
    return search;
}

}  // namespace trovix::mp2
