/*
 * Forwards each operation of the instance's demuxer interface to the entry table of the loaded
 * module, and turns the module's integer results, where 0 is success, into booleans, optionals and
 * seek results. A link carries the parser number that the module's calls take, together with the
 * fields that describe its stream. For a DVD title data also flows the other way: new_parser
 * registers two callbacks with the link as context, through which the module writes navigation
 * packets into that link.
 */
#include "instance/containers/mpeg/mpeg_demuxer.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace trovix {
namespace {

/// Keeps as much of a navigation packet as its buffer holds, and clears the rest of the buffer.
void copy_navigation(std::span<uint8_t> buffer, const uint8_t* bytes, uint32_t count) {
    // Null bytes count as an empty packet, so the whole buffer is cleared. Clearing the tail keeps
    // the end of a longer earlier packet from showing behind a shorter one.
    const size_t kept = bytes ? std::min<size_t>(count, buffer.size()) : 0;
    if (kept) std::memcpy(buffer.data(), bytes, kept);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), uint8_t{0});
}

mpeg_stream_settings stream_settings_of(const ParserLink& link) {
    return {.stream_id = link.stream.stream_id, .pid = link.stream.pid, .packets = link.info_stream};
}

}  // namespace

void copy_nav_pci(void* link, const uint8_t* bytes, uint32_t count) {
    if (link) copy_navigation(static_cast<ParserLink*>(link)->navigation.pci, bytes, count);
}

void copy_nav_dsi(void* link, const uint8_t* bytes, uint32_t count) {
    if (link) copy_navigation(static_cast<ParserLink*>(link)->navigation.dsi, bytes, count);
}

MpegDemuxer::~MpegDemuxer() {
    if (!handle_) return;
    // Close comes before free, and both run while module_, a member, still exists.
    entries().mpegDemuxClose(handle_);
    entries().mpegDemuxFree(handle_);
}

uint32_t MpegDemuxer::new_parser(ParserLink& link) {
    mpeg_parser_settings settings{.options = options_.options, .option_byte = options_.option_byte};
    if (options_.navigation) {
        settings.copy_pci = copy_nav_pci;
        settings.copy_dsi = copy_nav_dsi;
        // The module keeps a raw address, so the link must not move or die while its parser can
        // still call back.
        settings.navigation_context = &link;
    }
    return entries().mpegDemuxNewParser(handle_, &settings);
}

bool MpegDemuxer::add_stream(ParserLink& link) {
    const mpeg_stream_settings settings = stream_settings_of(link);
    return entries().mpegDemuxAddStream(handle_, link.parser, &settings) == 0;
}

bool MpegDemuxer::remove_stream(ParserLink& link) {
    // Built afresh from the link, so it matches what add_stream passed only while the link's
    // stream fields stay unchanged.
    const mpeg_stream_settings settings = stream_settings_of(link);
    return entries().mpegDemuxRemoveStream(handle_, link.parser, &settings) == 0;
}

void MpegDemuxer::free_parser(ParserLink& link) {
    entries().mpegDemuxFreeParser(handle_, link.parser);
    // The link forgets the number so that no later call names the freed parser.
    link.parser = 0;
}

demux_seek_result MpegDemuxer::seek(ParserLink& link, const SeekRequest& request, SeekAnswer&) {
    switch (entries().mpegDemuxSeek(handle_, link.parser, request.position)) {
        case DEMUX_SEEK_OK: return DEMUX_SEEK_OK;
        case DEMUX_SEEK_PAST_END: return DEMUX_SEEK_PAST_END;
        // Any other code counts as a failure.
        default: return DEMUX_SEEK_FAILED;
    }
}

void MpegDemuxer::sleep_parser(ParserLink& link) { entries().mpegDemuxSleepParser(handle_, link.parser); }

bool MpegDemuxer::wake_parser(ParserLink& link) {
    return entries().mpegDemuxWakeParser(handle_, link.parser) == 0;
}

std::optional<int64_t> MpegDemuxer::update_file_size(ParserLink& link, int64_t length) {
    if (entries().mpegDemuxUpdateFilesize(handle_, link.parser, length) != 0) return std::nullopt;
    mpeg_file_info info{};
    // The answer is the size the module now reports, which need not be the length passed in.
    if (entries().mpegDemuxGetFileInfo(handle_, &info) != 0) return std::nullopt;
    const uint64_t size = info.file_size;  // Taken by value from the packed record.
    return size > INT64_MAX ? INT64_MAX : static_cast<int64_t>(size);
}

void MpegDemuxer::set_first_split_read(ParserLink& link, void* io_handle) {
    entries().mpegDemuxSetFirstSplitRead(handle_, link.parser, io_handle);
}

}  // namespace trovix
