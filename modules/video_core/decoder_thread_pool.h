// The thread pools of the AVC and HEVC modules' sessions. The frame threads themselves are libavcodec's, one
// set for each decoder; a pool says how many threads each decoder of its session decodes on.
#pragma once

#include <cstdint>

namespace trovix::vdec {

/// The cores that the process may run on, as far as one decoder can use them.
int default_decoder_threads();
/// The threads on which the slices of one picture are decoded until told otherwise: one more than the cores,
/// or one on a single core. libavcodec shares a picture's rows out among its threads in equal bands before it
/// decodes them; with a band more than the cores, a band whose core is taken by other work for a while holds
/// up less of the picture.
int default_slice_threads();

/// `threads` of 0 is the default. Answers 0, or 1 with `pool` untouched.
int32_t create_thread_pool(uint32_t threads, void** pool);
void destroy_thread_pool(void* pool);
/// The threads of a pool made here; the default for null or anything else.
int threads_of_pool(const void* pool);

}  // namespace trovix::vdec
