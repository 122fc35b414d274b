// What the library does with kinds of files and streams whose access this build lacks. The definitions in
// this folder form a library of their own, which is linked after the library's code: the linker takes one of
// them only where the library has no definition of that function, so that each gives way to the real one as
// soon as it is built. Each tells the host once why the file or the stream cannot be read, and fails; the
// open then goes on without an optional stream, or fails with the container.
#pragma once

#include "core/instance/context.h"

namespace trovix {

/// "<what> cannot be read by this version of the library", and kFailed.
Status report_missing_access(const mpegInInfo& info, const char* what);
/// The same as a warning, for a stream that the file is opened without.
Status warn_missing_access(const mpegInInfo& info, const char* what);

}  // namespace trovix
