// A libavformat context that can reach nothing but the one file it was given.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <vector>

#include "modules/demux_core/track.h"
#include "platform/io/byte_source.h"
#include "platform/io/bytes.h"

namespace trovix::demux {

/// Everything that is needed to open a file once more.
struct FileOrigin {
    FileAccess access;
    Path name;
    FileFormat format = FileFormat::mp4;
    bool apply_edit_lists = true;
};

class FormatContext {
public:
    /// Null when the file is not of that format. `source` must outlive the context.
    static std::unique_ptr<FormatContext> open(ByteSource& source, const FileOrigin& origin);
    FormatContext(const FormatContext&) = delete;
    FormatContext& operator=(const FormatContext&) = delete;
    ~FormatContext();

    AVFormatContext* get() const { return context_; }
    std::span<AVStream*> streams() const { return {context_->streams, context_->nb_streams}; }

    /// The next packet that is whole and not empty; false at the end of what can be read.
    bool read(AVPacket& packet);
    /// The source has failed, which is not the same as a damaged or short file.
    bool source_failed() const { return source_failed_; }

    /// From now on the samples that the index lists for `stream` come with their times but without their
    /// bytes, except for the one at `first_position`, which was read. Only for a format whose samples lie in
    /// the file as they are.
    void leave_indexed_samples_unread(AVStream& stream, int64_t first_position);

private:
    explicit FormatContext(ByteSource& source) : source_(source) {}
    bool open_input(const FileOrigin& origin);
    int read_bytes(std::span<uint8_t> buffer);
    int64_t seek(int64_t offset, int whence);

    ByteSource& source_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool source_failed_ = false;
    std::vector<int64_t> unread_positions_;  ///< Sorted.
    AVIOContext* io_ = nullptr;
    AVFormatContext* context_ = nullptr;
};

inline ByteSpan payload_of(const AVPacket& packet) { return {packet.data, static_cast<size_t>(packet.size)}; }

/// The time stamp by which the backend finds a packet again.
inline int64_t stamp_of(const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace trovix::demux
