#include "instance/containers/mxf/mxf_demuxer.h"

namespace trovix {
namespace {

mxf_stream_settings stream_settings_of(const ParserLink& link) {
    mxf_stream_settings settings{};
    settings.stream_index = link.stream.stream_index;
    settings.output = link.info_stream;
    return settings;
}

demux_seek_result as_seek_result(int32_t result) {
    switch (result) {
        case DEMUX_SEEK_OK: return DEMUX_SEEK_OK;
        case DEMUX_SEEK_PAST_END: return DEMUX_SEEK_PAST_END;
        default: return DEMUX_SEEK_FAILED;
    }
}

}  // namespace

MxfDemuxer::~MxfDemuxer() {
    if (!handle_) return;
    entries().mxfDemuxClose(handle_);
    entries().mxfDemuxFree(handle_);
}

uint32_t MxfDemuxer::new_parser(ParserLink&) {
    const mxf_parser_settings settings{};
    return entries().mxfDemuxNewParser(handle_, &settings);
}

bool MxfDemuxer::add_stream(ParserLink& link) {
    const mxf_stream_settings settings = stream_settings_of(link);
    return entries().mxfDemuxAddStream(handle_, link.parser, &settings) == 0;
}

bool MxfDemuxer::remove_stream(ParserLink& link) {
    const mxf_stream_settings settings = stream_settings_of(link);
    return entries().mxfDemuxRemoveStream(handle_, link.parser, &settings) == 0;
}

void MxfDemuxer::free_parser(ParserLink& link) {
    entries().mxfDemuxFreeParser(handle_, link.parser);
    link.parser = 0;
}

demux_seek_result MxfDemuxer::seek(ParserLink& link, const SeekRequest& request, SeekAnswer&) {
    return as_seek_result(entries().mxfDemuxSeek(handle_, link.parser, request.position));
}

void MxfDemuxer::sleep_parser(ParserLink& link) { entries().mxfDemuxSleepParser(handle_, link.parser); }

bool MxfDemuxer::wake_parser(ParserLink& link) {
    return entries().mxfDemuxWakeParser(handle_, link.parser) == 0;
}

std::optional<int64_t> MxfDemuxer::update_file_size(ParserLink& link, int64_t length) {
    if (entries().mxfDemuxUpdateFilesize(handle_, link.parser, length) != 0) return std::nullopt;
    return length;
}

void MxfDemuxer::set_first_split_read(ParserLink& link, void* io_handle) {
    entries().mxfDemuxSetFirstSplitRead(handle_, link.parser, io_handle);
}

}  // namespace trovix
