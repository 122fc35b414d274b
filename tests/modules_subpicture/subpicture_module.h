// The subpicture and subtitle decoder modules as the library uses them: loaded from build/bin and driven
// through their entry points.
#pragma once

#include <trovix/module/subpicture_decoder.h>
#include <trovix/stream_types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {

/// dlopen of a module in the folder where the build puts the library and its modules.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& base_name);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    /// Null when the module does not export it.
    void* entry(const char* name) const;

private:
    void* handle_;
};

/// A bitmap as it was handed out, copied.
struct ShownRect {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    Bytes pixels;
    std::vector<subpicture_colour> colours;
};

/// What SUBPICTURE_GET_SHOWN handed out, copied.
struct ShownRecord {
    uint32_t flags = 0;
    int64_t start_time = -1, end_time = -1;
    std::vector<ShownRect> rects;
    std::optional<std::string> text;

    bool shown() const { return (flags & SUBPICTURE_SHOWN) != 0; }
};

/// One unit, or one sample of a container, with its times.
struct Unit {
    Bytes bytes;
    int64_t time = -1;
    int64_t end = -1;  ///< As the container says; -1 for none.
};

/// Owns a decoder bufstream and speaks to it in the contract's terms.
class SubpictureDecoder {
public:
    explicit SubpictureDecoder(bufstream* stream);
    SubpictureDecoder(SubpictureDecoder&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    SubpictureDecoder& operator=(SubpictureDecoder&&) = delete;
    ~SubpictureDecoder();

    uint32_t command(uint32_t code, void* data = nullptr, uint32_t size = 0, uint32_t value = 0) const {
        return stream_->auxinfo(stream_, value, code, data, size);
    }
    uint32_t copy(const uint8_t* bytes, size_t count) const {
        return stream_->copy(stream_, const_cast<uint8_t*>(bytes), static_cast<uint32_t>(count));
    }
    uint32_t status() const { return command(DECODER_STATUS); }

    /// Feeds a unit as the library does: its time, then its bytes in pieces of at most `piece` bytes until
    /// the status tells that it is whole. Answers the last status, or 0 when the bytes ran out first.
    uint32_t feed(const Unit& unit, size_t piece = SIZE_MAX) const;
    int64_t reach() const;
    void set_palette(const subpicture_palette& palette) const;
    /// SUBPICTURE_SET_RENDER_TIME; answers what the decoder wrote back.
    int64_t set_render_time(int64_t time) const;
    ShownRecord shown() const;
    /// What is shown at a time.
    ShownRecord shown_at(int64_t time) const {
        set_render_time(time);
        return shown();
    }
    uint32_t render(const frame_desc& picture) const;

private:
    bufstream* stream_;
};

/// qv_subpic_sdec.
class SubpicModule {
public:
    SubpicModule();
    SubpictureDecoder open(uintptr_t option = 0) const;

private:
    LoadedModule module_;
    open_subpic_stream_fn open_ = nullptr;
};

/// qv_subtitle_sdec.
class SubtitleModule {
public:
    SubtitleModule();
    /// Null when the module refuses the format.
    bufstream* try_open(const stream_format& format) const;
    SubpictureDecoder open(const stream_format& format) const;
    const LoadedModule& module() const { return module_; }

private:
    LoadedModule module_;
    open_subtitle_stream_fn open_ = nullptr;
};

/// The format record that the container family hands subtitle_sdec.
struct StreamFormat {
    stream_format format{};
    subtitle_details details{};
    Bytes extra_data;

    StreamFormat(uint32_t stream_type, Bytes extra = {});
    StreamFormat(const StreamFormat&) = delete;
    const stream_format& get();
};

}  // namespace trovix::test
