// The private side of an importer instance.
#pragma once

#include <trovix/importer_info.h>

#include <list>

#include "components/importer_modules.h"
#include "instance/context/function_table.h"
#include "instance/context/stream_tables.h"
#include "instance/index/growing_index.h"
#include "instance/index/index_store.h"
#include "instance/reader/stream_reader.h"
#include "platform/host/host.h"
#include "platform/io/byte_source.h"
#include "platform/os/os.h"

namespace trovix {

// Declared by the layers that own them. Each is made anew for every open.
struct VideoState;
struct AudioState;
struct SubpictureState;
struct DvdTitle;
/// What the streams' states found out about the file, kept from a close for a fast re-open.
struct KeptStreamFacts;

struct container_kind_flags {
    bool is_kvb = false;
    bool is_vob = false;
    bool is_mxf = false;
    bool is_mp4 = false;
    bool is_dmf = false;  ///< AVI or Matroska.
    bool is_asf = false;
    bool is_ifo = false;
    bool is_vro = false;

    /// The demuxer delivers whole samples and is positioned by sample or time, not by byte.
    bool seeks_by_sample() const { return is_mp4 || is_dmf || is_asf; }
};

enum class OpenMode { named_file, splitter_callbacks };

/// How the file was opened.
struct OpenOptions {
    OpenMode mode = OpenMode::named_file;
    void* io_handle = nullptr;  ///< The splitter's.
    bool probe = false;         ///< Only the stream description is wanted.
    bool index_mode = false;
    bool sr_mode = false;
    bool derived_reader = false;    ///< Opened over another instance; it has no read-ahead thread.
    bool mpeg2_no_reorder = false;  ///< Pictures go into the host's frame, in the decoder's display order.
    bool user_io_sized = false;     ///< The host reads the file itself and has stated its frames and length.
    bool decode_audio = false;
    int32_t scan_step_bytes = 0;

    /// A splitter instance positions without decoding.
    bool splitter_instance() const { return mode == OpenMode::splitter_callbacks; }
};

/// What the container's opener found.
struct SourceFile {
    container_kind_flags kind;
    int64_t file_data_length = 0;
    int64_t first_data_byte = 0;  ///< The range that the scans search.
    int64_t last_data_byte = 0;
    double duration = 0;      ///< MP4: seconds.
    uint32_t edit_units = 0;  ///< MXF: the length of the file.
    bool frame_count_known = false;
    uint32_t coded_frame_bytes = 0;  ///< MXF with edit units of one size.
    bool is_hdmv = false;
    bool is_matroska = false;
    bool is_raw_dv = false;  ///< An elementary stream of DV frames.
    bool has_audio = false;
    bool has_timestamps = false;       ///< The MPEG demuxer found PTS in the multiplex.
    int64_t external_frame_count = 0;  ///< What the host's external-frame source said.
    StreamTables streams;
};

/// What an open of a named file leaves for the next open of the same file: when none of it has changed, the
/// counts and times found before are kept and nothing is scanned again.
struct ReopenRecord {
    FileStatus file;
    int32_t video_stream = 0;
    int32_t audio_stream = 0;
    uint32_t reopen_tag = 0;
    int32_t subpic_stream = 0;
    uint32_t demux_setting_a = 0;
    int32_t demux_setting_b = 0;
    // The open options that choose how pictures are decoded and delivered: a change opens the file afresh,
    // where they are checked and taken.
    uint32_t use_external_frame = 0;
    uint32_t use_all_frames = 0;

    bool operator==(const ReopenRecord&) const = default;
};

/// An audio selection that the container open moved from `audio_stream` to another kind.
struct MovedSelection {
    StreamKind kind;
    int32_t value;
};

struct Readers {
    stream_reader video;
    stream_reader audio;
    stream_reader subpicture;
    std::list<stream_reader> tracks;  ///< One for each further track of the selected PCM entry.
};

}  // namespace trovix

struct mpegInContext {
    trovix::Host host;
    bool in_create_block = false;  ///< Lies in the block of `mpegInCreate`, after the record.
    bool caller_owned = false;     ///< The host brought the block: it is never released here.
    trovix::MpegInComponentTable components;
    trovix::Path file_name;  ///< Of the last open; empty after a failed one.
    std::optional<trovix::ReopenRecord> reopen;
    std::optional<trovix::MovedSelection> moved_audio_selection;
    uint32_t abort_flag = 0;
    bool sleep_mode = false;
    bool busy = false;  ///< A seek, sleep or wake is running.

    trovix::OpenOptions options;
    trovix::SourceFile source;
    std::shared_ptr<trovix::Demuxer> demuxer;
    trovix::Readers readers;
    trovix::stream_function_table functions;
    trovix::VideoIndexStore video_index;
    trovix::AudioIndexStore audio_index;
    trovix::GrowingIndex growing;

    trovix::VideoState* video = nullptr;
    trovix::KeptStreamFacts* kept_facts = nullptr;
    trovix::AudioState* audio = nullptr;
    trovix::SubpictureState* subpicture = nullptr;
    trovix::DvdTitle* dvd = nullptr;
};

namespace trovix {

inline const Host& host_of(const mpegInInfo& info) { return info.context->host; }

/// The file is multiplexed: its pictures and frames are found by packet and may carry time stamps.
inline bool has_packets(const mpegInInfo& info) { return info.stream_kind != MPEGIN_KIND_ELEMENTARY; }

/// Sets `total_samples` and its 32-bit form.
void set_total_samples(mpegInInfo& info, int64_t total);

/// The file system, the host's I/O callbacks or the splitter's, as the open asks.
FileAccess file_access_of(const mpegInInfo& info);

/// Hands a text to the status callback; false when the host wants the running scan stopped.
bool report_status(mpegInInfo& info, const MessageText& text);

/// Reports a scan's progress whenever its percentage changes.
class ScanProgress {
public:
    /// Both formats take the count, then the percentage. `total` is what `done` runs up to.
    ScanProgress(mpegInInfo& info, int64_t total, const char* print_format,
                 const char* status_format = nullptr)
        : info_(info), total_(total), print_format_(print_format), status_format_(status_format) {}
    /// False when the host wants the scan stopped.
    bool update(int64_t done, uint32_t count);

private:
    mpegInInfo& info_;
    int64_t total_;
    const char* print_format_;
    const char* status_format_;
    int percent_ = 0;
};

/// The frame of an exported function: `failure` for a null or unprepared instance and for an exception.
template <class Body>
int32_t with_instance(mpegInInfo* info, int32_t failure, Body&& body) {
    if (!info || !info->context) return failure;
    return without_exceptions<int32_t>(failure, [&] { return body(*info); });
}

/// Holds the busy flag for the length of a call.
class BusyScope {
public:
    explicit BusyScope(mpegInContext& context) : context_(context) { context.busy = true; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope() { context_.busy = false; }

private:
    mpegInContext& context_;
};

/// The lookup that the AVI/Matroska demuxer gets, with the instance as its handle.
trovix_function mpegin_find_callback_by_name(void* handle, const char* name);

}  // namespace trovix
