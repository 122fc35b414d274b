// Detection of AC-3 and E-AC-3 in the first bytes of a stream, with the substreams that make up a program.
#pragma once

#include <map>

#include "parsers/ac3/ac3_stream.h"
#include "parsers/base/stream_detector.h"

namespace trovix::SPL_AC3 {

/// An independent substream (every AC-3 frame counts as substream 0) and the dependent substreams that follow
/// it.
struct AC3IndependentSubstream {
    AC3Hdr header;
    uint8_t id = 0;
    std::map<uint8_t, AC3Hdr> dependentSubstreams;  ///< By their substreamid.
};

class AC3StreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// Of the selected independent substream, with `bitRate` that of its whole program.
    AC3Hdr header;
    uint32_t totalChannels = 0;   ///< Of the selected substream and its dependent substreams.
    uint32_t totalFrameSize = 0;  ///< Of the selected substream and its dependent substreams.
    /// A dependent substream followed an AC-3 frame, so that every AC-3 frame begins a program.
    uint8_t ac3WithDependents = 0;
    uint32_t totalBitRate = 0;
    /// The first frame of the run that confirmed the stream.
    const uint8_t* firstSync = nullptr;
    std::map<uint8_t, AC3IndependentSubstream> independentSubstreams;  ///< By substream id.
    uint8_t selectedId = 0;

    /// Looks for a run of frames of one rate and byte order. With `strict` they must be adjacent. The
    /// configuration bytes are the first 20 of the first frame.
    bool Detect(ByteSpan data, bool strict);

    /// Reports the program of independent substream `id`, if there is one.
    bool SelectIndependentSubstream(uint8_t id);
    void FillFromSubstreams();

private:
    struct Run;
    bool FollowFrames(AC3Parser& scanner, const AC3Hdr& first, Run& run);
};

}  // namespace trovix::SPL_AC3
