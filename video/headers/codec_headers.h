// What the header readers of MPEG-4 Part 2 keep between pictures: a VOP is read against its layer.
#pragma once

#include "parsers/mpeg4v/object_layer.h"

namespace trovix {

struct Mpeg4Headers {
    SPL_MPEG4::MPEG4HdrVisObj visual_object;
    SPL_MPEG4::MPEG4HdrVidObjLayer layer;
    bool has_layer = false;
};

}  // namespace trovix
