/*
 * Carries a reader's parser calls over to the asf_demux module. A parser made by new_parser gets
 * its streams through add_stream, is positioned by seek, can be put to sleep and woken, and ends
 * with free_parser; link.parser names it in these calls. They share the one module instance in
 * handle_, which the destructor closes before freeing it.
 */
#include "instance/containers/asf/asf_demuxer.h"

#include <algorithm>

#include "platform/host/ticks.h"

namespace trovix {

AsfDemuxer::~AsfDemuxer() {
    if (!handle_) return;
    entries().asfDemuxClose(handle_);
    entries().asfDemuxFree(handle_);
}

uint32_t AsfDemuxer::new_parser(ParserLink&) {
    asf_parser_settings settings{};
    settings.whole_objects = 1;
    return entries().asfDemuxNewParser(handle_, &settings);
}

bool AsfDemuxer::add_stream(ParserLink& link) {
    asf_stream_settings settings{};
    settings.output = link.info_stream;
    settings.title_index = link.stream.program_index;
    settings.stream_number = link.stream.stream_id;
    settings.elementary_output = 1;
    return entries().asfDemuxAddStream(handle_, link.parser, &settings) == 0;
}

void AsfDemuxer::free_parser(ParserLink& link) {
    entries().asfDemuxFreeParser(handle_, link.parser);
    link.parser = 0;
}

demux_seek_result AsfDemuxer::seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) {
    // The module replaces this time with that of the object found. 27,000,000 ticks go in as
    // 10,000,000 units; a negative position goes in as 0, yet target_time reports it unchanged.
    int64_t time = ticks_to_100ns(std::max<int64_t>(request.position, 0));
    const int32_t result = entries().asfDemuxSeek(handle_, link.parser, &time);
    answer.target_time = request.position;
    answer.key_time = ticks_from_100ns(time);
    switch (result) {
        case DEMUX_SEEK_OK: return DEMUX_SEEK_OK;
        case DEMUX_SEEK_PAST_END: return DEMUX_SEEK_PAST_END;
        default: return DEMUX_SEEK_FAILED;
    }
}

void AsfDemuxer::sleep_parser(ParserLink& link) { entries().asfDemuxSleepParser(handle_, link.parser); }

bool AsfDemuxer::wake_parser(ParserLink& link) {
    return entries().asfDemuxWakeParser(handle_, link.parser) == 0;
}

}  // namespace trovix
