/* What the parameter sets of an AVC or HEVC stream say, under the names of the standards' syntax elements. */
#ifndef TROVIX_VIDEO_SEQUENCE_INFO_H
#define TROVIX_VIDEO_SEQUENCE_INFO_H

#include <trovix/base.h>

typedef struct mpegInAvcInfo {
    uint32_t chroma_format_idc;
} mpegInAvcInfo;

typedef struct mpegInHevcInfo {
    uint32_t chroma_format_idc;
} mpegInHevcInfo;

#endif
