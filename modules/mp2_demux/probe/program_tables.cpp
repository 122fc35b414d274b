/*
 * Builds the list of programs and their streams from table sections spread over transport packets.
 * Bytes are gathered per PID, and only for PIDs that have an entry in `sections_`; the association
 * table adds the entries for the map tables. A map that arrives before its association is
 * therefore dropped and has to come again. Sections are cut out and checked before they are read,
 * and repeated tables add only programs and streams that are not yet listed.
 */
#include "modules/mp2_demux/probe/program_tables.h"

#include <algorithm>

namespace trovix::mp2 {
namespace {

constexpr uint8_t kAssociationTable = 0x00;
constexpr uint8_t kMapTable = 0x02;
constexpr uint8_t kRegistrationTag = 0x05;
constexpr size_t kMostPrograms = 256;
constexpr uint32_t kPidMask = 0x1FFF;
constexpr uint32_t kLengthMask = 0x0FFF;

// What the value means depends on the table: a stream type, a descriptor tag or a registration
// code.
struct Signal {
    uint32_t value;
    Codec codec;
};

constexpr Signal kStreamTypes[] = {
    {ISO_STREAM_MPEG1_VIDEO, Codec::mpeg1_video},
    {ISO_STREAM_MPEG2_VIDEO, Codec::mpeg2_video},
    {ISO_STREAM_MPEG1_AUDIO, Codec::mpeg_audio},
    {ISO_STREAM_MPEG2_AUDIO, Codec::mpeg_audio},
    {ISO_STREAM_AAC_ADTS, Codec::aac_adts},
    {ISO_STREAM_MPEG4_VIDEO, Codec::mpeg4_video},
    {ISO_STREAM_AAC_LATM, Codec::aac_latm},
    {ISO_STREAM_AVC, Codec::avc},
    {ISO_STREAM_MVC_VIEW, Codec::mvc_view},
    {ISO_STREAM_HEVC, Codec::hevc},
    {ISO_STREAM_VC1, Codec::vc1},
    {0x05, Codec::data},  // Private sections
    {0x0B, Codec::data},  // DSM-CC
    {0x0C, Codec::data},
    {0x0D, Codec::data},
    {0x15, Codec::data},  // Metadata
    {0x81, Codec::ac3},   // ATSC A/52
    {0x86, Codec::data},  // SCTE 35
    {0x87, Codec::eac3},
};

// Some values clash with the general table: 0x86 is DTS here but plain data there, so this table
// has to be asked first for HDMV programs. 0x81 is not listed and falls through to AC-3.
constexpr Signal kHdmvStreamTypes[] = {
    {0x80, Codec::hdmv_lpcm}, {0x82, Codec::dts},  {0x83, Codec::data}, /* TrueHD */
    {0x84, Codec::eac3},      {0x85, Codec::dts},  {0x86, Codec::dts},  {0x90, Codec::hdmv_subtitle},
    {0x91, Codec::data},      {0x92, Codec::data}, {0xA1, Codec::eac3}, {0xA2, Codec::dts}};

/// ETSI EN 300 468
constexpr Signal kDescriptorTags[] = {{0x46, Codec::teletext},     {0x56, Codec::teletext},
                                      {0x59, Codec::dvb_subtitle}, {0x6A, Codec::ac3},
                                      {0x7A, Codec::eac3},         {0x7B, Codec::dts}};

constexpr uint32_t kHdmv = TROVIX_FOURCC('H', 'D', 'M', 'V');
constexpr Signal kRegistrations[] = {
    {TROVIX_FOURCC('A', 'C', '-', '3'), Codec::ac3},  {TROVIX_FOURCC('E', 'A', 'C', '3'), Codec::eac3},
    {TROVIX_FOURCC('D', 'T', 'S', '1'), Codec::dts},  {TROVIX_FOURCC('D', 'T', 'S', '2'), Codec::dts},
    {TROVIX_FOURCC('D', 'T', 'S', '3'), Codec::dts},  {TROVIX_FOURCC('B', 'S', 'S', 'D'), Codec::aes3},
    {TROVIX_FOURCC('H', 'E', 'V', 'C'), Codec::hevc}, {TROVIX_FOURCC('V', 'C', '-', '1'), Codec::vc1},
    {TROVIX_FOURCC('K', 'L', 'V', 'A'), Codec::data}, {TROVIX_FOURCC('O', 'p', 'u', 's'), Codec::data}};

Codec look_up(std::span<const Signal> table, uint32_t value) {
    const auto found = std::ranges::find(table, value, &Signal::value);
    return found != table.end() ? found->codec : Codec::unknown;
}

/// Each with its tag and length.
std::vector<ByteSpan> split_descriptors(ByteSpan bytes) {
    std::vector<ByteSpan> descriptors;
    // Stops at a descriptor whose length runs past the end, dropping the broken tail. Each piece
    // has at least its tag and length, so callers may read its first byte unchecked.
    while (bytes.size() >= 2 && bytes.size() >= 2u + bytes[1]) {
        descriptors.push_back(bytes.first(2 + bytes[1]));
        bytes = bytes.subspan(descriptors.back().size());
    }
    return descriptors;
}

/// 0 for another kind of descriptor.
uint32_t registration_of(ByteSpan descriptor) {
    return descriptor.size() >= 6 && descriptor[0] == kRegistrationTag ? little_endian<4>(descriptor, 2) : 0;
}

std::vector<uint8_t> with_registration_first(ByteSpan bytes) {
    std::vector<ByteSpan> descriptors = split_descriptors(bytes);
    // Nonzero registrations move to the front and the rest keep their order. read_map relies on
    // this: it tests the start of the joined bytes as if they were one descriptor.
    std::stable_partition(descriptors.begin(), descriptors.end(), registration_of);
    std::vector<uint8_t> ordered;
    for (const ByteSpan descriptor : descriptors)
        ordered.insert(ordered.end(), descriptor.begin(), descriptor.end());
    return ordered;
}

// The stream type decides first, and descriptors are asked only while the codec is unknown. Type
// 0x06 is in neither table, so a descriptor with tag 0x6A makes it AC-3.
Codec signalled_codec(uint8_t stream_type, ByteSpan descriptors, bool is_hdmv) {
    Codec codec = is_hdmv ? look_up(kHdmvStreamTypes, stream_type) : Codec::unknown;
    if (codec == Codec::unknown) codec = look_up(kStreamTypes, stream_type);
    for (const ByteSpan descriptor : split_descriptors(descriptors)) {
        const uint32_t registration = registration_of(descriptor);
        // A stream can carry the HDMV registration itself. This helps a type such as 0x82, unknown
        // in the general table, but does not change one that already has a codec there.
        if (codec == Codec::unknown && registration == kHdmv) codec = look_up(kHdmvStreamTypes, stream_type);
        if (codec == Codec::unknown) codec = look_up(kRegistrations, registration);
        if (codec == Codec::unknown) codec = look_up(kDescriptorTags, descriptor[0]);
    }
    return codec;
}

/// ISO/IEC 13818-1 annex A
bool has_valid_crc(ByteSpan section) {
    // The section is run through with its own CRC at the end, which brings the remainder to zero
    // when nothing was damaged.
    uint32_t crc = UINT32_MAX;
    for (const uint8_t byte : section) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc >> 31 ? 0x04C11DB7 : 0);
    }
    return crc == 0;
}

/// Takes a 12-bit length and as many bytes off the front.
ByteSpan take_descriptors(ByteSpan& bytes) {
    // Needs at least 2 bytes, or the subtraction wraps; both calls in read_map make sure of that.
    // F0 06 gives a length of 6, and a length beyond the data is cut to what is left.
    const size_t size = std::min<size_t>(big_endian<2>(bytes) & kLengthMask, bytes.size() - 2);
    const ByteSpan descriptors = bytes.subspan(2, size);
    bytes = bytes.subspan(2 + size);
    return descriptors;
}

}  // namespace

bool ProgramTables::add(const Fragment& fragment) {
    const auto found = sections_.find(fragment.pid);
    if (found == sections_.end()) return false;
    std::vector<uint8_t>& section = found->second;
    ByteSpan rest_of_section = fragment.bytes;
    ByteSpan next_section;
    if (fragment.starts) {
        // The first byte tells how much of the previous section is still to come. In a 184-byte
        // payload, 3 means that bytes 1 to 3 end the old section and the new one starts at byte 4;
        // 200 is cut to 183 and leaves nothing for a new one.
        const size_t pointer = std::min<size_t>(fragment.bytes[0], fragment.bytes.size() - 1);
        rest_of_section = fragment.bytes.subspan(1, pointer);
        next_section = fragment.bytes.subspan(1 + pointer);
    }
    // An empty buffer means that no section has begun here, so the middle of one whose start was
    // not seen is ignored.
    if (!section.empty()) section.insert(section.end(), rest_of_section.begin(), rest_of_section.end());
    read_sections(fragment.pid);
    if (fragment.starts) {
        // Replaces whatever is left over, such as a section that lost a packet or the stuffing
        // behind the last one.
        section.assign(next_section.begin(), next_section.end());
        read_sections(fragment.pid);
    }
    return true;
}

void ProgramTables::read_sections(uint32_t pid) {
    constexpr size_t kPrefixSize = 3;
    constexpr size_t kHeaderSize = 8;
    constexpr size_t kCrcSize = 4;
    // This reference is held while read_association adds entries to `sections_`, so the container
    // must keep references valid across insertions.
    std::vector<uint8_t>& bytes = sections_[pid];
    while (bytes.size() >= kPrefixSize) {
        const size_t size = kPrefixSize + (big_endian<2>(bytes, 1) & kLengthMask);
        // Waits for more packets. Stuffing of FF bytes also ends up here, as it reads as a section
        // of 3 + 4095 = 4098 bytes.
        if (bytes.size() < size) return;
        const ByteSpan section = ByteSpan(bytes).first(size);
        // The size test has to come first, as it guards the read of byte 5. The low bit of that
        // byte is clear for a table that is announced but not yet in force.
        const bool is_current = size >= kHeaderSize + kCrcSize && (section[5] & 1) && has_valid_crc(section);
        if (is_current) {
            const ByteSpan body = section.subspan(kHeaderSize, size - kHeaderSize - kCrcSize);
            if (pid == 0 && section[0] == kAssociationTable) read_association(body);
            if (section[0] == kMapTable) read_map(big_endian<2>(section, 3), body);
        }
        // Only now may the bytes go, as the section and its body point into them. A section that
        // failed the checks is passed over in the same way.
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
    }
}

void ProgramTables::read_association(ByteSpan body) {
    for (; body.size() >= 4 && programs_.size() < kMostPrograms; body = body.subspan(4)) {
        const uint32_t number = big_endian<2>(body);
        const bool names_network_table = number == 0;
        if (names_network_table || std::ranges::count(programs_, number, &Program::number) > 0) continue;
        // Four bytes per program: 00 01 E1 00 gives number 1 and map PID 0x100 once the three
        // reserved bits are masked off.
        programs_.push_back({.number = number, .map_pid = big_endian<2>(body, 2) & kPidMask});
        // Programs may share a map PID; bytes already gathered for it are then kept.
        sections_.try_emplace(programs_.back().map_pid);
    }
}

void ProgramTables::read_map(uint32_t program_number, ByteSpan body) {
    constexpr uint8_t kPcmHeaderSize = 4;
    // Matched by number rather than by PID, since one PID can carry the maps of several programs.
    // A number that no association listed is ignored.
    const auto program = std::ranges::find(programs_, program_number, &Program::number);
    if (program == programs_.end() || body.size() < 4) return;
    program->clock_pid = big_endian<2>(body) & kPidMask;
    body = body.subspan(2);
    program->descriptors = with_registration_first(take_descriptors(body));
    const bool is_hdmv = registration_of(program->descriptors) == kHdmv;

    while (body.size() >= 5) {
        const uint8_t stream_type = body[0];
        const uint32_t pid = big_endian<2>(body, 1) & kPidMask;
        body = body.subspan(3);
        const ByteSpan descriptors = take_descriptors(body);
        // The descriptors are taken off before this test, so skipping a repeated PID still leaves
        // `body` at the next stream.
        if (std::ranges::count(program->streams, pid, &Stream::pid) > 0) continue;
        const Codec codec = signalled_codec(stream_type, descriptors, is_hdmv);
        program->streams.push_back({.pid = pid,
                                    .codec = codec,
                                    .private_header_size = is_pcm(codec) ? kPcmHeaderSize : uint8_t{0},
                                    .descriptors = {descriptors.begin(), descriptors.end()}});
    }
}

bool ProgramTables::is_complete() const {
    // The test for emptiness is needed because none_of holds for an empty list. A program whose
    // map lists no streams keeps the answer false.
    return !programs_.empty() &&
           std::ranges::none_of(programs_, [](const Program& p) { return p.streams.empty(); });
}

}  // namespace trovix::mp2
