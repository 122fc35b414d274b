#include "modules/video_core/codec_profiles.h"

#include <algorithm>
#include <iterator>

#include "modules/video_core/intra_frame_splitters.h"
#include "modules/video_core/mpeg4_video_splitter.h"
#include "modules/video_core/mpeg_video_splitter.h"
#include "modules/video_core/vc1_splitter.h"

namespace trovix::vdec {
namespace {

// libavcodec's MPEG-2 decoder reads MPEG-1 as well, and tells them apart by the sequence extension.
constexpr CodecProfile kProfiles[] = {
    {DecoderKind::mpeg_video, AV_CODEC_ID_MPEG2VIDEO, make_mpeg_video_splitter, false, true},
    // Units of short video headers name the H.263 decoder themselves.
    {DecoderKind::mpeg4_video, AV_CODEC_ID_MPEG4, make_mpeg4_video_splitter},
    {DecoderKind::vc1_video, AV_CODEC_ID_VC1, make_vc1_splitter, true},
    {DecoderKind::prores, AV_CODEC_ID_PRORES, make_prores_splitter, false, true},
    {DecoderKind::jpeg2000, AV_CODEC_ID_JPEG2000, make_j2k_splitter},
    {DecoderKind::vc3, AV_CODEC_ID_DNXHD, make_vc3_splitter},
};

}  // namespace

const CodecProfile& profile_of(DecoderKind kind) {
    return *std::find_if(std::begin(kProfiles), std::end(kProfiles),
                         [&](const CodecProfile& profile) { return profile.kind == kind; });
}

}  // namespace trovix::vdec
