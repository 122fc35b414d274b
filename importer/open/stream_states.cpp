// The states of the streams live from the open that makes them to the next full open, so that opening the
// same file again can keep what they found.
#include "audio/audio_state.h"
#include "importer/open/open_file.h"
#include "instance/containers/dvd/dvd_title.h"
#include "platform/host/host_memory.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

namespace trovix {

struct KeptStreamFacts {
    KeptStreamFacts(const VideoFormat& kept_format, const VideoTimeline& kept_timeline)
        : format(kept_format), timeline(kept_timeline) {}

    VideoFormat format;
    VideoTimeline timeline;
};

namespace {

template <class State>
void drop_state(const Host& host, State*& state) {
    if (state) HostDeleter<State>{host}(state);
    state = nullptr;
}

template <class State>
bool make_state(const mpegInInfo& info, State*& state) {
    const Host& host = info.context->host;
    drop_state(host, state);
    HostPtr<State> made = make_hosted<State>(host);
    if (!made) {
        host.fail("Unable to allocate %d bytes for the stream state", static_cast<int>(sizeof(State)));
        return false;
    }
    state = made.release();
    return true;
}

}  // namespace

bool make_video_state(mpegInInfo& info) {
    // An earlier pass of the same open may have made picture buffers.
    if (info.context->video) free_picture_buffers(info);
    return make_state(info, info.context->video);
}

bool make_subpicture_state(mpegInInfo& info) { return make_state(info, info.context->subpicture); }

bool make_audio_state(mpegInInfo& info) { return make_state(info, info.context->audio); }

void drop_stream_states(mpegInContext& context, bool forget_facts) {
    drop_state(context.host, context.kept_facts);
    if (!forget_facts && context.video) {
        HostPtr<KeptStreamFacts> facts =
            make_hosted<KeptStreamFacts>(context.host, context.video->format, context.video->timeline);
        context.kept_facts = facts.release();
    }
    drop_state(context.host, context.video);
    drop_state(context.host, context.subpicture);
    drop_state(context.host, context.dvd);
    // A fast re-open keeps what the audio's state found, as it keeps the video's facts.
    if (forget_facts) drop_state(context.host, context.audio);
}

bool restore_video_state(mpegInInfo& info) {
    mpegInContext& context = *info.context;
    if (!context.kept_facts || !make_video_state(info)) return false;
    context.video->format = context.kept_facts->format;
    context.video->timeline = context.kept_facts->timeline;
    return true;
}

}  // namespace trovix
