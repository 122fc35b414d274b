// A DVD title as its information file describes it.
#pragma once

#include <trovix/importer_info.h>

#include "core/reader/stream_reader.h"

namespace trovix {

/// Copied into a second reader.
struct DvdTitle {};

Status FindStreams_IFO(mpegInInfo& info);
/// The byte position of the VOBU from which a time is reached; -1 when there is none.
int64_t find_vobu_by_time(mpegInInfo& info, stream_reader& reader, int64_t time);

}  // namespace trovix
