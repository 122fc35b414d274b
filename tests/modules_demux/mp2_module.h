// The MPEG demuxer module as the library sees it: loaded from the build's bin folder and driven through the
// entry points of both families.
#pragma once

#include <trovix/module/mp2_demux.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/stream/bufstream_handle.h"
#include "tests/support/media.h"

namespace trovix::test {

/// A field of a packed record, copied: a comparison of gtest would bind a reference to it where it may lie
/// unaligned.
template <class Value>
constexpr Value copy_of(Value value) {
    return value;
}

struct Mp2Module {
    mpeg_dmux_struct importer{};
    mp2_dmux_struct container{};
    api_ext_getter_fn get_api_ext = nullptr;
    /// Those left null.
    std::vector<std::string> missing_entries;

    /// Loaded once; a missing module fails the test that asks.
    static const Mp2Module& get();
};

inline const mpeg_dmux_struct& importer_entries() { return Mp2Module::get().importer; }
inline const mp2_dmux_struct& container_entries() { return Mp2Module::get().container; }

/// A file of any length whose bytes come from a function, read through the importer's host callbacks.
class VirtualFile {
public:
    using Reader = std::function<void(int64_t position, std::span<uint8_t> buffer)>;

    VirtualFile(int64_t length, Reader reader) : length_(length), reader_(std::move(reader)) {}
    /// Of the bytes of a real file.
    explicit VirtualFile(Bytes bytes);

    int64_t length() const { return length_; }
    void set_length(int64_t length) { length_ = length; }
    /// Makes every read fail from now on.
    void fail_reads() { failing_ = true; }
    /// Handles opened so far, and those open now.
    int open_count() const { return open_count_; }
    int open_files() const;

    /// Callbacks of the importer family; the name is not used.
    void use_in(mpeg_demux_settings& settings);
    /// Callbacks of the container family.
    tvx_file_io_t container_io();

private:
    struct OpenFile {
        int64_t position = 0;
        bool open = false;
    };

    int32_t open();
    int64_t seek(int32_t file, int64_t position);
    int32_t read(int32_t file, uint8_t* buffer, uint32_t count);
    void close(int32_t file);

    int64_t length_;
    Reader reader_;
    Bytes bytes_;
    std::vector<OpenFile> files_;
    int open_count_ = 0;
    bool failing_ = false;
};

/// A demuxer instance of the importer family with a file open.
class ImporterDemuxer {
public:
    explicit ImporterDemuxer(const std::string& path, mpeg_demux_settings settings = {});
    ImporterDemuxer(const ImporterDemuxer&) = delete;
    ImporterDemuxer& operator=(const ImporterDemuxer&) = delete;
    ~ImporterDemuxer();

    bool is_open() const { return open_result_ == 0; }
    mpeg_demuxer* get() const { return demuxer_; }
    mpeg_file_info file_info() const;

    struct Entry {
        int32_t program;
        int32_t stream;
        mpeg_stream_info info;
    };
    std::vector<Entry> streams() const;
    /// The PID of the first stream of that kind; fails the test when there is none.
    uint32_t pid_of_kind(mpeg_stream_kind kind, int nth = 0) const;

private:
    mpeg_demuxer* demuxer_ = nullptr;
    int32_t open_result_ = -1;
};

/// The navigation packets that a parser passes on.
struct NavigationLog {
    std::vector<Bytes> pci;
    std::vector<Bytes> dsi;
};

/// A packet whose payload was copied before the next was read.
struct Chunk {
    demux_packet packet;
    Bytes payload;
};

/// One parser of the importer family, reading one stream chunk by chunk.
class ImporterParser {
public:
    ImporterParser(const ImporterDemuxer& demuxer, uint32_t pid, NavigationLog* navigation = nullptr);
    ImporterParser(const ImporterParser&) = delete;
    ImporterParser& operator=(const ImporterParser&) = delete;
    ~ImporterParser();

    uint32_t id() const { return parser_; }
    /// The next chunk, or nothing after a read error. At the end its `end_of_stream` is set.
    std::optional<demux_packet> next();
    sample_timing timing();
    int32_t seek(int64_t position);
    void set_stop_position(int64_t position);
    /// In ticks; negative for none.
    void set_stop_clock(int64_t time);

    /// The chunks from here to the end, with copies of their payloads.
    std::vector<Chunk> read_to_end(size_t most = SIZE_MAX);
    /// Their payloads, one after the other.
    Bytes payload_to_end();

private:
    mpeg_demuxer* demuxer_;
    BufstreamPtr packets_;
    uint32_t parser_ = 0;
};

/// A demuxer instance of the container family with a file open.
class ContainerDemuxer {
public:
    explicit ContainerDemuxer(const std::string& path, mp2_demux_settings settings = {},
                              const mp2_demux_hooks* hooks = nullptr,
                              const callback_record* callbacks = nullptr);
    ContainerDemuxer(const ContainerDemuxer&) = delete;
    ContainerDemuxer& operator=(const ContainerDemuxer&) = delete;
    ~ContainerDemuxer();

    bool is_open() const { return open_result_ == 0; }
    mpeg_demuxer* get() const { return demuxer_; }
    mp2_file_info file_info() const;

    struct Entry {
        int32_t program;
        int32_t stream;
        mp2_stream_format format;
    };
    std::vector<Entry> streams() const;
    /// The first stream of that stream type.
    Entry stream_of_type(uint32_t type) const;

private:
    mpeg_demuxer* demuxer_ = nullptr;
    int32_t open_result_ = -1;
};

/// A copied access unit and what the module said of it.
struct Unit {
    demux_packet packet;
    sample_timing timing;
    Bytes bytes;
};

/// One parser of the container family.
class ContainerParser {
public:
    ContainerParser(const ContainerDemuxer& demuxer, int32_t program, int32_t stream);
    ContainerParser(const ContainerParser&) = delete;
    ContainerParser& operator=(const ContainerParser&) = delete;
    ~ContainerParser();

    uint32_t id() const { return parser_; }
    /// Nothing at the end, or after a failure, which `failed` tells.
    std::optional<Unit> next();
    bool failed() const { return failed_; }
    std::vector<Unit> read_to_end(size_t most = SIZE_MAX);
    /// The module's answer; the request is updated.
    int32_t seek(mp2_seek_request& request);
    mp2_seek_request request(int64_t target) const;

private:
    mpeg_demuxer* demuxer_;
    int32_t program_;
    int32_t stream_;
    BufstreamPtr packets_;
    uint32_t parser_ = 0;
    bool failed_ = false;
};

}  // namespace trovix::test
