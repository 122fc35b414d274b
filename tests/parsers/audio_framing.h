// Audio bytes pushed through a parser processor as a reader would, and the frames that come out.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "parsers/base/parser_processor.h"
#include "tests/parsers/video_syntax.h"

namespace trovix::test {

/// Where a frame begins in the stream, and how long it is.
struct FrameCut {
    int64_t position;
    uint32_t size;

    bool operator==(const FrameCut&) const = default;
};

inline void PrintTo(const FrameCut& cut, std::ostream* out) { *out << cut.position << "+" << cut.size; }

/// Keeps every header that a stream reports, as the listeners of audio access do.
template <class Header>
class HeaderRecorder : public SPL::BaseNotify {
public:
    void Notify(SPL::StreamStateHelper* source) override {
        const auto* event = source->GetCurrentEventOf<Header>();
        ASSERT_NE(event, nullptr);
        headers.push_back(*event->GetPayload());
        cuts.push_back({event->GetPosition(), event->GetPayload()->GetFrameLength()});
        discontinuities.push_back(event->IsDiscontinuity());
    }

    std::vector<Header> headers;
    std::vector<FrameCut> cuts;
    std::vector<bool> discontinuities;
};

/// Pushes `stream` in pieces of `piece` bytes, keeping what each push leaves unconsumed for the next.
template <class Processor, class Header>
HeaderRecorder<Header> push_in_pieces(ByteSpan stream, size_t piece) {
    Processor processor;
    HeaderRecorder<Header> recorder;
    processor.GetStream().AddListener(&recorder);
    Bytes pending;
    int64_t position = 0;
    for (size_t fed = 0; fed < stream.size();) {
        const size_t count = std::min(piece, stream.size() - fed);
        pending.insert(pending.end(), stream.begin() + fed, stream.begin() + fed + count);
        fed += count;
        EXPECT_TRUE(processor.Push(position, pending));
        const auto consumed = static_cast<size_t>(processor.GetConsumed());
        EXPECT_LE(consumed, pending.size());
        pending.erase(pending.begin(), pending.begin() + consumed);
        position += static_cast<int64_t>(consumed);
    }
    return recorder;
}

/// The packets of an elementary stream as ffprobe cuts it.
inline std::vector<FrameCut> ffprobe_packets(const std::string& path) {
    const Bytes text = output_of("ffprobe -v fatal -show_entries packet=pos,size -of csv=p=0 '" + path + "'");
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<FrameCut> cuts;
    char comma = 0;
    for (FrameCut cut{}; lines >> cut.size >> comma >> cut.position;) cuts.push_back(cut);
    return cuts;
}

/// Piece sizes that cut frames anywhere: a byte at a time, odd sizes, a transport packet, a page.
inline const std::vector<size_t> kPieceSizes = {1, 7, 188, 4096};

}  // namespace trovix::test
