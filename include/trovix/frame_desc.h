/* A picture in memory, and the pixel formats that the library delivers. */
#ifndef TROVIX_FRAME_DESC_H
#define TROVIX_FRAME_DESC_H

#include <trovix/base.h>

/*
 * Planar 4:2:0; the chroma planes are (width + 1) / 2 by (height + 1) / 2. A frame_desc names the planes in
 * the order in which the format lays them out: I420's planes 1 and 2 are U and V, YV12's are V and U.
 */
#define FOURCC_I420 TROVIX_FOURCC('I', '4', '2', '0')
#define FOURCC_YV12 TROVIX_FOURCC('Y', 'V', '1', '2')
/* Packed 4:2:2, width x 2 bytes a row: at an odd width the last pixel has no V. */
#define FOURCC_YUY2 TROVIX_FOURCC('Y', 'U', 'Y', '2')
#define FOURCC_YUYV TROVIX_FOURCC('Y', 'U', 'Y', 'V')
#define FOURCC_YuYv TROVIX_FOURCC('Y', 'u', 'Y', 'v')
#define FOURCC_UYVY TROVIX_FOURCC('U', 'Y', 'V', 'Y')
/* Packed 4:4:4 with alpha: the bytes V, U, Y, A. Decoded pictures are opaque (A is 255). */
#define FOURCC_VUYA TROVIX_FOURCC('V', 'U', 'Y', 'A')
/* Packed RGB of 32 (B, G, R, A bytes), 24 (B, G, R) and 16 bits (little-endian words, blue lowest). */
#define FOURCC_BGRA TROVIX_FOURCC('B', 'G', 'R', 'A')
#define FOURCC_BGR4 TROVIX_FOURCC('B', 'G', 'R', '4')
#define FOURCC_R32C TROVIX_FOURCC('R', '3', '2', 'C')
#define FOURCC_BGR3 TROVIX_FOURCC('B', 'G', 'R', '3')
#define FOURCC_R565 TROVIX_FOURCC('R', '5', '6', '5')
#define FOURCC_R555 TROVIX_FOURCC('R', '5', '5', '5')

/** Describes memory that it does not own. */
typedef struct frame_desc {
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;
    uint32_t reserved_1;
    uint8_t* planes[4]; /**< The top row of each plane; null for a plane that the format lacks. */
    int32_t strides[4]; /**< Bytes from a row to the one below it; negative for a picture stored bottom-up. */
    uint8_t reserved_2[16];
    uint64_t user; /**< Copied with the description, never interpreted. */
} frame_desc;

TROVIX_ASSERT_SIZE(frame_desc, 88);
TROVIX_ASSERT_OFFSET(frame_desc, planes, 16);
TROVIX_ASSERT_OFFSET(frame_desc, strides, 48);
TROVIX_ASSERT_OFFSET(frame_desc, user, 80);

#endif
