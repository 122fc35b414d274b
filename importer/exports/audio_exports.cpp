// The sample functions of the importer family.
#include <trovix/mpegin.h>

#include "audio/audio_access.h"
#include "instance/context/context.h"

using namespace trovix;

// The failure value is kSamplesFailed, not the kFailed of the open exports, because the ordinary
// result belongs to next_samples.
TROVIX_API int32_t mpegInGetNextSample(mpegInInfo* info, uint8_t* destination, int32_t count) {
    return with_instance(info, kSamplesFailed,
                         [&](mpegInInfo& instance) { return next_samples(instance, destination, count); });
}

TROVIX_API int32_t mpegInSeekSample64(mpegInInfo* info, uint8_t* destination, int64_t sample, int32_t count) {
    return with_instance(info, kSamplesFailed, [&](mpegInInfo& instance) {
        return SeekSamples(instance, destination, sample, count);
    });
}

// The sample number is unsigned, so it widens to int64_t without changing sign: 4294967295 stays a
// positive position in the 64-bit call.
TROVIX_API int32_t mpegInSeekSample(mpegInInfo* info, uint8_t* destination, uint32_t sample, int32_t count) {
    return mpegInSeekSample64(info, destination, sample, count);
}
