// Saving the two indexes to their files, and opening a media file from them.
#pragma once

#include "importer/index_files/index_file_format.h"
#include "instance/context/context.h"

namespace trovix {

// The index slots over the files: one record is read or written in place. Each reports its own failure.
Status read_video_index_entry(mpegInInfo& info, int32_t number, video_index_entry& entry);
Status write_video_index_entry(mpegInInfo& info, int32_t number, const video_index_entry& entry);
Status read_audio_index_entry(mpegInInfo& info, int32_t number, audio_index_entry& entry);
Status write_audio_index_entry(mpegInInfo& info, int32_t number, const audio_index_entry& entry);
/// Puts the four slots above into the function table.
void install_file_index(mpegInInfo& info);

/// The records of the open video index file become the entry count and the frame count.
Status get_video_index_count(mpegInInfo& info);
/// The records of the open audio index file become the entry count; the total of samples follows from it.
Status get_audio_index_count(mpegInInfo& info);
/// The samples that `count` audio frames of the instance's stream hold.
int64_t samples_in_audio_frames(const mpegInInfo& info, uint32_t count);

/// The cadence code that the video header records for the instance's stream.
uint32_t cadence_of(const mpegInInfo& info);
/// Fill the headers from the instance's selected streams.
video_index_header make_video_index_header(mpegInInfo& info);
audio_index_header make_audio_index_header(mpegInInfo& info);

/// Selects the streams that the headers name, and sets them up from their first headers. A header that
/// is not one, or that names no stream of the file, is refused.
Status check_index_headers(mpegInInfo& info, const audio_index_header* audio,
                           const video_index_header* video);

/// Checks the video records, closes their gaps and takes the start and end times from them. The records
/// before `first_unchecked` have been checked and closed up before, so that an index that grows is measured
/// by its new records alone.
Status measure_indexed_video(mpegInInfo& info, uint32_t first_unchecked = 0);
/// Checks that every audio record lies in the file.
Status check_indexed_audio(mpegInInfo& info);
/// Takes the start, end and samples of the audio from its first `count` records, within the file's data.
Status measure_loaded_audio(mpegInInfo& info, uint32_t count);

/// Opens the media file named in the context with the indexes of the two files; an empty name, or a file that
/// holds no header, leaves its stream out. The records are read into memory, or read from the files as they
/// are needed. A failure closes the instance's file again.
Status load_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index, bool into_memory);

}  // namespace trovix
