/*
 * Returns a reader to its empty state, freeing the parser through the demuxer before the demuxer
 * itself is let go.
 */
#include "core/reader/stream_reader.h"

namespace trovix {

void stream_reader::close_stream_reader() {
    if (demuxer_ && link.parser) demuxer_->free_parser(link);
    link = ParserLink{};
    info_stream_.reset();
    demuxer_.reset();
    chunk_ = Chunk{};
    ahead_.clear();
    joined_.clear();
    external_frame_.reset();
    on_seek = nullptr;
    info_ = nullptr;
    error = false;
    end_of_stream = false;
    drained_ = false;
}

}  // namespace trovix
