// The `coded` command.
#pragma once

#include "importer_host.h"

namespace mediadump {

/// Writes the coded video frames to standard output in decode order, one after the other, as SR mode hands
/// them out: joined they are the video's elementary stream. With --audio, the audio's coded frames as
/// pass-through hands them out. Answers the exit code.
int run_coded(ImporterHost& host, const Options& options);

}  // namespace mediadump
