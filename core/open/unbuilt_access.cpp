// What the open does with kinds of files and streams whose access this build of the library lacks. Each
// definition here is weak: where the library has the real one, it takes the place of this one. Each tells the
// host once why the file or the stream cannot be read, and fails; the open then goes on without an optional
// stream, or fails with the container.
#include "audio/audio_access.h"
#include "audio/frames/audio_frames.h"
#include "audio/pcm/pcm_access.h"
#include "audio/samples/aframe.h"
#include "core/dvd/dvd_title.h"
#include "core/instance/container_openers.h"
#include "core/open/open_file.h"
#include "video/subpicture/subpicture_stream.h"
#include "video/video_state.h"

// A weak symbol gives way to a strong definition of the same function in the link, with no
// duplicate symbol error. The signatures must match the declarations in the headers exactly:
// another parameter list would define an overload and leave the declared function without a
// fallback.
#define TROVIX_WEAK [[gnu::weak]]

namespace trovix {
namespace {

// Tells the failure and answers host.fail's own status, which the stub passes up as it is. `what`
// opens the sentence, so it takes a capital: "An MXF file" gives "An MXF file cannot be read by
// this version of the library".
Status lacks(const mpegInInfo& info, const char* what) {
    return info.context->host.fail("%s cannot be read by this version of the library", what);
}

// Warns where lacks() fails, so the status is set here by hand. `what` has to be a plural, since
// the message ends in "without them".
Status lacks_optional(const mpegInInfo& info, const char* what) {
    info.context->host.warn(
        "%s cannot be read by this version of the library; the file is opened without them", what);
    return kFailed;
}

constexpr const char* kVideo = "Video streams";
constexpr const char* kAudio = "Audio streams";

}  // namespace

// Containers

TROVIX_WEAK Status open_mp4_container(mpegInInfo& info) { return lacks(info, "An MP4 or MOV file"); }
TROVIX_WEAK Status open_mxf_container(mpegInInfo& info) { return lacks(info, "An MXF file"); }
TROVIX_WEAK Status open_dmf_container(mpegInInfo& info) { return lacks(info, "An AVI or Matroska file"); }
TROVIX_WEAK Status open_asf_container(mpegInInfo& info) { return lacks(info, "An ASF or WMV file"); }
TROVIX_WEAK Status FindStreams_IFO(mpegInInfo& info) { return lacks(info, "A DVD information file"); }

// Video

TROVIX_WEAK Status init_video(mpegInInfo& info) { return lacks(info, kVideo); }
TROVIX_WEAK Status setup_video(mpegInInfo& info) { return lacks(info, kVideo); }
TROVIX_WEAK Status find_video_frames(mpegInInfo& info) { return lacks(info, kVideo); }
TROVIX_WEAK Status find_video_frames_es(mpegInInfo& info) { return lacks(info, kVideo); }
TROVIX_WEAK Status next_picture_header(mpegInInfo& info, HeaderSearch) { return lacks(info, kVideo); }
TROVIX_WEAK Status alloc_picture_buffers(mpegInInfo& info) { return lacks(info, kVideo); }
// alloc_picture_buffers above allocates nothing, so there is nothing to free and nothing to tell
// the host.
TROVIX_WEAK void free_picture_buffers(mpegInInfo&) {}
TROVIX_WEAK Status init_video_decoder(mpegInInfo& info) { return lacks(info, kVideo); }
// Stays silent like the other release functions here. The test allows a call while the context has
// no video state yet.
TROVIX_WEAK void release_video_decoder(mpegInInfo& info) {
    if (info.context->video) info.context->video->decoder.stream.reset();
}
TROVIX_WEAK Status seek_frame(mpegInInfo& info, int32_t) { return lacks(info, kVideo); }
TROVIX_WEAK void install_memory_index(mpegInInfo&) {}
TROVIX_WEAK Status init_subpic_stream(mpegInInfo& info) { return lacks_optional(info, "Subpictures"); }

// Index files

TROVIX_WEAK Status open_with_index_files(mpegInInfo& info, const Path&, const Path&) {
    // Has its own text, as lacks_optional would say that the file is opened without them, while
    // here it is indexed instead.
    info.context->host.warn("Index files cannot be read by this version of the library; the file is indexed");
    return kFailed;
}
TROVIX_WEAK Status save_index_files(mpegInInfo& info, const Path&, const Path&) {
    info.context->host.warn("Index files cannot be written by this version of the library");
    return kFailed;
}
// Unlike the two above, this one is told as an error and not as a warning.
TROVIX_WEAK Status reopen_index_files(mpegInInfo& info) { return lacks(info, "Index files"); }

// Audio

TROVIX_WEAK Status set_audio_functions_decoder(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK Status set_audio_functions_sr(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK Status install_dts_pt_reader(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK Status set_audio_functions_pcm(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK Status set_audio_functions_lpcm(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK Status create_aframe_fifo(mpegInInfo& info) { return lacks(info, kAudio); }
TROVIX_WEAK void free_aframe_fifo(mpegInInfo&) {}
TROVIX_WEAK Status get_next_audio_frame_mp2(mpegInInfo& info, CodedFrame&) { return lacks(info, kAudio); }
TROVIX_WEAK Status sync_audio_at_byte(mpegInInfo& info, int64_t) { return lacks(info, kAudio); }
// Answers a number of samples and not a Status, so lacks() is called for its message alone and
// kSamplesFailed carries the failure.
TROVIX_WEAK int32_t SeekSamples(mpegInInfo& info, uint8_t*, int64_t, int32_t) {
    lacks(info, kAudio);
    return kSamplesFailed;
}

}  // namespace trovix
