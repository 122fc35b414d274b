// The `frames` command.
#pragma once

#include "importer_host.h"

namespace mediadump {

/// Writes the file's pictures to standard output, all of them in order or those
/// of `options.frames` in that order: each plane's rows from the top, without
/// padding. Answers the exit code.
int run_frames(ImporterHost& host, const Options& options);

}  // namespace mediadump
