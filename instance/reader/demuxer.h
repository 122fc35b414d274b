// An open demuxer module as the importer sees it. Each container kind has its implementation.
#pragma once

#include <trovix/module/demuxer.h>
#include <trovix/module/mp4_demux.h>

#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/ticks.h"
#include "platform/io/bytes.h"

namespace trovix {

/// How a demuxer and an index file name a stream.
struct StreamAddress {
    uint32_t program_index = 0;
    uint32_t stream_index = 0;  ///< Within the program; the track's index where there are no programs.
    uint32_t pid = 0;
    uint8_t stream_id = 0;
    uint8_t sub_stream_id = 0;
};

/// The two halves of the navigation pack of a DVD title that was passed last.
struct NavigationPack {
    std::array<uint8_t, 979> pci{};
    std::array<uint8_t, 1017> dsi{};
};

/// One reader's attachment to the demuxer. It stays at its address while the parser exists.
struct ParserLink {
    StreamAddress stream;
    bufstream* info_stream = nullptr;
    uint32_t parser = 0;  ///< 0 none.
    NavigationPack navigation;
    bool field_pairs = false;  ///< MP4: two samples make one frame.
};

/// Bytes for MPEG and MXF, ticks for ASF and AVI/Matroska, a sample number or (`by_time`) ticks for MP4.
struct SeekRequest {
    int64_t position = 0;
    bool by_time = false;
};

/// What the MP4, AVI/Matroska and ASF demuxers say of a seek; delivery starts at the key frame.
struct SeekAnswer {
    int64_t target_time = kNoTime;
    int64_t key_time = kNoTime;
    int32_t target_frame = 0;  ///< These four are MP4's: numbers in display order and in reading order.
    int32_t target_order = 0;
    int32_t key_frame = 0;
    int32_t key_order = 0;
};

/// Destroying it closes the file and lets the module go. Second readers share it with their parent.
class Demuxer {
public:
    virtual ~Demuxer() = default;

    /// The module's own instance.
    virtual void* handle() const = 0;

    /// The new parser's id, 0 for a failure.
    virtual uint32_t new_parser(ParserLink& link) = 0;
    /// Hands the link's info stream to its parser.
    virtual bool add_stream(ParserLink& link) = 0;
    /// Undoes add_stream while the parser lives on; only the MPEG demuxer can.
    virtual bool remove_stream(ParserLink&) { return false; }
    virtual void free_parser(ParserLink& link) = 0;

    virtual demux_seek_result seek(ParserLink& link, const SeekRequest& request, SeekAnswer& answer) = 0;
    virtual void sleep_parser(ParserLink& link) = 0;
    virtual bool wake_parser(ParserLink& link) = 0;

    /// Tells a growing file's length as the host knows it, and answers the length that the demuxer now has.
    virtual std::optional<int64_t> update_file_size(ParserLink&, int64_t length) { return length; }
    /// MP4: has the module fill the record for one sample; nothing when the module cannot.
    virtual std::optional<int32_t> sample_info(ParserLink&, mp4_seek_record&) { return std::nullopt; }
    /// MP4: the time and duration of every shown sample of the link's stream, in order, from the module's
    /// tables and without reading the samples; nothing when the module cannot.
    virtual std::optional<std::vector<mp4_sample_map_entry>> sample_map(ParserLink&) { return std::nullopt; }
    /// The host's handle for the splitter's next reads.
    virtual void set_first_split_read(ParserLink&, void* /*io_handle*/) {}

    /// Held around every call of a reader: a second reader may use the demuxer while its parent's read-ahead
    /// thread does.
    std::recursive_mutex& lock() { return lock_; }

    /// The host that hears what the module tells: that of the reader whose call is under way, else that of
    /// the reader that came last of those still reading; none once they have all gone. A second reader may
    /// outlive the instance that opened the file, so no instance's host is kept beyond its reading.
    const Host* listener();
    /// A reader that holds a parser of the demuxer, until it leaves.
    void join(const Host& reader);
    void leave(const Host& reader);

private:
    friend class DemuxerCall;

    std::recursive_mutex lock_;
    std::vector<const Host*> speakers_;  ///< Of the calls under way, the innermost last.
    std::vector<const Host*> readers_;
};

/// Holds the demuxer's lock for one call of a reader, whose host hears the module meanwhile.
class DemuxerCall {
public:
    DemuxerCall(Demuxer& demuxer, const Host& reader) : demuxer_(demuxer), hold_(demuxer.lock_) {
        demuxer_.speakers_.push_back(&reader);
    }
    ~DemuxerCall() { demuxer_.speakers_.pop_back(); }
    DemuxerCall(const DemuxerCall&) = delete;
    DemuxerCall& operator=(const DemuxerCall&) = delete;

private:
    Demuxer& demuxer_;
    std::lock_guard<std::recursive_mutex> hold_;
};

}  // namespace trovix
