// The bytes of any sample of one track, from a file handle of its own.
#pragma once

#include <memory>
#include <optional>

#include "modules/demux_core/format_context.h"

namespace trovix::demux {

class SampleSource {
public:
    virtual ~SampleSource() = default;

    /// The sample with that index in reading order, valid until the next call; nothing when it cannot be
    /// read.
    virtual std::optional<ByteSpan> read(size_t index) = 0;
};

/// Null when the file cannot be opened. Both arguments must outlive the source.
std::unique_ptr<SampleSource> open_sample_source(const FileOrigin& origin, const Track& track);

}  // namespace trovix::demux
