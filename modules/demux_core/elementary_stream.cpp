/*
 * Reframes samples so that a reader of start codes or ADTS headers can take them without the
 * container. framing_of() turns a configuration into a Framing: the size of the NAL length fields,
 * the headers to repeat at key frames, a frame prefix or an ADTS template. frame_sample() applies
 * that to a sample, and read_frame_head() walks the start codes of the result to see whether it
 * has its headers already and where they belong. The same walk answers sequence_headers() and
 * opens_closed_group(). Nothing is remembered between calls.
 */
#include "modules/demux_core/elementary_stream.h"

#include <algorithm>

#include "modules/demux_core/adts.h"
#include "parsers/base/start_code.h"

namespace trovix::demux {
namespace {

constexpr uint8_t kLongStartCode[] = {0, 0, 0, 1};
constexpr uint8_t kVc1FrameStartCode[] = {0, 0, 1, 0x0D};
constexpr uint8_t kMpegGroupCode = 0xB8;
constexpr uint8_t kMpegClosedGroupBit = 0x40;  // In the header's fourth byte.
constexpr size_t kAvcLengthSizeOffset = 4;     // In the records of ISO/IEC 14496-15.
constexpr size_t kHevcLengthSizeOffset = 21;

enum class Unit { other, delimiter, sequence_header, group_header, picture, closed_picture };

Unit avc_unit(uint8_t header) {
    switch (header & 0x1F) {
        case 1: return Unit::picture;
        case 5: return Unit::closed_picture;
        case 7: return Unit::sequence_header;
        case 9: return Unit::delimiter;
        default: return Unit::other;
    }
}

Unit hevc_unit(uint8_t header) {
    // The type lies above the lowest bit of the first header byte: 0x42 gives 33, a sequence
    // header, and 0x26 gives 19, a closed picture. A CRA picture, type 21, counts as a plain
    // picture because its leading pictures may refer to earlier frames.
    const int type = header >> 1 & 0x3F;
    if (type >= 17 && type <= 20)
        return Unit::closed_picture;  // BLA and IDR without skipped leading pictures
    if (type < 32) return Unit::picture;
    if (type == 33) return Unit::sequence_header;
    return type == 35 ? Unit::delimiter : Unit::other;
}

/// What the byte after a start code prefix begins.
Unit unit_of(uint32_t stream_type, uint8_t code) {
    switch (stream_type) {
        case STREAM_AVC: return avc_unit(code);
        case STREAM_HEVC: return hevc_unit(code);
        case STREAM_MPEG4_VIDEO:
            if (code >= 0x20 && code <= 0x2F) return Unit::sequence_header;
            if (code == 0xB3) return Unit::group_header;
            return code == 0xB6 ? Unit::picture : Unit::other;
        case STREAM_MPEG1_VIDEO:
        case STREAM_MPEG2_VIDEO:
            if (code == 0xB3) return Unit::sequence_header;
            if (code == kMpegGroupCode) return Unit::group_header;
            return code == 0 ? Unit::picture : Unit::other;
        case STREAM_VC1:
            if (code == 0x0F) return Unit::sequence_header;
            return code == kVc1FrameStartCode[3] ? Unit::picture : Unit::other;
        // Other stream types have no headers to look for, so the walk ends at once with neither
        // flag set.
        default: return Unit::picture;
    }
}

/// What comes before a frame's first picture.
struct FrameHead {
    size_t after_delimiter = 0;
    size_t headers_end = 0;
    bool has_sequence_header = false;
    bool closed = false;
};

FrameHead read_frame_head(uint32_t stream_type, ByteSpan frame) {
    // Without a picture or group header the whole frame counts as headers, as in a configuration
    // that holds nothing else.
    FrameHead head{.headers_end = frame.size()};
    for (size_t at = SPL::find_start_code(frame), next = 0; at + SPL::kStartCodeSize <= frame.size();
         at = next) {
        const Unit unit = unit_of(stream_type, frame[at + SPL::kStartCodePrefixSize]);
        if (unit == Unit::group_header || unit == Unit::picture || unit == Unit::closed_picture) {
            // The header follows the four bytes of its start code, so its fourth byte is at + 7; a
            // group header cut before that counts as open.
            const bool mpeg_group = frame[at + 3] == kMpegGroupCode && at + 7 < frame.size();
            head.closed =
                unit == Unit::closed_picture || (mpeg_group && (frame[at + 7] & kMpegClosedGroupBit));
            head.headers_end = at;
            break;
        }
        next = SPL::find_start_code(frame, at + SPL::kStartCodePrefixSize);
        head.has_sequence_header |= unit == Unit::sequence_header;
        // A zero before the next prefix belongs to a four-byte start code, so the insertion point
        // moves in front of it. In 00 00 00 01 09 F0 00 00 00 01 65 the next prefix is at 7, byte
        // 6 is zero, and headers go in at 6.
        if (unit == Unit::delimiter) head.after_delimiter = frame[next - 1] == 0 ? next - 1 : next;
    }
    return head;
}

void append(Bytes& output, ByteSpan bytes) { output.insert(output.end(), bytes.begin(), bytes.end()); }

/// Takes one NAL unit with its length off `input` and appends it with a start code. A cut one is kept.
void move_nal_unit(ByteSpan& input, size_t length_size, Bytes& output) {
    size_t length = 0;
    for (; length_size > 0 && !input.empty(); --length_size, input = input.subspan(1)) {
        length = length << 8 | input[0];
    }
    // With a length size of 4, 00 00 00 02 09 F0 becomes 00 00 00 01 09 F0. A length beyond the
    // input is cut to what is left, and a zero length adds nothing though its field has been
    // consumed.
    length = std::min(length, input.size());
    if (length == 0) return;
    append(output, kLongStartCode);
    append(output, input.first(length));
    input = input.subspan(length);
}

/// Takes a count of `CountSize` bytes and that many parameter sets off `input`.
template <size_t CountSize>
void move_parameter_sets(ByteSpan& input, uint32_t count_mask, Bytes& output) {
    // The mask drops reserved bits that share the byte with the count: 0xE1 & 0x1F is one set. The
    // sets have two-byte lengths whatever the length size of the samples is.
    const uint32_t count = input.size() < CountSize ? 0 : big_endian<CountSize>(input) & count_mask;
    input = input.subspan(std::min(CountSize, input.size()));
    for (uint32_t i = 0; i < count && !input.empty(); ++i) move_nal_unit(input, 2, output);
}

Framing nal_framing(uint32_t stream_type, ByteSpan record) {
    const size_t length_size_offset =
        stream_type == STREAM_AVC ? kAvcLengthSizeOffset : kHevcLengthSizeOffset;
    // A record that has start codes already is kept whole as the key headers; the length size
    // stays 0, so frame_sample() does not look for length fields in the samples.
    if (SPL::annex_b_start_code_length(record) != 0) return {.key_headers = {record.begin(), record.end()}};
    // Ensures both the length size byte and the count after it, which is read below as rest[0].
    if (record.size() < length_size_offset + 2) return {};

    // The low two bits hold the size less one: 0xFF gives 4.
    Framing framing{.nal_length_size = static_cast<uint8_t>((record[length_size_offset] & 3) + 1)};
    ByteSpan rest = record.subspan(length_size_offset + 1);
    if (stream_type == STREAM_AVC) {
        move_parameter_sets<1>(rest, 0x1F, framing.key_headers);
        move_parameter_sets<1>(rest, 0xFF, framing.key_headers);
        return framing;
    }
    int arrays = rest[0];
    for (rest = rest.subspan(1); arrays > 0 && !rest.empty(); --arrays) {
        rest = rest.subspan(1);  // The array's NAL unit type.
        move_parameter_sets<2>(rest, 0xFFFF, framing.key_headers);
    }
    return framing;
}

Framing start_code_framing(uint32_t stream_type, ByteSpan configuration) {
    const ByteSpan headers =
        sequence_headers(stream_type, configuration.subspan(SPL::find_start_code(configuration)));
    Framing framing{.key_headers = {headers.begin(), headers.end()}};
    // Only VC-1's advanced profile has start codes, and containers leave out that of the frame.
    if (stream_type == STREAM_VC1 && !headers.empty()) append(framing.sample_prefix, kVc1FrameStartCode);
    return framing;
}

}  // namespace

Framing framing_of(uint32_t stream_type, ByteSpan configuration) {
    if (stream_type == STREAM_AVC || stream_type == STREAM_HEVC)
        return nal_framing(stream_type, configuration);
    if (stream_type != STREAM_AAC_ADTS) return start_code_framing(stream_type, configuration);
    return {.adts_template = adts_format_of_config(configuration).value_or(AdtsFormat{}).frame_template};
}

ByteSpan frame_sample(uint32_t stream_type, const Framing& framing, bool key, ByteSpan sample,
                      Bytes& buffer) {
    // The result may view this buffer, so it holds until the buffer next changes, and the sample
    // itself must not lie in it.
    buffer.clear();
    const bool wants_headers = key && !framing.key_headers.empty();
    if (framing.nal_length_size != 0) {
        // Each pass consumes at least one byte of the length field, so the loop ends even on zero
        // lengths.
        for (ByteSpan rest = sample; !rest.empty();) move_nal_unit(rest, framing.nal_length_size, buffer);
    } else if (!framing.adts_template.empty() && !adts_format_of_frame(sample)) {
        append_adts_frame(framing.adts_template, sample, buffer);
    } else if (wants_headers || !framing.sample_prefix.empty()) {
        if (!SPL::has_start_code_prefix(sample)) append(buffer, framing.sample_prefix);
        append(buffer, sample);
    }
    if (buffer.empty()) return sample;

    const FrameHead head = wants_headers ? read_frame_head(stream_type, buffer) : FrameHead{};
    // A key frame that carries its own sequence header gets no second one. Otherwise the headers
    // go behind an access unit delimiter, which has to stay first in its access unit, or to the
    // very start when there is none.
    if (wants_headers && !head.has_sequence_header) {
        buffer.insert(buffer.begin() + static_cast<ptrdiff_t>(head.after_delimiter),
                      framing.key_headers.begin(), framing.key_headers.end());
    }
    return buffer;
}

ByteSpan sequence_headers(uint32_t stream_type, ByteSpan frame) {
    const FrameHead head = read_frame_head(stream_type, frame);
    return frame.first(head.has_sequence_header ? head.headers_end : 0);
}

bool opens_closed_group(uint32_t stream_type, ByteSpan frame) {
    return read_frame_head(stream_type, frame).closed;
}

}  // namespace trovix::demux
