/*
 * Tries transport, then program, then elementary streams on ever larger windows behind any leading
 * ID3 tags. The elementary search comes last because packets carry elementary bytes that it could
 * recognise. Each detector asks for a run of matching structure rather than one marker, and adds
 * the offset of its find to `first_position`, which must therefore hold the start of the window
 * beforehand. A detector that finds nothing leaves that position alone, so the next one or a
 * larger window starts from the same place.
 */
#include "modules/mp2_demux/probe/file_kind.h"

#include <algorithm>
#include <string_view>

#include "modules/mp2_demux/packets/pes.h"
#include "modules/mp2_demux/packets/transport_reader.h"
#include "modules/mp2_demux/probe/content.h"
#include "modules/mp2_demux/units/audio_frame.h"
#include "parsers/base/start_code.h"
#include "parsers/dv/dv_info.h"

namespace trovix::mp2 {
namespace {

bool has_text(ByteSpan bytes, size_t offset, std::string_view text) {
    return offset + text.size() <= bytes.size() &&
           std::ranges::equal(bytes.subspan(offset, text.size()), text);
}

int64_t skip_id3_tags(FileWindow& window) {
    constexpr size_t kHeaderSize = 10;
    constexpr uint8_t kHasFooter = 0x10;
    constexpr int kMostTags = 16;
    int64_t position = 0;
    for (int count = 0; count < kMostTags; ++count) {
        const ByteSpan tag = window.at(position, kHeaderSize);
        if (tag.size() < kHeaderSize || !has_text(tag, 0, "ID3")) break;
        int64_t size = 0;
        // Four digits of 7 bits, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257. The header is
        // not counted in it, so the next tag is looked for 267 bytes on, or 277 with a footer.
        for (const uint8_t digit : tag.subspan(6, 4)) size = size << 7 | (digit & 0x7F);
        position += size + static_cast<int64_t>(tag[5] & kHasFooter ? 2 * kHeaderSize : kHeaderSize);
    }
    return position;
}

/// Where the APE and ID3v1 tags at the end of the file begin.
int64_t find_trailing_tags(FileWindow& window, int64_t size) {
    constexpr int64_t kId3Size = 128;
    constexpr int64_t kApeFooterSize = 32;
    int64_t end = size;
    // The ID3v1 tag is the very last thing in a file, so it has to come off before the APE footer
    // can be found in front of it.
    if (end > kId3Size && has_text(window.at(end - kId3Size, kId3Size), 0, "TAG")) end -= kId3Size;
    const ByteSpan footer =
        end > kApeFooterSize ? window.at(end - kApeFooterSize, kApeFooterSize) : ByteSpan();
    if (std::ssize(footer) >= kApeFooterSize && has_text(footer, 0, "APETAGEX")) {
        const bool has_header = little_endian<4>(footer, 20) >> 31;
        // The size in the footer covers the footer but not the optional header. In a 10000-byte
        // file with an ID3v1 tag and an APE tag of 500 bytes plus header, the end moves to 9872
        // and then to 9340.
        const int64_t tag_size = little_endian<4>(footer, 12) + (has_header ? kApeFooterSize : 0);
        // A size that would reach the start of the file or beyond is not believed, and the tag
        // stays in the data.
        if (tag_size < end) end -= tag_size;
    }
    return end < size ? end : kNoLimit;
}

/// The size of the silent frame in which MP3 encoders store their seek table, if the bytes begin with one.
size_t info_frame_size(ByteSpan bytes) {
    // The 4-byte frame header plus 9, 17 or 32 bytes of side information, which depend on MPEG
    // version and channel count. Every name is tried at every offset.
    constexpr size_t kOffsetsBehindSideInformation[] = {13, 21, 36};
    const std::optional<AudioFrame> frame = read_audio_frame(bytes);
    if (!frame || frame->codec != Codec::mpeg_audio) return 0;
    for (const size_t offset : kOffsetsBehindSideInformation)
        for (const std::string_view name : {"Xing", "Info", "VBRI"})
            if (has_text(bytes, offset, name)) return frame->size;
    return 0;
}

bool starts_transport_stream(ByteSpan bytes, size_t packet_size, bool may_end) {
    constexpr size_t kPacketsToTrust = 12;
    // A whole file of 940 bytes has to show only its 5 packets of 188. The lower bound of 2 keeps
    // a single packet from passing, as the comparison below needs a second header.
    const size_t wanted =
        may_end ? std::clamp<size_t>(bytes.size() / packet_size, 2, kPacketsToTrust) : kPacketsToTrust;
    if (count_synced_packets(bytes, packet_size, wanted) < wanted) return false;
    // A constant signal also repeats its bytes; real packets differ in their PID or counter.
    const size_t header = sync_byte_offset(packet_size);
    if (bytes.size() < header + packet_size + 4) return false;
    // These two bits announce an adaptation field and a payload; a packet with neither carries
    // nothing.
    const bool has_content = (bytes[header + 3] & 0x30) != 0;
    return has_content && big_endian<4>(bytes, header) != big_endian<4>(bytes, header + packet_size);
}

bool detect_transport_stream(ByteSpan bytes, bool is_whole_file, Multiplex& multiplex) {
    for (size_t sync = 0; sync < bytes.size(); ++sync) {
        if (bytes[sync] != kSyncByte) continue;
        // In a file of 192-byte packets the first sync byte is at 4. Size 188 expects the next at
        // 192 and fails, then size 192 finds it at 196 and gives offset 0.
        for (const uint32_t packet_size :
             {kTransportPacketSize, kTimestampedPacketSize, kProtectedPacketSize}) {
            if (sync < sync_byte_offset(packet_size)) continue;
            const size_t offset = sync - sync_byte_offset(packet_size);
            // Only a run from the first byte of the window may be short; one found further in must
            // show the full number of packets.
            if (!starts_transport_stream(bytes.subspan(offset), packet_size, is_whole_file && offset == 0))
                continue;
            multiplex.kind = MPEG_FILE_TRANSPORT;
            multiplex.transport_packet_size = packet_size;
            multiplex.first_position += static_cast<int64_t>(offset);
            return true;
        }
    }
    return false;
}

/// The kind of the run of packs and packets that begins the bytes; elementary when there is none.
mpeg_file_kind kind_of_unit_run(ByteSpan bytes) {
    constexpr int kUnitsToTrust = 3;
    mpeg_file_kind kind = MPEG_FILE_ELEMENTARY;
    for (int count = 0; count < kUnitsToTrust; ++count) {
        const size_t size = program_unit_size(bytes);
        // Two units are enough when the data stops there or four zero bytes follow, as with
        // padding at the end. After a single unit the same ending is refused.
        if (size == 0)
            return count > 1 && (bytes.size() < 4 || big_endian<4>(bytes) == 0) ? kind : MPEG_FILE_ELEMENTARY;
        if (bytes[3] == kPackStart) kind = is_mpeg2_pack(bytes) ? MPEG_FILE_PROGRAM : MPEG_FILE_SYSTEM;
        // Without a pack so far, a readable PES header is enough for a program stream; a pack
        // later in the run still overrides this.
        if (kind == MPEG_FILE_ELEMENTARY && parse_pes_header(bytes)) kind = MPEG_FILE_PROGRAM;
        bytes = bytes.subspan(std::min(size, bytes.size()));
    }
    return kind;
}

bool detect_program_stream(ByteSpan bytes, Multiplex& multiplex) {
    // Goes on one byte past each failed start code, so a run is found even when stray start codes
    // precede it.
    for (size_t offset = SPL::find_start_code(bytes); offset < bytes.size();
         offset = SPL::find_start_code(bytes, offset + 1)) {
        multiplex.kind = kind_of_unit_run(bytes.subspan(offset));
        if (multiplex.kind == MPEG_FILE_ELEMENTARY) continue;
        multiplex.first_position += static_cast<int64_t>(offset);
        return true;
    }
    return false;
}

bool detect_elementary_stream(ByteSpan bytes, bool is_whole_file, Multiplex& multiplex) {
    // Raw DV is passed on whole: the importer takes it for DV by its first frame's header, the container
    // family gets it frame by frame.
    if (SPL_DV::DVInfo dv; dv.ParseVideo(bytes)) {
        multiplex.kind = MPEG_FILE_ELEMENTARY;
        multiplex.programs = {{.streams = {{.pid = kPrivateStream1,
                                            .codec = Codec::dv,
                                            .stream_id = kPrivateStream1,
                                            .has_data = true}}}};
        return true;
    }
    const Content video = identify_video(bytes);
    const bool has_video = video.codec != Codec::unknown;
    // With a video header present, only the bytes before it are searched for audio, as video data
    // can imitate audio frames. That piece is not the whole stream, so a short run no longer
    // counts.
    const Content audio =
        identify_audio(has_video ? bytes.first(video.offset) : bytes, is_whole_file && !has_video);
    const Codec codec = audio.codec != Codec::unknown ? audio.codec : video.codec;
    if (codec == Codec::unknown) return false;

    // Only MPEG audio skips what lies before its first frame, and the seek table frame too: audio
    // at 100 with a 417-byte table frame starts at 517.
    if (codec == Codec::mpeg_audio)
        multiplex.first_position +=
            static_cast<int64_t>(audio.offset + info_frame_size(bytes.subspan(audio.offset)));
    // No packet layer supplies an id here, so one is chosen by codec and serves as both `pid` and
    // `stream_id`.
    const uint8_t id = is_video(codec)                                ? kFirstVideoStream
                       : names_of(codec).kind == MPEG_KIND_MPEG_AUDIO ? kFirstAudioStream
                                                                      : kPrivateStream1;
    multiplex.kind = MPEG_FILE_ELEMENTARY;
    multiplex.programs = {{.streams = {{.pid = id, .codec = codec, .stream_id = id, .has_data = true}}}};
    // The block before the first frame belongs to it: the stream still begins at the first byte.
    if (codec == Codec::ac3 && !has_video && has_ac3_frame_prefixes(bytes, is_whole_file))
        multiplex.programs.front().streams.front().frame_prefix_bytes = kAc3FramePrefixBytes;
    return true;
}

}  // namespace

bool detect_file_kind(FileWindow& window, Multiplex& multiplex) {
    // The larger windows are read only when the smaller ones gave no answer.
    constexpr size_t kSearchSizes[] = {128 << 10, 1 << 20, 8 << 20};
    multiplex.first_position = skip_id3_tags(window);
    for (const size_t size : kSearchSizes) {
        const ByteSpan bytes = window.at(multiplex.first_position, size);
        if (window.failed()) return false;
        // A file of exactly the window's size does not count as whole here; the next larger
        // window, if there is one, settles it.
        const bool is_whole_file = bytes.size() < size;
        if (detect_transport_stream(bytes, is_whole_file, multiplex) ||
            detect_program_stream(bytes, multiplex))
            return true;
        if (detect_elementary_stream(bytes, is_whole_file, multiplex)) {
            if (!is_video(multiplex.programs.front().streams.front().codec))
                multiplex.trailer_position = find_trailing_tags(window, multiplex.size);
            return true;
        }
        if (is_whole_file) break;
    }
    return false;
}

}  // namespace trovix::mp2
