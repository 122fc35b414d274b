/*
 * The container family: one context per media file, its titles and streams described in parameter records,
 * and stream instances that deliver a stream's coded samples.
 *
 * A host makes a context with trovixCreate, may name component directories, opens one file at a time with
 * trovixFileOpen, reads the records of trovixGetContainerInfo, trovixGetTitleInfo and trovixGetStreamInfo,
 * and reads a stream through an instance of trovixStreamNew. Releasing goes in the order instance, file,
 * context; trovixFileClose and trovixFree also release what the host left open.
 *
 * Results (uint32_t) are TVX_* codes. Every failure that has a context is reported through its error callback
 * before the function returns. A context and its instances are used by one thread at a time.
 */
#ifndef TROVIX_CONTAINER_H
#define TROVIX_CONTAINER_H

#include <trovix/bufstream.h>
#include <trovix/callbacks.h>
#include <trovix/frame_desc.h>
#include <trovix/host_io.h>
#include <trovix/stream_types.h>

enum tvx_result {
    TVX_OK = 0,
    TVX_FAILED = 1,     /**< A demuxer or decoder refused, an unsupported kind, a refused request. */
    TVX_INVALID = 2,    /**< A missing or invalid argument, or a file that cannot be opened or read. */
    TVX_NO_MEMORY = 4,  /**< The host's allocation callback gave nothing. */
    TVX_END = 7,        /**< No further sample. */
    TVX_MP4_REFUSED = 9 /**< The MP4 demuxer found no usable movie in the file. */
};

enum tvx_open_flags {
    TVX_OPEN_QUICK = 0x1,   /**< MPEG family: no per-stream durations and sample counts. */
    TVX_OPEN_HOST_IO = 0x2, /**< The file is read through `io`, by the demuxers too. */
    TVX_OPEN_MPEG_4 = 0x4,  /**< This and the next three go to the MPEG demuxer unchanged. */
    TVX_OPEN_MPEG_8 = 0x8,
    TVX_OPEN_MPEG_10 = 0x10,
    TVX_OPEN_MXF_NO_INDEX = 0x20, /**< MXF: the demuxer does without the file's index tables. */
    TVX_OPEN_MXF_ABSOLUTE = 0x40, /**< MXF: keep the demuxer's times, without a shift to the first sample. */
    TVX_OPEN_MPEG_80 = 0x80,
    TVX_OPEN_NO_EDIT_LISTS = 0x100, /**< MP4: edit lists are ignored. */
    TVX_OPEN_SKIP_MARKED = 0x200    /**< Fetches repeat while the sample delivered is marked. */
};

enum tvx_stream_flags {
    TVX_STREAM_CODED = 0x2, /**< Coded samples; without it decoded pictures, samples or subtitles. */
    TVX_STREAM_DEMUX_4 = 0x4,
    TVX_STREAM_DEMUX_8 = 0x8
};

enum tvx_stream_info_flags { TVX_INFO_DECODABLE = 0x1, TVX_INFO_COUNTED = 0x2 };

enum tvx_seek_flags {
    TVX_SEEK_TIME = 0x1,           /**< `position` is a 27 MHz time, else a frame or sample number. */
    TVX_SEEK_NEXT_KEY = 0x2,       /**< Only find the next key frame and write its position back. */
    TVX_SEEK_PREVIOUS_KEY = 0x4,   /**< Only find the previous key frame and write its position back. */
    TVX_SEEK_CONTAINER_RATE = 0x8, /**< Numbers count at the container's rate. */
    TVX_SEEK_STREAM_RATE = 0x10    /**< Numbers count at the stream's own rate. */
};

#pragma pack(push, 1)

typedef struct tvx_open_settings_t {
    uint32_t flags;     /**< `tvx_open_flags` */
    tvx_file_io_t io;   /**< With TVX_OPEN_HOST_IO. */
    uint32_t mpeg_word; /**< This and the next four are handed to the MPEG demuxer. */
    uint8_t mpeg_byte_1;
    uint8_t mpeg_byte_2;
    uint64_t mpeg_open_value;
    uint64_t mpeg_value;
    int32_t mp4_buffer_count; /**< A hint for the MP4 demuxer; at least 5 is used. */
    uint8_t reserved[244];
} tvx_open_settings_t;

typedef struct tvx_container_info_t {
    uint32_t container_type; /**< `container_type` */
    uint32_t title_count;
    void* demuxer; /**< The demuxer module's instance for the open file. */
    uint8_t reserved[256];
} tvx_container_info_t;

typedef struct tvx_title_info_t {
    uint32_t stream_count;
    uint8_t reserved[260];
} tvx_title_info_t;

typedef struct tvx_stream_info_t {
    stream_format format; /**< Its `details` point at the library's merged description of the stream. */
    uint32_t id;          /**< Track number, stream number, PID or stream id, by container. */
    int64_t sample_count; /**< Frames for video, sample frames for audio. */
    int64_t duration;     /**< 27 MHz ticks. */
    uint32_t flags;       /**< `tvx_stream_info_flags` */
    uint32_t width;       /**< Video: as the container states it. */
    uint32_t height;
    uint32_t view_count;            /**< When above 1. */
    stream_format container_format; /**< Its `details` point at the container's own description. */
    int64_t start_time;             /**< 27 MHz ticks. */
    uint8_t reserved_1[8];
    const void* header_details; /**< What the stream's own first headers say. */
    uint8_t reserved_2[180];
} tvx_stream_info_t;

typedef struct tvx_stream_settings_t {
    uint32_t title_idx;
    uint32_t stream_idx;
    uint32_t flags;          /**< `tvx_stream_flags` */
    uint32_t decode_mode;    /**< The decoder's mode word, replaced by every seek's. */
    uint32_t parser_options; /**< Handed to the demuxer's parser. */
    uint8_t reserved_2[8];
    void* decoder_hook;
    void* decoder_hook_user;
    uint8_t reserved_3[224];
} tvx_stream_settings_t;

typedef struct stream_decoder_handle {
    bufstream* decoder; /**< Null in coded mode. */
    uint8_t reserved_1;
    uint8_t is_ddp; /**< AC-3 and E-AC-3 decoded by ddp_adec. */
    uint8_t reserved_2[6];
} stream_decoder_handle;

typedef struct tvx_seek_settings_t {
    int64_t position;
    uint32_t flags; /**< `tvx_seek_flags` */
    uint8_t demux_byte_1;
    uint32_t decode_mode; /**< Decoded streams: the decoder's new mode word. */
    uint32_t pass_through;
    uint8_t demux_byte_2;
    uint32_t mark; /**< Set by a video seek: the key frame found is not the target. */
    uint8_t reserved_2[6];
} tvx_seek_settings_t;

typedef struct tvx_sample_settings_t {
    uint32_t pass_through; /**< Handed to the decoder with the picture's frame description. */
    uint32_t num_samples;  /**< Wanted; must not be 0 for audio. */
    void* p_frame;
    int64_t wanted_time; /**< Subtitles: the 27 MHz time whose subtitle is drawn. */
    void* destination;
    uint32_t view_frame_count; /**< MVC: descriptions at `view_frames`, one per further view. */
    frame_desc* view_frames;
    uint8_t reserved[248];
} tvx_sample_settings_t;

typedef struct tvx_sample_info_t {
    int64_t time;         /**< 27 MHz ticks; -1 for none. */
    uint32_t count;       /**< Samples or frames delivered; a coded sample counts 1. */
    uint32_t flags;       /**< Decoded audio: the sample format; decoded video: the picture flags. */
    uint32_t size;        /**< Bytes at `data`. */
    const uint8_t* data;  /**< Valid until the instance's next call. */
    uint32_t stream_type; /**< `stream_type` */
    uint32_t header_size; /**< Decoded: bytes of the codec's header data at `header`. */
    const uint8_t* header;
    uint32_t first_value; /**< Decoded: the value of the sample's first packet, or the decoder's. */
    int64_t duration;     /**< 27 MHz ticks, 0 when not known. */
    uint32_t marked; /**< Coded: the demuxer marked the sample as needed for decoding only; decoded video: the
                          decoder's second picture value. */
    uint8_t reserved_3[216];
} tvx_sample_info_t;

/** The optional second record of trovixCreate. Slot 0 yields, slot 1 asks whether to index; rest unread. */
typedef struct tvx_hooks_t {
    int (*yield)(void* app);
    int (*prompt_index_mode)(void* app);
    uint8_t reserved[256];
} tvx_hooks_t;

#pragma pack(pop)

TROVIX_ASSERT_SIZE(tvx_open_settings_t, 330);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, flags, 0);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, io, 4);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, io.open_w, 12);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, io.read, 28);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, io.close, 36);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, io.handle, 52);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mpeg_word, 60);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mpeg_byte_1, 64);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mpeg_byte_2, 65);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mpeg_open_value, 66);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mpeg_value, 74);
TROVIX_ASSERT_OFFSET(tvx_open_settings_t, mp4_buffer_count, 82);
TROVIX_ASSERT_SIZE(tvx_container_info_t, 272);
TROVIX_ASSERT_OFFSET(tvx_container_info_t, container_type, 0);
TROVIX_ASSERT_OFFSET(tvx_container_info_t, title_count, 4);
TROVIX_ASSERT_OFFSET(tvx_container_info_t, demuxer, 8);
TROVIX_ASSERT_SIZE(tvx_title_info_t, 264);
TROVIX_ASSERT_OFFSET(tvx_title_info_t, stream_count, 0);
TROVIX_ASSERT_SIZE(tvx_stream_info_t, 368);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, format, 0);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, id, 64);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, sample_count, 68);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, duration, 76);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, flags, 84);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, width, 88);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, height, 92);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, view_count, 96);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, container_format, 100);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, start_time, 164);
TROVIX_ASSERT_OFFSET(tvx_stream_info_t, header_details, 180);
TROVIX_ASSERT_SIZE(tvx_stream_settings_t, 268);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, title_idx, 0);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, stream_idx, 4);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, flags, 8);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, decode_mode, 12);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, parser_options, 16);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, decoder_hook, 28);
TROVIX_ASSERT_OFFSET(tvx_stream_settings_t, decoder_hook_user, 36);
TROVIX_ASSERT_OFFSET(stream_decoder_handle, decoder, 0);
TROVIX_ASSERT_OFFSET(stream_decoder_handle, is_ddp, 9);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, position, 0);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, flags, 8);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, demux_byte_1, 12);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, decode_mode, 13);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, pass_through, 17);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, demux_byte_2, 21);
TROVIX_ASSERT_OFFSET(tvx_seek_settings_t, mark, 22);
TROVIX_ASSERT_SIZE(tvx_sample_settings_t, 292);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, pass_through, 0);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, num_samples, 4);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, p_frame, 8);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, wanted_time, 16);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, destination, 24);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, view_frame_count, 32);
TROVIX_ASSERT_OFFSET(tvx_sample_settings_t, view_frames, 36);
TROVIX_ASSERT_SIZE(tvx_sample_info_t, 276);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, time, 0);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, count, 8);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, flags, 12);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, header_size, 32);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, header, 36);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, first_value, 44);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, size, 16);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, data, 20);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, stream_type, 28);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, duration, 48);
TROVIX_ASSERT_OFFSET(tvx_sample_info_t, marked, 56);
TROVIX_ASSERT_SIZE(tvx_hooks_t, 272);
TROVIX_ASSERT_OFFSET(tvx_hooks_t, yield, 0);
TROVIX_ASSERT_OFFSET(tvx_hooks_t, prompt_index_mode, 8);

typedef struct trovixContext trovixContext;
typedef struct stream_instance stream_instance;

/**
 * Makes a context without a file. `callbacks` and `hooks` may be null; they are copied, and empty slots get
 * defaults (the runtime heap, silent prints, a yield that answers 0 and an index question that answers 1).
 * The library's own directory is the default component directory; which decoder modules are there is learnt
 * now. Answers the context, owned by the host until trovixFree, or null without memory.
 */
TROVIX_API trovixContext* trovixCreate(const callback_record* callbacks, const tvx_hooks_t* hooks);

/** Closes the file and its instances, and releases the context. Null does nothing. */
TROVIX_API void trovixFree(trovixContext* context);

/**
 * Sets, or with an empty path clears, the directory of the demuxer of a `container_type` (with a stream type
 * of 0) or of the decoder of a `stream_type` (with a container type of 0; both 0: every module). The path is
 * copied. After a change the decoders that can be loaded are learnt again. TVX_OK, TVX_FAILED for a null
 * context or a path that is refused.
 */
TROVIX_API uint32_t trovixSetComponentPath(trovixContext* context, uint32_t container_type,
                                           uint32_t stream_type, const char* path);
/** As trovixSetComponentPath, with a UTF-16 path. */
TROVIX_API uint32_t trovixSetComponentPathW(trovixContext* context, uint32_t container_type,
                                            uint32_t stream_type, const trovix_char16* path);

/**
 * Opens a file, closing the one that is open first. The container kind comes from the name's extension
 * (".mp4" or ".MP4", never mixed case) or else from the first 128 KiB. `settings` may be null; it is copied.
 * With TVX_OPEN_HOST_IO the name goes unchanged to the host's open callback and may be empty. TVX_OK;
 * TVX_INVALID for a null context, an empty name or a file that cannot be opened or read; TVX_NO_MEMORY;
 * TVX_MP4_REFUSED; or the demuxer's code. A failed open leaves the context without a file.
 */
TROVIX_API uint32_t trovixFileOpen(trovixContext* context, const char* name,
                                   const tvx_open_settings_t* settings);
/** As trovixFileOpen, with a UTF-16 name. */
TROVIX_API uint32_t trovixFileOpenW(trovixContext* context, const trovix_char16* name,
                                    const tvx_open_settings_t* settings);

/** Frees the file's stream instances, titles and demuxer. Null, or a context without a file, does nothing. */
TROVIX_API void trovixFileClose(trovixContext* context);

/**
 * Writes the MPEG demuxer's index of the open file to `output`'s copy operation. TVX_OK (also without a
 * file), TVX_INVALID for a null argument, TVX_FAILED for a file of another kind, or the demuxer's code.
 */
TROVIX_API uint32_t trovixFileSaveIndex(trovixContext* context, bufstream* output);

/** Lets every stream instance close its file handles; they keep their positions. TVX_OK, TVX_INVALID. */
TROVIX_API uint32_t trovixFileSleep(trovixContext* context);
/** Wakes every instance where it was; the last failure of one, else TVX_OK; TVX_INVALID for null. */
TROVIX_API uint32_t trovixFileWake(trovixContext* context);

/** Fills `info` (zeroed first). TVX_OK; TVX_INVALID for a null argument. */
TROVIX_API uint32_t trovixGetContainerInfo(trovixContext* context, tvx_container_info_t* info);
/** Fills `info` of title `title_idx`, from 0. TVX_OK; TVX_INVALID for a null argument or a wrong index. */
TROVIX_API uint32_t trovixGetTitleInfo(trovixContext* context, int32_t title_idx, tvx_title_info_t* info);
/**
 * Fills `info` of a title's stream. Its pointers stay valid while the file is open. TVX_OK; TVX_INVALID for
 * a null argument or a wrong index.
 */
TROVIX_API uint32_t trovixGetStreamInfo(trovixContext* context, int32_t title_idx, int32_t stream_idx,
                                        tvx_stream_info_t* info);

/**
 * Makes an instance that reads the stream that `settings` names: its coded samples (TVX_STREAM_CODED), or
 * through a decoder module of its own its pictures, audio samples or subtitles. `handle`, when given,
 * receives the decoder object of a decoded instance (null for coded ones, and for DV and Motion JPEG, which
 * have none). Answers the instance, owned by the context until trovixStreamFree or the file's close, or null.
 */
TROVIX_API stream_instance* trovixStreamNew(trovixContext* context, const tvx_stream_settings_t* settings,
                                            stream_decoder_handle* handle);
/** Frees an instance. Null does nothing. */
TROVIX_API void trovixStreamFree(stream_instance* stream);

/**
 * Delivers the next sample into `info` (may be null). Coded: its bytes, valid until the instance's next call,
 * its time and, when the container says so, its duration. Decoded video: the picture, written into the
 * `frame_desc` at `settings->p_frame` (none: decoded only). Decoded audio: up to `num_samples` sample frames
 * of interleaved PCM into `settings->destination`, `count` telling how many came. Subtitles: what is shown at
 * the 27 MHz time at offset 16 of `settings`, drawn into `p_frame`. A new instance starts at the first
 * sample. TVX_OK; TVX_END after the last sample; TVX_INVALID for a null argument, a decoded audio request
 * without destination or of 0 samples; or a failure.
 *
 * A coded video sample is one packet of the container. Those of MP4, MOV, AVI, Matroska and ASF files are
 * handed out as an elementary stream that decodes from any key frame: AVC and HEVC NAL units each behind a
 * four-byte start code in place of the container's length; a key frame without a sequence header of its own
 * before its first picture (MPEG-1/2 sequence header, MPEG-4 Part 2 video object layer, VC-1 sequence
 * header, AVC or HEVC sequence parameter set) gets the headers of the stream's extra data in front of it,
 * behind its access unit delimiter if it has one (AVC: the sequence and picture parameter sets; HEVC: every
 * unit of the configuration record; the others: the extra data from its first start code up to its first
 * picture); a VC-1 advanced-profile frame without a start code gets its frame start code. Program and
 * transport streams, elementary streams and MXF files hand out the bytes as the file holds them; in an
 * AVC or HEVC byte stream the zero byte of a four-byte start code goes with the access unit that it begins.
 * Coded audio comes as the file holds it, but for AAC of MP4 and Matroska files: each packet as an ADTS
 * frame, behind the header that the stream's configuration gives it.
 *
 * The size of a decoded audio sample frame is known before the first request: it is the `audio_details` at
 * `format.details` of trovixGetStreamInfo, `channels` samples of `bits_per_sample` bits each, little-endian,
 * in 1 byte for 8 bits, 2 for 16, 3 for 20 and 24, 4 for 32 and 8 for 64.
 * Uncompressed audio is delivered at its own sample size (float when `pcm_flags` has PCM_FLOAT); compressed
 * audio is decoded to 16 bits, which its details say. An output setting that the decoder takes through
 * trovixStreamAuxinfo (AAC's frame-parser record, AC-3's settings) sets the frame size from then on, and the
 * samples decoded before it that were not yet delivered are dropped. The library writes at most
 * `num_samples` frames of that size at `destination`, never more.
 */
TROVIX_API uint32_t trovixStreamGetNext(stream_instance* stream, const tvx_sample_settings_t* settings,
                                        tvx_sample_info_t* info);
/**
 * Positions the instance by `seek`. With TVX_SEEK_NEXT_KEY or TVX_SEEK_PREVIOUS_KEY on a video stream only
 * the key frame's position is written back into `seek->position`. Otherwise a video stream is positioned on
 * the sample at the target; with `settings` that sample is delivered into `info`. TVX_OK or a failure.
 */
TROVIX_API uint32_t trovixStreamSeek(stream_instance* stream, tvx_seek_settings_t* seek,
                                     const tvx_sample_settings_t* settings, tvx_sample_info_t* info);
/** Hands an information request to the decoder of a decoded instance and answers its result; coded
 * instances have none and answer TVX_FAILED. Audio output settings that the decoder takes change the
 * format of the samples delivered, as trovixStreamGetNext tells. */
TROVIX_API uint32_t trovixStreamAuxinfo(stream_instance* stream, uint32_t offset, uint32_t info_id,
                                        void* buffer, int32_t size);

#endif
