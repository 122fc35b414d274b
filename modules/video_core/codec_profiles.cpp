#include "modules/video_core/codec_profiles.h"

#include <algorithm>
#include <iterator>

#include "modules/video_core/mpeg_video_splitter.h"

namespace trovix::vdec {
namespace {

// libavcodec's MPEG-2 decoder reads MPEG-1 as well, and tells them apart by the sequence extension.
constexpr CodecProfile kProfiles[] = {
    {DecoderKind::mpeg_video, AV_CODEC_ID_MPEG2VIDEO, make_mpeg_video_splitter},
};

}  // namespace

const CodecProfile& profile_of(DecoderKind kind) {
    return *std::find_if(std::begin(kProfiles), std::end(kProfiles),
                         [&](const CodecProfile& profile) { return profile.kind == kind; });
}

}  // namespace trovix::vdec
