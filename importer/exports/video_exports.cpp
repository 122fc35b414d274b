// The frame and seek exports of the importer family.
#include <trovix/mpegin.h>

#include "importer/exports/private_context.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

using namespace trovix;

namespace {

/// An instance opened without an output FourCC has no video decoder and hands out coded frames only; a raw
/// SR reader hands out coded pictures through the frame calls.
bool decodes_pictures(const mpegInInfo& info) {
    // Needs both the context and the video state: video_of is used at once, and the options are
    // read when there is no decoder stream. guarded_seek therefore asks this only after it has
    // found info->context and context.video.
    return video_of(info).decoder.stream || (info.context->options.derived_reader && info.sr_decode == 0);
}

/// The guard of both seeks: one at a time, only with video, never while the
/// files sleep.
template <class Seek>
uint32_t guarded_seek(mpegInInfo* info, Seek seek) {
    if (!info || !info->context) return kFailed;
    mpegInContext& context = *info->context;
    if (context.busy) return context.host.fail("Re-entrancy is not supported");
    return without_exceptions<uint32_t>(kFailed, [&]() -> uint32_t {
        // The scope holds the busy mark until the lambda is left, by a return or by an exception.
        // The test of context.busy has to come before it, or a seek would be refused because of
        // its own mark.
        const BusyScope busy(context);
        if (!info->video_present || !context.video) return context.host.fail("No video available");
        if (context.sleep_mode) return context.host.fail("Sleep mode is active");
        if (!decodes_pictures(*info)) {
            return context.host.fail("No video decoder: the file was opened without an output FourCC");
        }
        // The text is emptied after the guards and before the seek, so nothing from an earlier
        // call remains when the seek starts.
        clear_last_error();
        return static_cast<uint32_t>(seek(*info));
    });
}

}  // namespace

TROVIX_API uint32_t mpegInGetNextFrame(mpegInInfo* info) {
    if (!info || !info->context) return kFailed;
    return without_exceptions<uint32_t>(kFailed, [&]() -> uint32_t {
        mpegInInfo& instance = *info;
        if (!instance.context->video) return instance.context->host.fail("No video available");
        const VideoDecoder& decoder = video_of(instance).decoder;
        Status result = next_frame(instance);
        while (result == kOk && instance.skip_decode_only && decoder.decode_only && decoder.video_ended) {
            result = next_frame(instance);
        }
        return static_cast<uint32_t>(result);
    });
}

TROVIX_API uint32_t mpegInSeekFrame(mpegInInfo* info, uint32_t frame) {
    return guarded_seek(info, [frame](mpegInInfo& instance) {
        // The frame number is unsigned here and signed in seek_frame. Without the limit 3000000000
        // would turn into -1294967296; with it the seek is asked for frame 2147483647.
        const Status result =
            seek_frame(instance, static_cast<int32_t>(std::min<uint32_t>(frame, INT32_MAX)));
        VideoDecoder& decoder = video_of(instance).decoder;
        // Both marks are dropped whether or not the seek succeeded, so a decode-only request made
        // before it does not outlast it. mpegInSeekVideoTime does not touch them here.
        decoder.decode_only_request = false;
        decoder.decode_only = false;
        return result;
    });
}

TROVIX_API uint32_t mpegInSeekVideoTime(mpegInInfo* info, int64_t time) {
    return guarded_seek(info, [time](mpegInInfo& instance) { return seek_video_time(instance, time); });
}

TROVIX_API uint32_t mpegInGetNextCodedFrame(mpegInInfo* info) {
    if (!info || !info->context) return kFailed;
    return without_exceptions<uint32_t>(
        kFailed, [&]() -> uint32_t { return static_cast<uint32_t>(next_coded_frame(*info)); });
}

TROVIX_API uint32_t mpegInGetNextSubpicChunk(mpegInInfo* info, subpic_info* record) {
    return with_instance(info, kFailed, [&](mpegInInfo& instance) -> int32_t {
        if (!record) return host_of(instance).fail("Invalid subpic_info parameter");
        return get_next_subpic_chunk(instance, *record);
    });
}
