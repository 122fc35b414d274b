#include "coded.h"

#include <cstdio>

namespace mediadump {

int run_coded(ImporterHost& host, const Options& options) {
    mpegInInfo& info = *host.info();
    host.probe(options.file.c_str());
    mpegInClose(&info);
    // Coded frames come from whole groups of pictures, which SR mode reads.
    if (!host.open(options.file.c_str(), options.mode, true)) return 1;
    int result = 0;
    for (;;) {
        const uint32_t step = mpegInGetNextCodedFrame(&info);
        if (step == 2) break;
        if (step != 0 ||
            std::fwrite(info.coded_frame, 1, info.coded_frame_size, stdout) != info.coded_frame_size) {
            result = 1;
            break;
        }
    }
    std::fflush(stdout);
    mpegInClose(&info);
    return result;
}

}  // namespace mediadump
