#pragma once

#include "parsers/base/stream_detector.h"
#include "parsers/mpeg2v/picture.h"

namespace trovix::SPL_VES {

/// Recognises MPEG-1 and MPEG-2 video by a sequence header that leads to an I or P picture. The configuration
/// bytes are that header with its sequence and display extensions.
class VESStreamDetector : public SPL::BaseStreamDetector {
public:
    /// `strictness` is that of the group-of-pictures headers on the way.
    bool Detect(ByteSpan data, SPL::Strictness strictness = SPL::Strictness::kLenient);

    VESSeqHdr sequence_header;
    VESSeqExt sequence_extension;  ///< Valid for MPEG-2 only.
    VESHdrSeqDisplayExt display_extension;
    VESPictureHdr picture_header;
    VESPictureCodingExt picture_coding_extension;

private:
    /// Takes what follows the sequence header at `sequence`, and returns the bytes from the first start code
    /// that belongs to neither the sequence nor the group.
    ByteSpan PassSequenceHeaders(VESParser& scanner, ByteSpan sequence, SPL::Strictness strictness);
};

}  // namespace trovix::SPL_VES
