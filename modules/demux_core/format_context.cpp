/*
 * Lets libavformat read a ByteSource through a custom I/O context. open() builds the object on the
 * heap and hands its address to the callbacks, which keep the read position themselves. After
 * leave_indexed_samples_unread() the demuxer can still step through the packets of indexed
 * samples, but read_bytes() claims their bytes without fetching them, so a scan gets times and
 * sizes without the cost of the data.
 */
#include "modules/demux_core/format_context.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

#include "modules/ffmpeg/backend.h"

namespace trovix::demux {
namespace {

constexpr int kIoBufferBytes = 32 * 1024;

const char* backend_name(FileFormat format) {
    switch (format) {
        case FileFormat::mp4: return "mov";
        case FileFormat::mxf: return "mxf";
        case FileFormat::avi: return "avi";
        case FileFormat::matroska: return "matroska";
        case FileFormat::asf: return "asf";
    }
    return "";
}

// Some formats can refer to further files; this keeps the demuxer from opening them.
int refuse_other_files(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

std::unique_ptr<FormatContext> FormatContext::open(ByteSource& source, const FileOrigin& origin) {
    ffmpeg::silence_backend();
    std::unique_ptr<FormatContext> context(new FormatContext(source));
    return context->open_input(origin) ? std::move(context) : nullptr;
}

FormatContext::~FormatContext() {
    // Closing the input leaves a caller's I/O context alone, so that is freed here. Its buffer is
    // taken from io_ because libavformat may have replaced the one allocated in open_input().
    avformat_close_input(&context_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
}

bool FormatContext::open_input(const FileOrigin& origin) {
    size_ = source_.size();
    const AVInputFormat* format = av_find_input_format(backend_name(origin.format));
    if (size_ <= 0 || !format) return false;

    const auto read = [](void* self, uint8_t* buffer, int count) {
        return static_cast<FormatContext*>(self)->read_bytes({buffer, static_cast<size_t>(count)});
    };
    const auto seek = [](void* self, int64_t offset, int whence) {
        return static_cast<FormatContext*>(self)->seek(offset, whence);
    };
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer) io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, read, nullptr, seek);
    if (!io_) {
        av_free(buffer);
        return false;
    }
    context_ = avformat_alloc_context();
    if (!context_) return false;
    context_->pb = io_;
    context_->io_open = refuse_other_files;
    // MP4 samples are whole frames with exact times; nothing needs to look into them.
    if (origin.format == FileFormat::mp4) context_->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", backend_name(origin.format), 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    if (!origin.apply_edit_lists) av_dict_set(&options, "ignore_editlist", "1", 0);
    // On failure this frees the context and nulls the pointer, which the destructor accepts; io_
    // stays ours either way.
    const int result = avformat_open_input(&context_, "", format, &options);
    av_dict_free(&options);
    return result >= 0;
}

bool FormatContext::read(AVPacket& packet) {
    do {
        av_packet_unref(&packet);
        if (av_read_frame(context_, &packet) < 0) return false;
    } while (packet.size <= 0 || (packet.flags & AV_PKT_FLAG_CORRUPT));
    return true;
}

void FormatContext::leave_indexed_samples_unread(AVStream& stream, int64_t first_position) {
    const int count = avformat_index_get_entries_count(&stream);
    const auto before = std::ssize(unread_positions_);
    unread_positions_.reserve(unread_positions_.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The sample at first_position is left out of the list, so its bytes are really read.
        const int64_t position = avformat_index_get_entry(&stream, i)->pos;
        // An edit list can name the first sample again.
        if (position != first_position) unread_positions_.push_back(position);
    }
    // A stream's samples mostly lie in the file in their order: its positions are then merged with the other
    // streams' as they are.
    const auto added = unread_positions_.begin() + before;
    if (!std::is_sorted(added, unread_positions_.end())) std::sort(added, unread_positions_.end());
    // Both the merge and the binary search in read_bytes() need sorted positions.
    std::inplace_merge(unread_positions_.begin(), added, unread_positions_.end());
    io_->direct = 1;  // Each sample is then asked for by itself.
}

int FormatContext::read_bytes(std::span<uint8_t> buffer) {
    if (position_ >= size_) return AVERROR_EOF;
    int64_t count = std::min(static_cast<int64_t>(buffer.size()), size_ - position_);
    // Only a read that starts exactly at a listed position is skipped: it reports its count and
    // leaves the buffer as it was. With 100 bytes in the file and the position at 90, a 32-byte
    // request counts as 10.
    if (!std::ranges::binary_search(unread_positions_, position_)) count = source_.read_at(position_, buffer);
    // Stays set after later reads succeed, since libavformat may report a failed read as a mere
    // end of file.
    source_failed_ |= count < 0;
    if (count <= 0) return count < 0 ? AVERROR(EIO) : AVERROR_EOF;
    position_ += count;
    return static_cast<int>(count);
}

int64_t FormatContext::seek(int64_t offset, int whence) {
    // A query for the size must not move the position.
    if (whence & AVSEEK_SIZE) return size_;
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET || offset < 0) return AVERROR(EINVAL);
    // A position past the end is accepted; the next read then reports the end of the file.
    return position_ = offset;
}

}  // namespace trovix::demux
