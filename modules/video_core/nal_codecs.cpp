/*
 * Pairs each libavcodec codec ID with a factory for the splitter that cuts its stream into
 * pictures, so that one decoder class, NalVideoDecoder, can serve both standards.
 */
#include "modules/video_core/nal_codecs.h"

#include "modules/video_core/avc_picture_splitter.h"
#include "modules/video_core/hevc_picture_splitter.h"

namespace trovix::vdec {

const NalCodec kAvcCodec = {AV_CODEC_ID_H264, []() -> std::unique_ptr<PictureSplitter> {
                                return std::make_unique<AvcPictureSplitter>();
                            }};
const NalCodec kHevcCodec = {AV_CODEC_ID_HEVC, []() -> std::unique_ptr<PictureSplitter> {
                                 return std::make_unique<HevcPictureSplitter>();
                             }};

}  // namespace trovix::vdec
