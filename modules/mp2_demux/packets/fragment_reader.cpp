/*
 * Picks the reader that suits the kind of multiplex and sets it at the start of the media data.
 * Elementary streams are handled here, cut into blocks that are passed on as fragments of the
 * first program's first stream; the transport and program readers have files of their own.
 */
#include "modules/mp2_demux/packets/fragment_reader.h"

#include <algorithm>

#include "modules/mp2_demux/packets/program_reader.h"
#include "modules/mp2_demux/packets/transport_reader.h"

namespace trovix::mp2 {
namespace {

class ElementaryReader final : public FragmentReader {
public:
    ElementaryReader(FileWindow& window, const Multiplex& multiplex)
        : window_(window), multiplex_(multiplex) {}

    void seek(int64_t position) override { position_ = std::max(position, multiplex_.first_position); }

    // The pid is ignored, as there is one stream. A block may begin exactly at `limit` and then
    // reach past it.
    Status next(uint32_t, int64_t limit, Fragment& fragment) override {
        if (position_ > limit || position_ >= multiplex_.trailer_position) return kEnd;
        // With a trailer at 40000, a block at 32768 gets 7232 bytes, so the tags never enter a
        // fragment.
        const auto size = static_cast<size_t>(std::min(kBlockSize, multiplex_.trailer_position - position_));
        const ByteSpan bytes = window_.at(position_, size);
        // The position stays as it was, so a later call tries the same place again.
        if (bytes.empty()) return end_or_failure(window_);
        // The window may hold more than was asked for, or less at the end of the file.
        fragment = {.bytes = bytes.first(std::min(size, bytes.size())),
                    .position = position_,
                    .byte_position = position_,
                    .pid = multiplex_.programs.front().streams.front().pid,
                    .starts = true};
        position_ += std::ssize(fragment.bytes);
        return kOk;
    }

private:
    static constexpr int64_t kBlockSize = 16 << 10;

    FileWindow& window_;
    const Multiplex& multiplex_;
    int64_t position_ = 0;
};

std::unique_ptr<FragmentReader> reader_for_kind(FileWindow& window, const Multiplex& multiplex,
                                                const NavigationSink& navigation) {
    if (multiplex.kind == MPEG_FILE_ELEMENTARY) return std::make_unique<ElementaryReader>(window, multiplex);
    if (multiplex.kind == MPEG_FILE_TRANSPORT) return std::make_unique<TransportReader>(window, multiplex);
    return std::make_unique<ProgramReader>(window, multiplex, navigation);
}

}  // namespace

std::unique_ptr<FragmentReader> make_fragment_reader(FileWindow& window, const Multiplex& multiplex,
                                                     const NavigationSink& navigation) {
    auto reader = reader_for_kind(window, multiplex, navigation);
    reader->seek(multiplex.first_position);
    return reader;
}

}  // namespace trovix::mp2
