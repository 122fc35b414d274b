// What the tests of the decoder modules other than mp2v_vdec share: pictures in any FourCC that the modules
// write, ffmpeg's reference pictures in the same layout, and a decoder driven as the library drives one.
#pragma once

#include "tests/modules_video/decoder_module.h"

namespace trovix::test {

/// A picture in one FourCC, rows without padding; planar 4:2:0 keeps its planes one after the other.
struct Picture {
    uint32_t fourcc = FOURCC_I420;
    uint32_t width = 0, height = 0;
    Bytes bytes;

    Picture() = default;
    Picture(uint32_t picture_fourcc, uint32_t picture_width, uint32_t picture_height);
    frame_desc describe();
    /// The first row and its stride, for the whole-frame entries whose planes follow one another.
    int32_t stride() const;
    bool operator==(const Picture&) const = default;
};

/// ffmpeg's pictures of a file in the FourCC (I420, YUY2, UYVY or VUYA), converted as the modules convert,
/// at the given size.
std::vector<Picture> ffmpeg_pictures(const std::string& path, uint32_t fourcc, uint32_t width,
                                     uint32_t height);

/// A module loaded from the build's folder with its bufstream creation entry.
class BufstreamModule {
public:
    BufstreamModule(const std::string& base_name, const char* entry);
    Decoder create() const;
    const LoadedModule& module() const { return module_; }

private:
    LoadedModule module_;
    create_decoder_fn create_ = nullptr;
};

struct StreamDecode {
    uint32_t fourcc = FOURCC_I420;
    uint32_t chunk_seed = 0;  ///< 0: the whole stream at once; else pieces of random sizes up to 4 KiB.
    bool display_order = true;
    /// The bytes of the sequence-level headers to give with VIDEO_PARSE_SEQUENCE before the stream, as the
    /// library primes a decoder.
    Bytes prime;
};

struct DecodedOut {
    uint32_t status = 0;
    video_picture_record record{};
    Picture picture;  ///< Written when the picture is valid.
    bool valid() const { return (status & VIDEO_STATUS_PICTURE_VALID) != 0; }
};

/// Resets the decoder, pushes the stream, ends the input and collects every picture, each copied at the
/// size of the sequence record in force.
std::vector<DecodedOut> decode_all(const Decoder& decoder, const Bytes& stream, const StreamDecode& settings);

/// Offsets of every occurrence of `pattern`.
std::vector<size_t> find_all(const Bytes& stream, const Bytes& pattern);

}  // namespace trovix::test
