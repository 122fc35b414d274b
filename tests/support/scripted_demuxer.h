// A demuxer whose chunks a test sets up, for the readers over demuxed data.
#pragma once

#include <list>
#include <vector>

#include "instance/reader/demuxer.h"
#include "tests/support/media.h"

namespace trovix::test {

/// Gives the chunks that a test sets up, and then the end of the stream.
class ScriptedDemuxer final : public Demuxer {
public:
    /// A chunk whose bytes are copied; its size may be set apart from them.
    void add(Bytes bytes, int64_t byte_position, int64_t time = kNoTime) {
        storage_.push_back(std::move(bytes));
        chunks_.push_back({.data = storage_.back().data(),
                           .size = static_cast<int32_t>(storage_.back().size()),
                           .flags = PACKET_START,
                           .packet_position = byte_position,
                           .byte_position = byte_position,
                           .time = time});
    }
    demux_packet& last() { return chunks_.back(); }

    void* handle() const override { return nullptr; }
    uint32_t new_parser(ParserLink&) override { return 1; }
    bool add_stream(ParserLink& link) override {
        link.info_stream->auxinfo = serve;
        link.info_stream->user = this;
        return true;
    }
    void free_parser(ParserLink&) override {}
    demux_seek_result seek(ParserLink&, const SeekRequest& request, SeekAnswer&) override {
        next_ = 0;
        while (next_ < chunks_.size() && chunks_[next_].byte_position < request.position) ++next_;
        return seek_result;
    }
    void sleep_parser(ParserLink&) override {}
    bool wake_parser(ParserLink&) override { return true; }

    demux_seek_result seek_result = DEMUX_SEEK_OK;
    bool endless_empty_chunks = false;
    std::vector<int64_t> stop_positions;  ///< As they were handed over.
    int requests = 0;

private:
    static uint32_t serve(bufstream* stream, uint32_t, uint32_t code, void* data, uint32_t size) {
        auto& self = *static_cast<ScriptedDemuxer*>(stream->user);
        if (code != DEMUX_NEXT_PACKET) return BUFSTREAM_NOT_SERVED;
        if (size == sizeof(int64_t)) {
            self.stop_positions.push_back(*static_cast<int64_t*>(data));
            return 0;
        }
        ++self.requests;
        auto& packet = *static_cast<demux_packet*>(data);
        if (self.endless_empty_chunks) {
            static const uint8_t nothing = 0;
            packet = {.data = &nothing, .size = 0};
        } else if (self.next_ < self.chunks_.size()) {
            packet = self.chunks_[self.next_++];
        } else {
            packet = {.end_of_stream = 1};
        }
        return 0;
    }

    std::list<Bytes> storage_;
    std::vector<demux_packet> chunks_;
    size_t next_ = 0;
};

}  // namespace trovix::test
