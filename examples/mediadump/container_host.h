// mediadump through the container family: a context per file, and a stream instance per stream read.
#pragma once

#include "options.h"

namespace mediadump {

/// Runs a command with --api container: info, frames, samples or coded. The exit status of main.
int run_container(const Options& options);

}  // namespace mediadump
