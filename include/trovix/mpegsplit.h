/*
 * The splitter family: split points of an MPEG file that the host cuts itself. It works on an importer
 * instance (see mpegin.h) but never opens a file by name and never decodes: the host sets `split_read`,
 * `split_seek` and `file_length` in the record, and every read goes through them with the host's I/O handle.
 *
 * Times are 27 MHz ticks counted from the start of the stream that is split on: the video, or with the audio
 * argument the audio when the file has one. Unless said otherwise a function answers 0 for success and 1 for
 * a failure, whose text it has handed to the instance's error callback.
 */
#ifndef TROVIX_MPEGSPLIT_H
#define TROVIX_MPEGSPLIT_H

#include <trovix/mpegin.h>

/**
 * Describes the file's streams in the record (as mpegInGetInfo does) and closes it again.
 * @param io_handle The host's handle, handed to `split_read` and `split_seek`.
 */
TROVIX_API int32_t mpegSplitGetInfo(mpegInInfo* info, uint64_t io_handle);

/**
 * Opens the file through the host's callbacks, in scan mode or, when `scan_mode` is 0 or the scan finds too
 * little and `index_mode_policy` allows it, in index mode. Fails when a file is open ("An MPEG file is
 * already open"), without both callbacks ("Invalid seek or read callback") or without a `file_length` above 0
 * ("Invalid file length"). A failed open leaves the instance closed.
 */
TROVIX_API int32_t mpegSplitOpenFile(mpegInInfo* info, uint64_t io_handle);

/**
 * The time of the group of pictures at a byte position: the time of the key picture from which the first
 * picture that starts at or after `byte` is decoded. With `audio` 1 and an audio stream, the time of the
 * first audio frame that starts at or after `byte`.
 */
TROVIX_API int32_t mpegSplitSeekByte(mpegInInfo* info, int64_t byte, uint64_t* time, uint64_t io_handle,
                                     uint32_t audio);

/**
 * The split points of a time: for video the key picture from which the frame shown at `time` is decoded
 * (`start_time`, and in `start_value` the byte position of the packet in which it starts) and that frame
 * (`end_time`, `end_value`); for audio (`audio` not 0 and an audio stream) the frame that holds the sample
 * at `time`, in both pairs. Refused with `no_time_seek` set.
 */
TROVIX_API int32_t mpegSplitSeekTime(mpegInInfo* info, int64_t time, uint64_t* start_time,
                                     uint64_t* start_value, uint64_t* end_time, uint64_t* end_value,
                                     uint64_t io_handle, int32_t audio);

/** Closes the file as mpegInCloseMPEG does. */
TROVIX_API void mpegSplitClose(mpegInInfo* info);

/*
 * A transport stream that is still being written, with the index that its recorder writes (see
 * mpegInOpenTSFile and mpegInOpenTSStream): the open only prepares the instance, mpegSplitInitTS is called
 * until it answers 0, and the two seeks below read further index entries as they go. They answer 2 for a
 * time beyond what is known yet.
 */
TROVIX_API int32_t mpegSplitOpenFileTSFile(mpegInInfo* info, const char* audio_index, const char* video_index,
                                           uint32_t into_memory, uint64_t io_handle);
TROVIX_API int32_t mpegSplitOpenFileTSFileW(mpegInInfo* info, const trovix_char16* audio_index,
                                            const trovix_char16* video_index, uint32_t into_memory,
                                            uint64_t io_handle);
TROVIX_API int32_t mpegSplitOpenFileTSStream(mpegInInfo* info, bufstream* audio_index, bufstream* video_index,
                                             uint64_t io_handle);
/** 0 ready, 1 failure, 11 the video index is not ready yet, 12 the audio index, 13 the file cannot be opened.
 */
TROVIX_API int32_t mpegSplitInitTS(mpegInInfo* info);
TROVIX_API int32_t mpegSplitSeekByteTS(mpegInInfo* info, int64_t byte, uint64_t* time, uint64_t io_handle,
                                       uint32_t audio);
TROVIX_API int32_t mpegSplitSeekTimeTS(mpegInInfo* info, int64_t time, uint64_t* start_time,
                                       uint64_t* start_value, uint64_t* end_time, uint64_t* end_value,
                                       uint64_t io_handle, int32_t audio);

/* Kept for hosts that link them; they do nothing and give a fixed answer. */
TROVIX_API int32_t mpegSplit(mpegInInfo* info);           /**< 0 */
TROVIX_API int32_t mpegSplitOpenStream(mpegInInfo* info); /**< 1 */
TROVIX_API int32_t mpegSplitSeekFrame(mpegInInfo* info);  /**< 1 */
TROVIX_API int32_t mpegSplitSeekSample(mpegInInfo* info); /**< 1 */

#endif
