// Readers opened over another instance's open file.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

enum class DerivedKind {
    secondary,    ///< Decodes; opened with mpegInOpenSecondary.
    avc_raw,      ///< Hands out coded pictures with their parameter sets.
    avc_decoded,  ///< Decodes with a decoder of its own.
};

/// Opens `reader` over `parent`, which must be open with video. The reader keeps its own output FourCC (when
/// set) and context; a record without a context gets one, which its close releases. kFailed, with the
/// reader closed again, when any part fails; without a message when the parent cannot serve.
Status open_derived_reader(mpegInInfo& reader, mpegInInfo& parent, DerivedKind kind);
/// Releases what the open took; the parent, its demuxer and the shared modules stay. Nothing when not open.
void close_derived_reader(mpegInInfo& reader);

}  // namespace trovix
