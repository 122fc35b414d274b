// The streams of the open file, in one table per kind, as the container openers found them.
#pragma once

#include <trovix/importer_info.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "instance/reader/demuxer.h"
#include "platform/host/host_memory.h"

namespace trovix {

enum class StreamKind { video, mpeg_audio, lpcm, ac3, pcm, amr, wma, dts, sdds, subpicture };
constexpr size_t kStreamKinds = 10;

/// The kinds that can be the instance's audio, in the order in which their selections count.
constexpr StreamKind kAudioKinds[] = {StreamKind::mpeg_audio, StreamKind::lpcm, StreamKind::ac3,
                                      StreamKind::pcm,        StreamKind::amr,  StreamKind::wma,
                                      StreamKind::dts};

/// The index table of an MXF track (SMPTE 377M). Its memory is the demuxer's.
struct MxfIndexTable {
    uint32_t entry_count = 0;
    uint32_t entry_size = 0;  ///< The "index type"; only 11 is understood.
    const uint8_t* entries = nullptr;
};

/// A mono AES3 track that is read beside an entry's own as one more of its channels.
struct FurtherTrack {
    StreamAddress address;
    MxfIndexTable index;
};

struct stream_table_entry {
    uint32_t entry_tag = 1;
    StreamAddress address;
    uint32_t stream_type = STREAM_UNKNOWN;
    uint32_t audio_type = AUDIO_NONE;  ///< PCM table only.

    // What a container other than MPEG states; 0 when it doesn't.
    double duration = 0;        ///< Seconds.
    int64_t sample_count = 0;   ///< The container's samples: frames, or packets of audio.
    int64_t total_samples = 0;  ///< MXF audio: the length in audio samples.
    int64_t origin = 0;         ///< MXF: the frames or samples in front of the first one presented.
    video_details video{};
    uint32_t display_width = 0;
    uint32_t display_height = 0;
    audio_details audio{};
    std::shared_ptr<const HostBuffer> config;  ///< The decoder's configuration, or null.
    MxfIndexTable index;
    std::vector<FurtherTrack> further_tracks;
    bool field_pairs = false;  ///< MXF JPEG 2000: a frame is two codestreams, one per field.

    ByteSpan config_bytes() const { return config ? ByteSpan(config->span()) : ByteSpan(); }
};

using StreamTables = std::array<std::vector<stream_table_entry>, kStreamKinds>;

/// Appends a stream to its table, counts and lists it in the record, and marks video, audio or subpictures as
/// present. `id_number` is its bit in the kind's id mask, the entry's own number by default. Null when the
/// table is full: the stream is skipped.
stream_table_entry* add_stream_entry(mpegInInfo& info, StreamKind kind, const stream_table_entry& entry,
                                     std::optional<uint32_t> id_number = {});
void clear_stream_tables(mpegInInfo& info);

/// The table of a stream that a demuxer module delivers as whole samples, and its audio type for the PCM
/// table.
struct TablePlace {
    StreamKind table;
    uint32_t audio_type = AUDIO_NONE;
};
/// The audio that the MP4 and AVI/Matroska demuxers deliver and the importer reads; none for other types.
std::optional<TablePlace> sample_audio_place(uint32_t stream_type);

/// Tells the host of a video or audio stream of a known codec that the importer does not read from this kind
/// of file; the file's other streams are read as usual. Streams of other kinds, and of codecs that the
/// demuxer did not know, pass without a word here.
void warn_unread_stream(const mpegInInfo& info, uint32_t stream_type, uint32_t index);

std::vector<stream_table_entry>& stream_table(const mpegInInfo& info, StreamKind kind);
/// The record's selection for a kind: from 1, 0 for none. Every kind but `sdds` has one.
int32_t& stream_selection(mpegInInfo& info, StreamKind kind);
/// Null when the selection names no stream.
stream_table_entry* selected_entry(mpegInInfo& info, StreamKind kind);
/// The first audio kind that has a selection.
std::optional<StreamKind> selected_audio_kind(mpegInInfo& info);
stream_table_entry* selected_audio_entry(mpegInInfo& info);

}  // namespace trovix
