// A transport stream read while it grows, with an index that grows beside it: by index files that are read
// again as they grow, or by index streams whose producer notifies the instance.
#pragma once

#include <trovix/mpegin.h>

#include "importer/index_files/index_files.h"

namespace trovix {

/// What mpegInInitTS answers while a stream waits.
enum InitAnswer : int32_t {
    kInitReady = 0,
    kInitFailed = 1,
    kVideoIndexNotReady = MPEGIN_TS_VIDEO_NOT_READY,
    kAudioIndexNotReady = MPEGIN_TS_AUDIO_NOT_READY,
    kContainerNotOpened = MPEGIN_TS_NO_CONTAINER,
};

struct GrowingOpen {
    Path audio_index;
    Path video_index;
    bufstream* audio_stream = nullptr;
    bufstream* video_stream = nullptr;
    bool into_memory = false;
    bool by_files = true;
    OpenMode mode = OpenMode::named_file;
    void* io_handle = nullptr;
};

/// Prepares the instance; the media file's name is in the context. Nothing is read yet.
Status open_growing(mpegInInfo& info, const GrowingOpen& open);
/// Advances the set-up as far as the index allows; the splitter's form makes no decoders.
int32_t init_growing(mpegInInfo& info, bool splitter);

/// Take the records that have been added to the index files since the last call (those of index streams
/// arrive by themselves), and tell the demuxer how long the file has grown.
Status read_next_video_index_ts(mpegInInfo& info);
Status read_next_audio_index_ts(mpegInInfo& info);

/// The checks of the growing forms' access: the stream present and set up, and no sleep.
Status check_growing_video(const mpegInInfo& info);
Status check_growing_audio(const mpegInInfo& info);

/// Whether a position beyond three quarters of what is known makes the files be read again.
bool past_known_frames(const mpegInInfo& info, int64_t frame);
bool past_known_samples(const mpegInInfo& info, int64_t sample);

}  // namespace trovix
