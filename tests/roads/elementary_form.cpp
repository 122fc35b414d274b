#include "tests/roads/elementary_form.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace trovix::test {
namespace {

constexpr uint8_t kLongStartCode[] = {0, 0, 0, 1};
constexpr uint8_t kVc1FrameStartCode[] = {0, 0, 1, 0x0D};
constexpr size_t kAvcLengthSizeOffset = 4;  // In the records of ISO/IEC 14496-15.
constexpr size_t kHevcLengthSizeOffset = 21;

void append(Bytes& output, std::span<const uint8_t> bytes) {
    output.insert(output.end(), bytes.begin(), bytes.end());
}

/// The bytes of an ffprobe hex dump ("00000010: 0000 01b3 ...  ascii"), its lines from `lines` up to an
/// empty one.
Bytes hex_dump(std::istream& lines) {
    Bytes bytes;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        // Eight groups of four digits after the offset; the text beside them is left out.
        const std::string digits = line.size() > 10 ? line.substr(10, 39) : std::string();
        std::string pair;
        for (const char digit : digits) {
            if (digit == ' ') continue;
            pair += digit;
            if (pair.size() == 2) {
                bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
                pair.clear();
            }
        }
    }
    return bytes;
}

std::istringstream ffprobe_text(const std::string& options, const std::string& path) {
    const Bytes text =
        output_of("ffprobe -v fatal " + options + " -show_data -of default=nw=1 '" + path + "'");
    return std::istringstream(std::string(text.begin(), text.end()));
}

bool starts_with_start_code(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}

/// Where the next 00 00 01 begins, from `from`; the size when there is none.
size_t next_start_code(std::span<const uint8_t> bytes, size_t from) {
    for (size_t at = from; at + 3 <= bytes.size(); ++at) {
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1) return at;
    }
    return bytes.size();
}

/// One NAL unit with its length of `length_size` bytes, taken off `input` and put out with a start code.
void put_nal_unit(std::span<const uint8_t>& input, size_t length_size, Bytes& output) {
    size_t length = 0;
    for (; length_size > 0 && !input.empty(); --length_size, input = input.subspan(1))
        length = length << 8 | input[0];
    length = std::min(length, input.size());
    if (length == 0) return;
    append(output, kLongStartCode);
    append(output, input.first(length));
    input = input.subspan(length);
}

/// `count` parameter sets of the configuration record, each with a 16-bit length.
void put_parameter_sets(std::span<const uint8_t>& input, uint32_t count, Bytes& output) {
    for (uint32_t i = 0; i < count && !input.empty(); ++i) put_nal_unit(input, 2, output);
}

}  // namespace

ElementaryForm::Unit ElementaryForm::unit_of(Codec codec, uint8_t code) {
    switch (codec) {
        case Codec::avc:
            // ITU-T H.264 table 7-1
            if ((code & 0x1F) == 1 || (code & 0x1F) == 5) return Unit::picture;
            if ((code & 0x1F) == 7) return Unit::sequence_header;
            return (code & 0x1F) == 9 ? Unit::delimiter : Unit::other;
        case Codec::hevc:
            // ITU-T H.265 table 7-1: every unit type below 32 is a slice
            if ((code >> 1 & 0x3F) < 32) return Unit::picture;
            if ((code >> 1 & 0x3F) == 33) return Unit::sequence_header;
            return (code >> 1 & 0x3F) == 35 ? Unit::delimiter : Unit::other;
        case Codec::mpeg12:
            // ISO/IEC 13818-2: a picture or a group of pictures; the sequence header
            if (code == 0x00 || code == 0xB8) return Unit::picture;
            return code == 0xB3 ? Unit::sequence_header : Unit::other;
        case Codec::mpeg4:
            // ISO/IEC 14496-2: a video object plane or a group of them; a video object layer
            if (code == 0xB6 || code == 0xB3) return Unit::picture;
            return code >= 0x20 && code <= 0x2F ? Unit::sequence_header : Unit::other;
        case Codec::vc1:
            // SMPTE 421M annex E: a frame; the sequence header
            if (code == 0x0D) return Unit::picture;
            return code == 0x0F ? Unit::sequence_header : Unit::other;
        case Codec::other: break;
    }
    return Unit::other;
}

std::vector<CopiedPacket> copied_packets(const std::string& path, const std::string& stream) {
    std::istringstream lines =
        ffprobe_text("-select_streams " + stream + " -show_entries packet=flags,data", path);
    std::vector<CopiedPacket> packets;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("flags="))
            packets.push_back(
                {.key = line.size() > 6 && line[6] == 'K', .discard = line.size() > 7 && line[7] == 'D'});
        if (line == "data=") {
            if (packets.empty()) throw std::runtime_error("ffprobe gave data before flags: " + path);
            packets.back().bytes = hex_dump(lines);
        }
    }
    return packets;
}

Bytes configuration_of(const std::string& path, const std::string& stream) {
    std::istringstream lines =
        ffprobe_text("-select_streams " + stream + " -show_entries stream=extradata", path);
    for (std::string line; std::getline(lines, line);) {
        if (line == "extradata=") return hex_dump(lines);
    }
    return {};
}

ElementaryForm::ElementaryForm(const std::string& codec_name, std::span<const uint8_t> configuration) {
    if (codec_name == "h264") codec_ = Codec::avc;
    if (codec_name == "hevc") codec_ = Codec::hevc;
    if (codec_name == "mpeg1video" || codec_name == "mpeg2video") codec_ = Codec::mpeg12;
    if (codec_name == "mpeg4") codec_ = Codec::mpeg4;
    if (codec_name == "vc1" || codec_name == "wmv3") codec_ = Codec::vc1;
    if (codec_ == Codec::other) return;

    const bool nal_units = codec_ == Codec::avc || codec_ == Codec::hevc;
    const bool byte_stream =
        starts_with_start_code(configuration) ||
        (!configuration.empty() && configuration[0] == 0 && starts_with_start_code(configuration.subspan(1)));
    if (nal_units && !byte_stream) {
        // ISO/IEC 14496-15: the size of the samples' lengths, then the parameter sets.
        const size_t at = codec_ == Codec::avc ? kAvcLengthSizeOffset : kHevcLengthSizeOffset;
        if (configuration.size() < at + 2) return;
        length_size_ = (configuration[at] & 3) + 1;
        std::span<const uint8_t> rest = configuration.subspan(at + 1);
        if (codec_ == Codec::avc) {
            for (const uint32_t count_mask : {0x1Fu, 0xFFu}) {  // sequence, then picture parameter sets
                if (rest.empty()) break;
                const uint32_t count = rest[0] & count_mask;
                rest = rest.subspan(1);
                put_parameter_sets(rest, count, key_headers_);
            }
            return;
        }
        int arrays = rest[0];
        for (rest = rest.subspan(1); arrays > 0 && rest.size() >= 3; --arrays) {
            const uint32_t count = uint32_t{rest[1]} << 8 | rest[2];  // after the array's unit type
            rest = rest.subspan(3);
            put_parameter_sets(rest, count, key_headers_);
        }
        return;
    }
    if (nal_units) {
        // A configuration in the byte stream's own form goes before a key frame as it stands.
        key_headers_.assign(configuration.begin(), configuration.end());
        return;
    }
    // The configuration's headers before its first picture, when a sequence header is among them.
    Bytes from_first(configuration.begin() + ptrdiff_t(next_start_code(configuration, 0)),
                     configuration.end());
    size_t end = from_first.size();
    bool sequence = false;
    for (size_t at = next_start_code(from_first, 0); at + 3 < from_first.size();
         at = next_start_code(from_first, at + 3)) {
        const Unit unit = unit_of(codec_, from_first[at + 3]);
        if (unit == Unit::picture) {
            end = at;
            break;
        }
        sequence |= unit == Unit::sequence_header;
    }
    if (sequence) key_headers_.assign(from_first.begin(), from_first.begin() + ptrdiff_t(end));
    // Only VC-1's advanced profile has start codes, and containers leave out that of the frame.
    frame_start_code_ = codec_ == Codec::vc1 && !key_headers_.empty();
}

Bytes ElementaryForm::of(const CopiedPacket& packet) const {
    Bytes frame;
    if (length_size_ != 0) {
        for (std::span<const uint8_t> rest = packet.bytes; !rest.empty();)
            put_nal_unit(rest, length_size_, frame);
    } else {
        if (frame_start_code_ && !starts_with_start_code(packet.bytes)) append(frame, kVc1FrameStartCode);
        append(frame, packet.bytes);
    }
    if (!packet.key || key_headers_.empty()) return frame;

    // A key frame without a sequence header of its own before its first picture gets the configuration's,
    // after its access unit delimiter.
    size_t insert_at = 0;
    for (size_t at = next_start_code(frame, 0); at + 3 < frame.size(); at = next_start_code(frame, at + 3)) {
        const Unit unit = unit_of(codec_, frame[at + 3]);
        if (unit == Unit::sequence_header) return frame;
        if (unit == Unit::picture) break;
        if (unit == Unit::delimiter) {
            const size_t next = next_start_code(frame, at + 3);
            insert_at = next < frame.size() && next > 0 && frame[next - 1] == 0 ? next - 1 : next;
        }
    }
    frame.insert(frame.begin() + ptrdiff_t(insert_at), key_headers_.begin(), key_headers_.end());
    return frame;
}

}  // namespace trovix::test
