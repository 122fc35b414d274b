// The subpicture stream and its decoder.
#pragma once

#include <trovix/importer_info.h>
#include <trovix/mpegin.h>

#include <optional>
#include <thread>

#include "platform/host/status.h"
#include "platform/host/ticks.h"
#include "platform/stream/bufstream_handle.h"
#include "video/subpicture/seen_chunks.h"

namespace trovix {

struct SubpictureState {
    BufstreamPtr decoder;
    int32_t subpic_current_stream = 0;  ///< The selection that the reader follows.
    int64_t subpic_next_time = kNoTime;
    int64_t subpic_clock = kNoTime;     ///< The time of the picture delivered last.
    int64_t subpic_start_position = 0;  ///< Where the reader finds the first unit again.
    int64_t subpic_end_position = 0;
    /// What the reader has yet to follow of the video: while the host neither draws subpictures nor reads
    /// their units, a seek (or a changed selection) is only noted, and the search for the unit shown waits
    /// until either is asked for.
    enum class Pending : uint8_t { none, seek, restart };
    Pending pending = Pending::none;
    int64_t pending_time = kNoTime;  ///< The time that the noted seek or restart goes to.
    /// The chunks that the reader has passed since the selected stream was last followed from its start.
    SeenSubpictureChunks seen;

    /// What a search for the unit shown at `time` that ran beside the video's decoding found, for the seek
    /// of the stream to that time that follows.
    struct SearchAnswer {
        int64_t time = kNoTime;
        Status status = kFailed;
        bool found = false;  ///< A unit begins by the time.
    };
    std::optional<SearchAnswer> searched;
    /// Searches beside the video need the reader to read through a demuxer of its own.
    enum class OwnDemuxer : uint8_t { untried, held, unavailable };
    OwnDemuxer own_demuxer = OwnDemuxer::untried;
};

/**
 * While it lives, the search for the subpicture unit shown at `time` runs on a thread of its own, beside the
 * decoding of the pictures up to the frame that the video seeks: the search may read the file back a long way
 * from there, and the decoding leaves the other processors idle. It runs where the host draws subpictures,
 * the record of the chunks passed does not tell the unit at once and the reader can read through a demuxer of
 * its own, over a program stream or a DVD title that the library reads from the file system, that does not
 * grow and whose file is the one opened (a host's callbacks are called from one thread). Meanwhile nothing
 * else may use the subpicture stream; the seek of the stream to `time` takes the answer. The object waits for
 * the thread as it goes, and forgets an answer that no seek took.
 */
class SubpictureSearchBeside {
public:
    SubpictureSearchBeside(mpegInInfo& info, int64_t time);
    ~SubpictureSearchBeside();
    SubpictureSearchBeside(const SubpictureSearchBeside&) = delete;
    SubpictureSearchBeside& operator=(const SubpictureSearchBeside&) = delete;

    /// Waits for the search, whose answer is then the seek's.
    void finish();

private:
    mpegInInfo& info_;
    SubpictureState::SearchAnswer answer_;
    std::thread thread_;
};

Status init_subpic_stream(mpegInInfo& info);
/// The unit that the subpicture reader stands in, for the host.
Status get_next_subpic_chunk(mpegInInfo& info, subpic_info& record);
/// The last step of making the video decoder; nothing unless a DVD subpicture stream is selected.
Status init_subpic_decoder(mpegInInfo& info);
void release_subpic_decoder(mpegInInfo& info);

/// Hands the unit that the reader stands in to the decoder, with its time.
Status copy_subpic_packet(mpegInInfo& info);
/// Feeds the decoder the units that begin by `time` and has it draw what is shown then into the delivered
/// picture.
Status send_subpic_until(mpegInInfo& info, int64_t time);
/// Restarts the decoder with the unit shown at `time`.
Status seek_subpic_time(mpegInInfo& info, int64_t time);
/// Follows a changed selection from the start of the stream, then seeks to the subpicture clock.
Status reset_subpic_after_seek(mpegInInfo& info);
/// Carries out the seek or restart that `follow_video` noted while the host drew no subpictures.
Status follow_pending_seek(mpegInInfo& info);

/// These two follow a changed selection and draw the subpicture of that time into the delivered picture.
void follow_step_with_subpictures(mpegInInfo& info, int64_t delivered_time);
void follow_seek_with_subpictures(mpegInInfo& info, int64_t delivered_time);

}  // namespace trovix
