// The audio ranges and seeks of the containers that are positioned by sample or time.
#pragma once

#include <trovix/importer_info.h>

#include "platform/host/status.h"

namespace trovix {

/// WMA of ASF files: the description from the stream's wave format, and the sample operations.
Status init_audio_asf_wma(mpegInInfo& info);
Status set_audio_functions_asf_wma(mpegInInfo& info);

Status init_audio_range_mp4(mpegInInfo& info);
Status init_audio_range_dmf(mpegInInfo& info);
Status init_audio_range_asf(mpegInInfo& info);

/// These answer the samples delivered, or -1.
int32_t seek_audio_sample_mp4(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);
int32_t seek_audio_sample_dmf(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);
int32_t seek_audio_sample_asf(mpegInInfo& info, uint8_t* destination, int64_t sample, int32_t count);

}  // namespace trovix
