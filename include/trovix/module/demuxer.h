/*
 * What all demuxer modules share. A module's AddStream entry is handed a bufstream and takes over its
 * `auxinfo` operation, keeping what it needs in the `user` word; the library then pulls the stream's packets
 * through it. The module may be called with a copy of that bufstream, so it must not rely on its address.
 */
#ifndef TROVIX_MODULE_DEMUXER_H
#define TROVIX_MODULE_DEMUXER_H

#include <trovix/bufstream.h>
#include <trovix/callbacks.h>
#include <trovix/host_io.h>
#include <trovix/module/version.h>
#include <trovix/stream_types.h>

enum demux_information_code {
    /** The next packet, as the first DEMUX_SHORT_PACKET_BYTES of a `demux_packet` (older modules). */
    DEMUX_NEXT_PACKET_SHORT = 0xD1000,
    /**
     * The next `demux_packet`; a non-zero answer is a read error. With a size of 8 the data is an int64_t
     * instead: a byte position beyond which the parser reports the end rather than reading on, 0 for none.
     * Such an end is not final, nor is the end of a file that then grows.
     */
    DEMUX_NEXT_PACKET = 0xD1001,
    /**
     * With an int64_t, a time in ticks (optional; program streams): the parser reports the end, as at a stop
     * position, at the first pack whose system clock reference lies past it, and gives that pack's position
     * as the `packet_position` of the end. A packet that is being joined into a unit is finished first.
     * Negative for none.
     */
    DEMUX_STOP_CLOCK = 0xD1002,
    /** The `sample_timing` of the last packet. */
    DEMUX_SAMPLE_TIMING = 0xF001000,
    /** The `prores_frame_info` of the last packet (optional). */
    DEMUX_PRORES_FRAME_INFO = 0x300008,
    /** Fills a `demux_stream_extent` (optional). */
    DEMUX_STREAM_EXTENT = 0xD2000,
    /** Completes a `demux_frame_location` of a video stream, without moving the parser (optional). */
    DEMUX_LOCATE_FRAME = 0xD2001
};

enum demux_packet_flags {
    PACKET_START = 0x1,            /**< A sample or PES packet starts here; the header fields are valid. */
    PACKET_HEADER_DELIVERED = 0x2, /**< `header` holds a private-stream header. */
    PACKET_END = 0x4,              /**< The sample ends with this packet. */
    PACKET_KEY_FRAME = 0x8,
    PACKET_SUB_STREAM_HEADER =
        0x10000, /**< `header` begins: sub-stream id, frame count, first unit pointer. */
    PACKET_FRAME_START = 0x1000000,
    /** Uncompressed audio whose frames carry each channel as a block of its own, channel 0 first (as AES3
        frames of SMPTE 382M may): the payload is one whole block, of the channel that `extra` names. */
    PACKET_CHANNEL_BLOCK = 0x2000000
};

/** What the seek entries answer. */
enum demux_seek_result { DEMUX_SEEK_OK = 0, DEMUX_SEEK_FAILED = 1, DEMUX_SEEK_PAST_END = 2 };

#pragma pack(push, 1)

/** One piece of a stream. The payload is the module's and stays valid until the parser's next packet or seek.
 */
typedef struct demux_packet {
    const uint8_t* data;
    int32_t size;
    uint32_t flags;          /**< `demux_packet_flags` */
    int64_t packet_position; /**< Where a seek finds this packet again; -1 for `byte_position`. */
    int64_t byte_position;   /**< Of the first payload byte. */
    int64_t time;            /**< -1 for none; other negative times occur in decode-only packets. */
    uint8_t header[32];
    uint8_t header_size;
    uint8_t end_of_stream; /**< With a size of 0: there is no more data. */
    uint32_t unit_size;    /**< Payload bytes of the whole PES packet or sample that starts here. */
    uint32_t extra;
    uint32_t value;      /**< Handed through the decoder to the host with the packet's time. */
    uint8_t decode_only; /**< Needed for decoding but not to be shown or counted. */
    uint8_t reserved[127];
} demux_packet;

typedef struct sample_timing {
    int64_t start;
    int64_t end;
    uint8_t reserved_1[5];
    uint8_t valid;
    uint8_t reserved_2[50];
} sample_timing;

#pragma pack(pop)

/** What a container's durations and rates give only roughly. */
typedef struct demux_stream_extent {
    int64_t count;      /**< Frames that are shown; audio: samples at the rate of the stream's format. */
    int64_t start_time; /**< Of frame or sample 0. Audio packets may begin earlier, to prime the decoder. */
    int64_t end_time;   /**< Where the last frame or sample ends. */
} demux_stream_extent;

/** Frame numbers count the frames that are shown, in display order, whatever their times are. */
typedef struct demux_frame_location {
    int64_t frame;    /**< Asked for; or negative, and answered with the frame that is shown at `time`. */
    int64_t time;     /**< Answer: the frame's own time. */
    int64_t key_time; /**< Of the key frame from which it can be decoded. */
    int32_t pictures_before; /**< Shown pictures, decodable or not, that come out before it from there. */
    int32_t packets_before;  /**< Packets that are delivered before its own from there. */
} demux_frame_location;

typedef struct prores_frame_info {
    uint8_t bytes[152]; /**< The module's own. */
} prores_frame_info;

enum { DEMUX_SHORT_PACKET_BYTES = 82 };

TROVIX_ASSERT_SIZE(demux_packet, 214);
TROVIX_ASSERT_OFFSET(demux_packet, time, 32);
TROVIX_ASSERT_OFFSET(demux_packet, header_size, 72);
TROVIX_ASSERT_OFFSET(demux_packet, unit_size, 74);
TROVIX_ASSERT_OFFSET(demux_packet, value, DEMUX_SHORT_PACKET_BYTES);
TROVIX_ASSERT_OFFSET(demux_packet, decode_only, 86);
TROVIX_ASSERT_SIZE(sample_timing, 72);
TROVIX_ASSERT_OFFSET(sample_timing, valid, 21);

#endif
