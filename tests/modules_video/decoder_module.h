// A video decoder module as the library uses it: loaded from build/bin, driven through its entry points.
#pragma once

#include <trovix/module/video_decoder.h>

#include <memory>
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

/// Owns a decoder bufstream and speaks to it in the contract's terms.
class Decoder {
public:
    explicit Decoder(bufstream* stream) : stream_(stream) {}
    Decoder(Decoder&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    Decoder& operator=(Decoder&&) = delete;
    ~Decoder();

    bufstream* get() const { return stream_; }
    uint32_t command(uint32_t code, uint32_t value = 0, void* data = nullptr, uint32_t size = 0) const {
        return stream_->auxinfo(stream_, value, code, data, size);
    }
    uint32_t copy(const uint8_t* bytes, size_t count) const {
        return stream_->copy(stream_, const_cast<uint8_t*>(bytes), static_cast<uint32_t>(count));
    }
    uint32_t end_input() const { return stream_->copy(stream_, nullptr, 0); }
    uint32_t status() const { return command(VIDEO_STATUS); }

    /// A record that the decoder hands out, or none.
    template <class Record>
    std::optional<Record> record(uint32_t code) const {
        const void* pointer = nullptr;
        if (command(code, 0, &pointer, sizeof pointer) != 0 || !pointer) return std::nullopt;
        return *static_cast<const Record*>(pointer);
    }
    /// The sequence-level headers at the start of a stream, as the library primes a decoder with them.
    bool prime(const Bytes& stream) const;

private:
    bufstream* stream_;
};

/// qv_mp2v_vdec.
class MpegVideoModule {
public:
    MpegVideoModule();
    Decoder create() const;
    const LoadedModule& module() const { return module_; }

private:
    LoadedModule module_;
    create_decoder_fn create_ = nullptr;
};

/// A planar 4:2:0 picture, rows without padding: Y, U, V.
struct Planes420 {
    uint32_t width = 0, height = 0;
    Bytes bytes;

    void allocate(uint32_t picture_width, uint32_t picture_height);
    frame_desc describe(uint32_t fourcc = FOURCC_I420);
    bool operator==(const Planes420&) const = default;
};

/// One picture as it came out.
struct OutPicture {
    uint32_t status = 0;
    video_picture_record record{};
    decoder_time time{};
    std::optional<video_gop_record> gop;
    std::optional<video_sequence_record> sequence;
    Planes420 picture;  ///< Copied with VIDEO_COPY_PICTURE when the picture is valid.
    bool copied = false;
    bool written = false;

    bool valid() const { return (status & VIDEO_STATUS_PICTURE_VALID) != 0; }
};

struct DecodeSettings {
    bool display_order = true;
    uint32_t chunk_seed = 0;  ///< 0: the whole stream at once; else pieces of random sizes up to 4 KiB.
    bool send_end = true;     ///< Ends the input with a null copy, and drains.
    /// In coded order: give this I420 frame with DECODER_SET_OUTPUT before each push, and check it holds
    /// each valid picture as it comes out.
    bool write_to_output = false;
    /// Sent as VIDEO_HINT_PASS_OVER after the restart. The pictures left undecoded are valid and not copied.
    uint32_t pass_over = 0;
};

/// Restarts the decoder, pushes the stream as the library does and collects every picture.
std::vector<OutPicture> decode_stream(const Decoder& decoder, const Bytes& stream,
                                      const DecodeSettings& settings);

/// What ffmpeg makes of a file, one picture each, in display order.
std::vector<Planes420> reference_pictures(const std::string& path, uint32_t width, uint32_t height);

/// The offsets of the start codes 00 00 01 `code` in a stream.
std::vector<size_t> start_codes(const Bytes& stream, uint8_t code);

/// The display index of each picture of a stream given in coded order: GOP by GOP, by temporal reference.
std::vector<size_t> display_indexes(const std::vector<OutPicture>& coded, size_t first_index = 0);

}  // namespace trovix::test
