// The thread pools of the AVC and HEVC modules' sessions. The frame threads themselves are libavcodec's, one
// set for each decoder; a pool says how many threads each decoder of its session decodes on.
#pragma once

#include <cstdint>

namespace trovix::vdec {

/// The cores that the process may run on, as far as one decoder can use them.
int default_decoder_threads();

/// `threads` of 0 is the default. Answers 0, or 1 with `pool` untouched.
int32_t create_thread_pool(uint32_t threads, void** pool);
void destroy_thread_pool(void* pool);
/// The threads of a pool made here; the default for null or anything else.
int threads_of_pool(const void* pool);

}  // namespace trovix::vdec
