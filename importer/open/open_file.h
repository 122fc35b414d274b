// Opening and closing the media file of an importer instance, below the exported functions.
#pragma once

#include "instance/context/context.h"

namespace trovix {

/// How long a file name may be, in its own characters.
constexpr size_t kLongestFileName = 32'767;

// The open

/// Chooses the container, has its opener fill the stream tables and gives each chosen stream its reader.
Status open_container(mpegInInfo& info);

/// The open core: the container, then the video and audio, in scan mode or in index mode as the file needs
/// and the host allows, then the decoders. A failure leaves what was opened for close_mpeg_file.
Status open_mpeg_file(mpegInInfo& info, OpenMode mode, void* io_handle = nullptr);

/// Takes the host's settings for an open and clears what an earlier open found.
Status check_open_options(mpegInInfo& info, OpenMode mode, void* io_handle);

/// Puts the instance into the state from which an open starts; nothing may be open.
void reset_index_accessors(mpegInInfo& info);

/// Takes the length that a host which reads the file itself has stated.
void reset_user_io_size(mpegInInfo& info);

/// The name of a host-owned record: `file_name`, else `file_name_w`. Reports an empty or too long one.
std::optional<Path> check_filename(const mpegInInfo& info, const Host& reporter);

/// Makes the video decoder for a video whose frames have been found.
void start_video_decoder(mpegInInfo& info);

/// The probe's video: its first headers, without frames.
/// kFailed when the video cannot be set up (it is then marked absent) or has no sequence header.
Status probe_video(mpegInInfo& info);

// Opening the same file again

/// Whether the file at the context's name is the one that the last open found, with the same settings.
bool can_reopen_unchanged_file(const mpegInInfo& info);
/// Opens the container again and keeps what the last open found instead of scanning.
Status reopen_unchanged_file(mpegInInfo& info);
/// Remembers the file and the settings after a successful open.
void remember_opened_file(mpegInInfo& info);

// The end

/// Releases the decoders, buffers, readers and the demuxer. Nothing happens unless a file is open.
void close_mpeg_file(mpegInInfo& info);
/// Ends the external-frame source or lets the demuxer and its module go, and clears `file_open`.
void release_demuxer(mpegInInfo& info);

/// Closes the files of an open instance, keeping its position; wake_files opens them again.
void sleep_files(mpegInInfo& info);
Status wake_files(mpegInInfo& info);

// What the streams keep between opens

/// A new video state for the open, in place of an earlier one. False, with a message, without memory.
bool make_video_state(mpegInInfo& info);
bool make_subpicture_state(mpegInInfo& info);
bool make_audio_state(mpegInInfo& info);
/// Frees the states of the streams; the file must be closed. What they found about the file is kept for a
/// fast re-open, unless `forget_facts`.
void drop_stream_states(mpegInContext& context, bool forget_facts = true);
/// A video state for a fast re-open, with what the last open found about the video.
bool restore_video_state(mpegInInfo& info);

// The audio steps of the open

/// Finds the selected audio stream's format and samples; false when the host has aborted the open.
bool find_audio_for_open(mpegInInfo& info);
/// Makes the audio decoder, once the video decoder is there.
void finish_audio_open(mpegInInfo& info);
/// The probe's audio: its first header.
/// kFailed when the audio cannot be set up from its first header; it is then marked absent.
Status probe_audio(mpegInInfo& info);
/// Pass-through hands out coded frames, which uncompressed audio, A-law, mu-law, the ADPCMs and WMA do not
/// have: true, with the reason told and the audio type cleared, when such audio is to be passed through.
bool refuse_unframed_pass_through(mpegInInfo& info);
/// The audio half of reopen_unchanged_file.
Status reopen_audio(mpegInInfo& info);
void close_audio_readers(mpegInInfo& info);

// Index files beside the media file

/// Opens the media file from its two index files; a name is empty for an index that is not there.
Status open_with_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index);
Status save_index_files(mpegInInfo& info, const Path& video_index, const Path& audio_index);
/// Opens the index files again that sleep_files closed.
Status reopen_index_files(mpegInInfo& info);

}  // namespace trovix
