// mediadump samples: the audio as interleaved PCM on standard output.
#pragma once

#include "importer_host.h"
#include "options.h"

namespace mediadump {

/// Opens the file and writes all its samples, or the ranges asked for, each after a seek. An exit status.
int run_samples(ImporterHost& host, const Options& options);

}  // namespace mediadump
