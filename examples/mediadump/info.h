// The `info` command.
#pragma once

#include "importer_host.h"

namespace mediadump {

/// The streams that the probe found, as key=value lines.
void print_streams(const mpegInInfo& info);
/// What the open found: counts, rates and times.
void print_open_file(const mpegInInfo& info);

}  // namespace mediadump
