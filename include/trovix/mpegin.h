/*
 * The importer family: one instance reads one media file at a time and delivers its frames and samples.
 *
 * Every function but `mpegInCreate`, `mpegInGetAPIExt` and `mpegInGetLastErrString` takes the instance first.
 * An instance is used by one thread at a time. Unless said otherwise a function answers 0 for success and 1
 * for a failure, whose text it has handed to the instance's error callback once before it returns.
 */
#ifndef TROVIX_MPEGIN_H
#define TROVIX_MPEGIN_H

#include <trovix/importer_info.h>
#include <trovix/module/version.h>

/**
 * Makes an instance.
 *
 * @param callbacks The host's callbacks, or null for the defaults. The record is copied, its empty slots
 * filled (see callback_record); the host's record is not written and may go away after the call.
 * @param block     Null: the library allocates an `mpegInBlock` through `callbacks->malloc`, zeroes it and
 *                  sets the defaults of every setting (BGRA output, scan mode, the first video and audio
 *                  stream). Otherwise the host's own zeroed `mpegInBlock` (sizeof(mpegInBlock) bytes, aligned
 *                  as malloc's blocks are) whose `info.signature` holds MPEGIN_SIGNATURE: its settings are
 * kept as they are, and it stays the host's: `mpegInFree` does not release it.
 * @return The instance, or null when the block lacks the signature or there is no memory. Nothing is
 *         reported.
 */
TROVIX_API mpegInInfo* mpegInCreate(const callback_record* callbacks, mpegInInfo* block);

/** Closes what is open and releases the instance's memory; the block too unless the host brought it. A null
 * instance, or a host record without a context, is ignored. */
TROVIX_API void mpegInFree(mpegInInfo* info);

/**
 * Prepares a record that the host owns for `mpegInOpenMPEG` or `mpegInGetInfo`, which make its private
 * context: every field is zeroed (the callbacks too) but the defaults of `output_flags`, `output_flags2`,
 * `scan_mode`, `quiet_search`, `audio_stream`, `video_stream`, `subpic_stream` and the DVD selections.
 * `output_fourcc` stays 0. Allocates nothing. A null record is ignored.
 */
TROVIX_API void mpegInInfoInit(mpegInInfo* info);

/**
 * Opens a media file: MPEG program and transport streams, DVD material (.vob, .vro, .ifo), elementary
 * streams, and through their demuxer modules MP4/MOV, MXF, AVI, Matroska and ASF files. The container is
 * chosen by the name's extension, else by the file's first 128 KiB, read from the file system or, with
 * `user_io`, through the host's I/O callbacks (`io_open` or `io_open_w`, `io_seek`, `io_read`, `io_close`,
 * and `file_length`). The record's settings are read now: the streams (`video_stream`, `audio_stream` and the
 * selections of the other kinds), `output_fourcc` and `output_flags`, `scan_mode`, `index_mode_policy`, the
 * DVD selections and the demuxer settings.
 *
 * Scan mode (the default) finds the first and last frames and samples and the counts without reading the
 * whole file. When it finds too little, `index_mode_policy` decides: MPEGIN_INDEX_WHEN_NEEDED indexes the
 * whole file, reporting progress through `prg_printf` and `status_callback` (which may stop it through its
 * abort flag); MPEGIN_INDEX_NEVER fails, setting `index_mode_required` and reporting nothing;
 * MPEGIN_INDEX_ASK asks `prompt_index_mode`, and a missing callback or an answer of 0 fails in the same way.
 * A stream that cannot be read (a missing decoder, a kind that is not read from its container) is left out
 * with a warning, and the open goes on with the others.
 *
 * When the file of the last successful open in scan mode is named again (or `name` is null), and its size
 * and modification time, `video_stream`, `audio_stream`, `subpic_stream`, `reopen_tag`, `demux_setting_a`
 * and `demux_setting_b` are as they were then, the file is opened again without a scan: counts, times and
 * stream descriptions stay as they were, and only the readers and decoders are made again. A file that is
 * open is closed first.
 *
 * On success `file_open` is 1, and the record describes the streams: the counts and lists of every kind,
 * `video_present`, `frame_count`, `frame_rate`, `width` and `height`, `audio_present`, `total_samples`,
 * `stream_kind` and `stream_class`. The instance keeps a copy of the name.
 *
 * @param name The file, in UTF-8 on POSIX systems and in the ANSI code page on Windows; shorter than 32,768
 *             characters. Null opens the last file again. Not read with `external_frames`.
 * @return 0, or 1 for a failure: the file is then closed and its name forgotten, and the instance can open
 *         the next file.
 */
TROVIX_API int32_t mpegInOpen(mpegInInfo* info, const char* name);
/** As mpegInOpen, with a UTF-16 name. */
TROVIX_API int32_t mpegInOpenW(mpegInInfo* info, const trovix_char16* name);

/**
 * As mpegInOpen, for a record that the host owns (prepared with mpegInInfoInit) or one of mpegInCreate,
 * with the file named by `file_name`, or when it is null by `file_name_w`. The record's `callbacks` are
 * completed and written back; a record without a context gets one, allocated through them, which
 * mpegInCloseMPEG releases. There is no fast re-open. A DVD-VR file (.vro) is opened in index mode, from its
 * index files (.vdx, .adx) when they are beside it, and otherwise they are written after the open.
 * @return 0, or 1 for a failure, after which the file is closed as by mpegInCloseMPEG. A record whose file is
 *         open is refused ("An MPEG file is already open") and stays open.
 */
TROVIX_API int32_t mpegInOpenMPEG(mpegInInfo* info);

/**
 * Describes the file named as for mpegInOpenMPEG without opening it for reading: the stream counts and lists,
 * `stream_kind`, the first video headers (`width`, `height`, `frame_rate` ...) and the first audio header,
 * and `stream_class`. Frames and samples are not counted. The file is closed again as by mpegInCloseMPEG.
 * @return 0 when the container could be opened, even when no stream can be decoded; 1 for a failure.
 */
TROVIX_API int32_t mpegInGetInfo(mpegInInfo* info);

/*
 * Second readers over an open instance. A primary instance is opened as any other; a secondary instance, or
 * a raw or decoding AVC SR reader, is then opened over it and gets its own read position: its own video
 * reader, decoder, picture buffers and groups of pictures, the primary's streams, counts and index (however
 * the primary's index was made: by its open or from the index files), and the primary's demuxer and modules,
 * which it shares. It reads whole groups of pictures (SR mode) on the host's thread, without a read-ahead
 * thread. A secondary reads the audio too, with readers and a decoder of its own; the AVC SR readers read
 * pictures only, and their `audio_present` is 0. It keeps its own `output_fourcc` when that is set.
 * A second reader may outlive its primary: closing or freeing the primary leaves it reading, since it holds
 * its share of the demuxer and the modules, which go with the last of their users. Its memory and its
 * messages go through the callbacks that it copied from the primary at its open, so whatever they use must
 * stay until the second reader is closed.
 */

/** Completes the callbacks into the instance's `callbacks` and opens it with mpegInOpenMPEG.
 * @return 1 for a null instance, else the result of mpegInOpenMPEG. */
TROVIX_API int32_t mpegInOpenPrimary(const callback_record* callbacks, mpegInInfo* primary);
/** Opens `secondary` over the open `primary`. A record without a context gets one, which
 * mpegInCloseSecondary releases. Its pictures come as a primary's do, after a seek.
 * @return 0; 1 for a null instance, a primary without an open file, or a failure (reported, the secondary
 *         closed again). */
TROVIX_API int32_t mpegInOpenSecondary(mpegInInfo* secondary, mpegInInfo* primary);
/** Releases what mpegInOpenSecondary took; the primary is not touched. Nothing when it is not open. */
TROVIX_API void mpegInCloseSecondary(mpegInInfo* secondary);

/** A reader that hands out coded pictures: after a seek, and for each mpegInGetNextFrame, the next picture of
 * its groups in display order in `coded_frame` and `coded_frame_size`, with `sr_decode_order` and `sr_idr`;
 * after a seek also the group's parameter sets in `sps_bytes` and `pps_bytes`. No picture is decoded.
 * @return as mpegInOpenSecondary. */
TROVIX_API int32_t mpegInAVCSROpenRaw(mpegInInfo* reader, mpegInInfo* parent);
/** A reader that decodes with a decoder of its own, as a secondary does. @return as mpegInOpenSecondary. */
TROVIX_API int32_t mpegInAVCSROpenDecoded(mpegInInfo* reader, mpegInInfo* parent);
/** Release what the matching open took. Nothing when the reader is not open. */
TROVIX_API void mpegInAVCSRCloseRaw(mpegInInfo* reader);
TROVIX_API void mpegInAVCSRCloseDecoded(mpegInInfo* reader);

/** Closes the open file: its decoders, buffers, readers and demuxer. The instance stays, and remembers the
 * file for a fast re-open. Nothing happens when no file is open. */
TROVIX_API void mpegInClose(mpegInInfo* info);
/** As mpegInClose, and releases the context that mpegInOpenMPEG or mpegInGetInfo allocated for a record of
 * the host's, whose `context` is then null. */
TROVIX_API void mpegInCloseMPEG(mpegInInfo* info);

/**
 * Closes the open file's handles and its decoders, keeping the position: a host with many open instances
 * can so hold fewer files open. Frame and sample requests are refused ("Sleep mode is active") until
 * mpegInWakeFiles. A sleeping instance, or one without an open file, is left as it is. A call from within
 * one of the instance's callbacks during a sleep or wake is refused ("Re-entrant call to sleepFiles").
 */
TROVIX_API void mpegInSleepFiles(mpegInInfo* info);
/**
 * Opens the files of a sleeping instance again, makes its decoders again and seeks the frame and the sample
 * that were current.
 * @return 0; 1 when the instance is not asleep, for a re-entrant call ("Re-entrant call to wakeFiles"), or
 *         when a file cannot be opened again or the seek fails.
 */
TROVIX_API int32_t mpegInWakeFiles(mpegInInfo* info);

/** The decoders and the demuxer of the open file, for the `auxinfo` requests that the host sends itself; they
 * stay the instance's. Null when there is none, and for a null or unprepared instance. The demuxer is the
 * module's own instance: of the ASF, AVI/Matroska, MP4, MXF or MPEG demuxer, the first that is open. */
TROVIX_API bufstream* mpegInGetAudioDecoderInstance(mpegInInfo* info);
TROVIX_API bufstream* mpegInGetVideoDecoderInstance(mpegInInfo* info);
TROVIX_API void* mpegInGetDemuxerInstance(mpegInInfo* info);

/**
 * Hands a request to the `auxinfo` operation of the video, subpicture or audio decoder and answers its
 * result; 1 when there is no such decoder (the video form also while the video is JPEG 2000). A request to
 * the audio decoder that changes its output (AC-3 DECODER_SET_SETTINGS, AAC DECODER_INIT_FRAME_PARSER) also
 * updates `channels`, `stereo`, `bits_per_sample`, `float_samples` and `bytes_per_sample_frame`.
 */
TROVIX_API uint32_t mpegInVideoAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                       uint32_t size);
TROVIX_API uint32_t mpegInSubpicAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                        uint32_t size);
TROVIX_API uint32_t mpegInAudioAuxinfo(mpegInInfo* info, uint32_t offset, uint32_t id, void* data,
                                       uint32_t size);

/** One unit of the selected subpicture stream, as mpegInGetNextSubpicChunk hands it out. */
typedef struct subpic_info {
    uint8_t* buffer;  /**< The host's; null to learn the size of the next unit. */
    int32_t size;     /**< In: the buffer's capacity in bytes. Out: the size of the unit, 0 at the end. */
    int64_t time;     /**< Of the unit, in 27 MHz ticks; -1 for none. */
    int64_t duration; /**< How long it is shown, when the demuxer says; else left as it was. */
} subpic_info;

TROVIX_ASSERT_SIZE(subpic_info, 32);
TROVIX_ASSERT_OFFSET(subpic_info, time, 16);

/**
 * Copies the next unit of the subpicture stream into `record->buffer` and reads on behind it. Without a
 * buffer it only tells the size and time of the unit, which stays next. 0 for success, also at the end of
 * the stream (size 0); 1 for a missing instance or record, and for a buffer too small for the unit, which
 * then stays next and leaves `size` as it was.
 */
TROVIX_API uint32_t mpegInGetNextSubpicChunk(mpegInInfo* info, subpic_info* record);

/**
 * Names the directory of a kind of module, used from its next load on.
 *
 * @param container_type 0 for a decoder, named by `stream_type` (0 for the common directory of every
 *                       module); 3, 4 or 5 the MPEG demuxer, 6 MXF, 7 MP4, 8 or 9 AVI/Matroska, 10 ASF.
 * @param path           The directory; null or empty unsets it, so that its modules are looked for in the
 *                       common directory, or without that in the library's own. At most 2047 characters.
 */
TROVIX_API int32_t mpegInSetComponentPath(mpegInInfo* info, uint32_t container_type, uint32_t stream_type,
                                          const char* path);
TROVIX_API int32_t mpegInSetComponentPathW(mpegInInfo* info, uint32_t container_type, uint32_t stream_type,
                                           const trovix_char16* path);

/** For API_EXT_QUERY the library's `api_query_fn`, which tells its version "11.5.0.3450" and its platform
 * text; null for any other selector. */
TROVIX_API trovix_function mpegInGetAPIExt(int32_t selector);

/** An empty text, owned by the library: failures are told through the error callback. */
TROVIX_API const char* mpegInGetLastErrString(void);

/*
 * Frames. An open file's video is delivered frame by frame in display order, frame 0 first; a frame number
 * counts the frames shown, `frame_count` of them, and a time is a count of the 27 MHz clock from the file's
 * own clock (`video_start_time` is frame 0's). Before the first frame can be had, a seek must place the
 * instance on one.
 *
 * Where the picture goes: when `use_external_frame` was clear at the open, into the library's buffers,
 * which the record describes after each delivery. For the packed FourCCs `packed_plane` (RGB) or `planes[0]`
 * (YUV) is its first byte in memory and `packed_stride` or `luma_stride` the bytes from one row to the
 * next; for I420 and YV12 `planes[0..2]` are the three planes in the order they lie in memory (Y, then U
 * and V for I420, V and U for YV12), `luma_stride`/`luma_rows` and `chroma_stride`/`chroma_rows` their
 * geometry, the chroma planes (width + 1) / 2 by (height + 1) / 2. RGB rows lie bottom-up in memory and
 * YUV rows top-down; `flip` turns both round. The buffers stay the library's and are valid until the next
 * frame or seek call, or the close. When `use_external_frame` was set, the picture is written into the
 * host's `external_frame_desc`, which the library reads at every call and never keeps.
 *
 * `picture_substituted` is 1 after a delivery whose picture is not the decoded frame: black (the frame
 * cannot be decoded from where the stream starts, or its picture could not be decoded or copied) or a
 * repeat of the picture before. `current_frame` is the frame delivered last; it is -1 before the first seek
 * and after a failed one, whose position is not known.
 */

/**
 * Delivers the frame after the current one.
 *
 * @return 0 delivered; 2 past the last frame (nothing changes); 1 failure, reported (also before any seek:
 *         "No seek has been performed yet"); for a file opened with `open_ended`, 0xFFFFFFFF without a
 *         message once its data has ended. After a failure the next call positions afresh.
 */
TROVIX_API uint32_t mpegInGetNextFrame(mpegInInfo* info);

/**
 * Positions on a frame and delivers it.
 *
 * @param frame 0 to `frame_count` - 1; only 0 for a file opened with `open_ended`.
 * @return 0 delivered; 2 for a frame out of range, reported; 1 failure, reported, after which there is no
 *         current frame. Scan mode answers "Unable to find frame %d, must use index mode" for a frame that it
 *         cannot find by the pictures' time stamps. 1 also for a null instance, without a message, and for a
 *         seek started while another runs on the instance ("Re-entrancy is not supported").
 */
TROVIX_API uint32_t mpegInSeekFrame(mpegInInfo* info, uint32_t frame);

/**
 * Positions on the frame shown at a time and delivers it: the frame (time - `video_start_time`) /
 * frame duration, rounded to the nearest.
 *
 * @param time In 27 MHz ticks, from `video_start_time` to `video_end_time` plus one frame duration.
 * @return As mpegInSeekFrame; 2 for a time out of range.
 */
TROVIX_API uint32_t mpegInSeekVideoTime(mpegInInfo* info, int64_t time);

/**
 * SR mode (`use_all_frames`): hands out the next coded picture in decode order, without decoding it. The
 * first call on an instance that has delivered no frame starts at the first picture of the video; after a
 * delivered frame the pictures follow on from that frame's picture. Joined, the coded pictures are a stream
 * that a decoder reads as the video.
 *
 * @return 0 with `coded_frame` and `coded_frame_size` set (the bytes stay valid until the group that holds
 *         them is read again: at most until the next call), with `picture_type`, `temporal_reference`,
 *         `picture_structure`, `top_field_first`, `repeat_first_field` and `progressive_frame` of the
 *         picture, and `current_frame` -1 (the next frame call must seek); 2 after the last picture ("End of
 *         stream" is reported too); 1 failure, reported ("No raw frame available"), also for an instance not
 *         in SR mode.
 */
TROVIX_API uint32_t mpegInGetNextCodedFrame(mpegInInfo* info);

/*
 * Audio samples. Samples are counted in sample frames (one sample of every channel), from 0 at the first
 * sample of the audio; one takes `bytes_per_sample_frame` bytes of interleaved PCM in WAVE channel order,
 * `bits_per_sample` bits a sample (16-bit little-endian unless the output settings say otherwise). The
 * destination is the host's and must hold `count` x `bytes_per_sample_frame` bytes; the library keeps no
 * pointer to it. Each function answers the samples written, or -1 after telling the failure through the
 * error callback: no audio ("No audio available"), a sleeping instance ("Sleep mode is active"), a sample at
 * or beyond `total_samples`, or a stream that cannot be read further. A request that reaches past
 * `total_samples` is shortened to the samples that remain; one that crosses the end of the coded data is
 * completed with silence. After each, `current_sample` is the next sample, `bytes_returned` the bytes
 * written and `first_sample_pts` the 27 MHz time of the first of them (-1 when unknown).
 */

/** The next `count` samples; 0 for a count below 1 (the destination may then be null). */
TROVIX_API int32_t mpegInGetNextSample(mpegInInfo* info, uint8_t* destination, int32_t count);
/**
 * Positions the audio on `sample` and delivers `count` samples from there, which equal what reading in order
 * gives there. With a null destination or a count of 0 it only positions, and answers 0. A file opened with
 * `open_ended` accepts sample 0 only.
 */
TROVIX_API int32_t mpegInSeekSample64(mpegInInfo* info, uint8_t* destination, int64_t sample, int32_t count);
/** mpegInSeekSample64 for the first 2^32 samples. */
TROVIX_API int32_t mpegInSeekSample(mpegInInfo* info, uint8_t* destination, uint32_t sample, int32_t count);

/*
 * Index files. After an open in index mode (`scan_mode` 0) the two indexes can be saved beside the media
 * file: the video index (".vdx", header "VINF", 32 bytes a picture) and the audio index (".adx", header
 * "AINF", 20 bytes an audio frame). A later open from them reads no more of the media file than its first
 * headers.
 */

/**
 * Saves the indexes of the open file. Each file is written under a temporary name beside `*_index` and takes
 * its name only when it is complete, so that a failed or stopped save (the status callback's abort flag)
 * leaves no file, or the earlier file of that name, behind.
 *
 * @param audio_index, video_index 8-bit names; either may be null or empty for an index that is not saved.
 * @return 0; 1 when the file was not opened in index mode ("No indexes are present"), in sleep mode, with
 *         neither name, or when a file cannot be written.
 */
TROVIX_API int32_t mpegInSaveIdx(mpegInInfo* info, const char* audio_index, const char* video_index);
/** mpegInSaveIdx with UTF-16 names. */
TROVIX_API int32_t mpegInSaveIdxW(mpegInInfo* info, const trovix_char16* audio_index,
                                  const trovix_char16* video_index);

/**
 * Opens `info->file_name` (or `file_name_w`) with the indexes of the two files instead of scanning it. The
 * headers choose the streams: a stream of the file that a header names, whatever the selections say; a
 * stream without its index file is left out. Index files that name no stream of the file, or whose records
 * cannot belong to it, are refused. With neither name the ordinary `mpegInOpenMPEG` runs.
 *
 * @param into_memory 1 reads the records once and closes the files; 0 keeps the files open and reads each
 *                    record when it is needed (they are closed by sleep and close, and reopened by wake).
 * @return 0, or 1 with the file closed.
 */
TROVIX_API int32_t mpegInOpenMPEGIdx(mpegInInfo* info, const char* audio_index, const char* video_index,
                                     uint32_t into_memory);
/** mpegInOpenMPEGIdx with UTF-16 names. */
TROVIX_API int32_t mpegInOpenMPEGIdxW(mpegInInfo* info, const trovix_char16* audio_index,
                                      const trovix_char16* video_index, uint32_t into_memory);

/*
 * A transport stream that is still being written, read while it grows. Its recorder writes the two indexes
 * as it goes, in the formats of the index files: either into index files, which are read again as they grow
 * (mpegInOpenTSFile), or into two index streams of the host's, through which it pushes the same headers and
 * records and then calls the stream's auxinfo with one of the codes below (mpegInOpenTSStream). The open only
 * prepares the instance; mpegInInitTS is called until it answers 0, and then the TS forms of the frame,
 * sample and seek functions read further index entries when a position passes three quarters of what is
 * known. The host must not call them while a producer notifies.
 */
enum mpegin_index_stream_code {
    MPEGIN_INDEX_VIDEO_HEADER = 0xF0100,  /**< The 254-byte video header is waiting. */
    MPEGIN_INDEX_VIDEO_RECORDS = 0xF0200, /**< 32-byte video records are waiting. */
    MPEGIN_INDEX_AUDIO_HEADER = 0xF0400,  /**< The 208-byte audio header is waiting. */
    MPEGIN_INDEX_AUDIO_RECORDS = 0xF0800  /**< 20-byte audio records are waiting. */
};

/** What mpegInInitTS answers besides 0 and 1. */
enum mpegin_init_ts_result {
    MPEGIN_TS_VIDEO_NOT_READY =
        11, /**< The video index has no header yet, or less than a second of pictures. */
    MPEGIN_TS_AUDIO_NOT_READY = 12,
    MPEGIN_TS_NO_CONTAINER = 13 /**< The media file cannot be opened (yet). */
};

/**
 * Prepares reading `info->file_name` (or `file_name_w`) with growing index files; a stream without its name
 * is not read. `into_memory` 1 copies the records into memory as they are read.
 */
TROVIX_API int32_t mpegInOpenTSFile(mpegInInfo* info, const char* audio_index, const char* video_index,
                                    uint32_t into_memory);
TROVIX_API int32_t mpegInOpenTSFileW(mpegInInfo* info, const trovix_char16* audio_index,
                                     const trovix_char16* video_index, uint32_t into_memory);
/**
 * Prepares reading with index streams: each given stream's `request` must answer a pointer once that many
 * bytes are waiting, and its `copy` must move them out. The instance takes the streams' `user` word and
 * `auxinfo` slot until it is closed, and gives them back then.
 */
TROVIX_API int32_t mpegInOpenTSStream(mpegInInfo* info, bufstream* audio_index, bufstream* video_index);
/** Advances the set-up as far as the indexes allow: 0 ready, 1 failure, or an mpegin_init_ts_result. */
TROVIX_API int32_t mpegInInitTS(mpegInInfo* info);
/** mpegInGetNextFrame; 1 before mpegInInitTS has answered 0 for the video. */
TROVIX_API uint32_t mpegInGetNextFrameTS(mpegInInfo* info);
/** mpegInGetNextSample with the count returned through `returned`; 2 when every known sample has been read.
 */
TROVIX_API int32_t mpegInGetNextSampleTS(mpegInInfo* info, uint8_t* destination, uint32_t count,
                                         uint32_t* returned);
/** mpegInSeekFrame; the frame 0xFFFFFFFF only reads further index entries. */
TROVIX_API int32_t mpegInSeekFrameTS(mpegInInfo* info, uint32_t frame);
/** mpegInSeekSample64; the sample -1 only reads further index entries; 2 for a sample beyond those known. */
TROVIX_API int32_t mpegInSeekSample64TS(mpegInInfo* info, uint8_t* destination, int64_t sample,
                                        uint32_t count, uint32_t* returned);
TROVIX_API int32_t mpegInSeekSampleTS(mpegInInfo* info, uint8_t* destination, uint32_t sample, uint32_t count,
                                      uint32_t* returned);

/** What mpegInGetVideoIdxEntry answers for a sample of an MP4/MOV file. */
typedef struct mpegInVideoIdxEntry {
    uint32_t flags; /**< MPEGIN_IDX_ENTRY_SAMPLE, with MPEGIN_IDX_ENTRY_KEY for a key frame. */
    uint8_t reserved[12];
    uint64_t target_time; /**< The demuxer's time of the sample, in 27 MHz ticks. */
    uint64_t reserved2;
} mpegInVideoIdxEntry;
TROVIX_ASSERT_SIZE(mpegInVideoIdxEntry, 32);

#define MPEGIN_IDX_ENTRY_SAMPLE UINT32_C(0x90000000)
#define MPEGIN_IDX_ENTRY_KEY UINT32_C(0x2)

/** Describes picture `frame` of an MP4/MOV file, as the MP4 demuxer knows it. */
TROVIX_API int32_t mpegInGetVideoIdxEntry(mpegInInfo* info, int32_t frame, mpegInVideoIdxEntry* entry);

/* Kept for hosts that link them; they do nothing and give a fixed answer. */
TROVIX_API int32_t mpegInOpenExisting(mpegInInfo* info);          /**< 0 */
TROVIX_API int32_t mpegInGetNextFrameExisting(mpegInInfo* info);  /**< 1 */
TROVIX_API int32_t mpegInSeekFrameExisting(mpegInInfo* info);     /**< 1 */
TROVIX_API int32_t mpegInGetNextSampleExisting(mpegInInfo* info); /**< -1 */
TROVIX_API int32_t mpegInSeekSampleExisting(mpegInInfo* info);    /**< -1 */
TROVIX_API void mpegInUpdateFiles(mpegInInfo* info);
TROVIX_API void mpegInCloseExisting(mpegInInfo* info);

#endif
