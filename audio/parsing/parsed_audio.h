// What an instance keeps for audio that the parser manager frames, and the frame operations over it.
#pragma once

#include <trovix/importer_info.h>

#include <memory>

#include "audio/parsing/parser_manager.h"
#include "platform/host/status.h"

namespace trovix {

struct ParsedAudio final : CEventSubscriber::Sink {
    void queue_access_unit(const au_struct& unit) override { access_unit_fifo.push_back(unit); }
    void drop_leading_bytes(uint32_t count) override {
        if (parser_manager) parser_manager->ring_skip(count);
    }

    std::unique_ptr<CEventSubscriber> event_subscriber;
    std::unique_ptr<ParserManager> parser_manager;  ///< Null until first used; it refers to the subscriber.
    std::deque<au_struct> access_unit_fifo;
    uint64_t bytes_sent = 0;
    uint64_t timed_chunk = 0;  ///< The chunk whose time stamp was fed last.
};

/// Describes a DTS or DTS-HD stream from its first frames; the reader stays where it is.
Status init_audio_dts(mpegInInfo& info);
void install_dts_frame_functions(mpegInInfo& info);

/// Makes the manager on first use and feeds it until it has detected the stream's format.
Status get_next_audio_frame_mp2_init(mpegInInfo& info);
/// Feeds one run of the audio reader's bytes; kEnd at the end of the data.
Status feed_parser_manager(mpegInInfo& info);
/// kOk when an access unit is queued.
Status fill_dts_frame_list(mpegInInfo& info);
/// Puts the reader on `byte` of an elementary stream, and answers whether a DTS frame begins there; its
/// frame is the next that the frame and sample operations take.
bool dts_frame_at(mpegInInfo& info, int64_t byte);

}  // namespace trovix
