// The adapters that this build does not have yet: they refuse the file with their reason.
#include "container/context.h"

namespace trovix {

uint32_t open_container_mp2(trovixContext& context, const Path&) {
    return context.fail(TVX_FAILED,
                        "MPEG program and transport streams are not yet read by the container family");
}
uint32_t open_container_mxf(trovixContext& context, const Path&) {
    return context.fail(TVX_FAILED, "MXF files are not yet read by the container family");
}
uint32_t open_container_asf(trovixContext& context, const Path&) {
    return context.fail(TVX_FAILED, "ASF files are not yet read by the container family");
}
uint32_t save_index(trovixContext& context, bufstream*) {
    if (context.container_type > CONTAINER_MPEG2_TRANSPORT) {
        return context.fail(TVX_FAILED, "File does not have an index");
    }
    return TVX_OK;
}

}  // namespace trovix
