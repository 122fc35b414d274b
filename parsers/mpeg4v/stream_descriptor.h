#pragma once

#include "parsers/base/stream_detector.h"
#include "parsers/mpeg4v/object_plane.h"

namespace trovix::SPL_MPEG4 {

/// Recognises MPEG-4 Visual by a layer that an intra VOP follows. The configuration bytes run from the visual
/// object sequence, if there is one, through the layer.
class MPEG4StreamDescriptor : public SPL::BaseStreamDetector {
public:
    /// The headers found stay readable whatever the result.
    bool Detect(ByteSpan data);

    MPEG4HdrVisObjSeqStart sequence;
    MPEG4HdrVidObjLayer vol;
    MPEG4HdrVidObjPlane first_vop;  ///< Of whatever coding type.

private:
    /// Returns the bytes from the configuration's start on, or none.
    ByteSpan FindLayer(MPEG4Parser& scanner);
};

}  // namespace trovix::SPL_MPEG4
