// H.264 and HEVC streams for the tests of avc_vdec and hevc_vdec, with the time of each coded picture, and
// the modules loaded as the library loads them.
#pragma once

#include <string>
#include <vector>

#include "tests/modules_video/decoder_module.h"

namespace trovix::test {

struct NalCodecCase {
    const char* module;         ///< Its base name.
    const char* create_entry;   ///< createDecoderAVC or createDecoderHEVC.
    const char* version_entry;  ///< The getter of the version query.
    bool hevc;
};

extern const NalCodecCase kAvcModule;
extern const NalCodecCase kHevcModule;

/// One coded picture of a stream, in the order in which they were coded.
struct CodedPacket {
    size_t offset = 0, size = 0;
    int64_t pts = 0;  ///< 90 kHz, from the transport stream that it was taken from.
    bool key = false;
    uint8_t first_slice_type = 0;     ///< The NAL unit type of its first slice.
    uint8_t first_slice_ref_idc = 0;  ///< H.264: the nal_ref_idc of its first slice.
};

/// An Annex B stream, with its coded pictures and what ffmpeg decodes from it in display order.
struct NalStream {
    std::string path;
    Bytes bytes;
    std::vector<CodedPacket> packets;
    uint32_t width = 0, height = 0;
    std::vector<Planes420> reference;

    /// Where the picture of a packet is shown.
    size_t display_index(size_t packet) const;
};

/// `name` is the Annex B fixture; the transport stream beside it is its name with ".ts".
NalStream load_nal_stream(const std::string& name, const std::string& transport, bool hevc);

class NalModule {
public:
    explicit NalModule(const NalCodecCase& codec);
    /// `settings` as createDecoderAVC or createDecoderHEVC take them.
    Decoder create(const void* settings = nullptr) const;
    const LoadedModule& module() const { return module_; }

private:
    LoadedModule module_;
    create_decoder_fn create_ = nullptr;
};

struct FeedSettings {
    size_t first_packet = 0;  ///< Where the decoder is restarted.
    /// 0: each coded picture in one piece; else pieces of random sizes up to 4 KiB.
    uint32_t chunk_seed = 0;
    /// Two coded pictures a chunk, with the time of the first, sent again before every piece as the importer
    /// does before each push of what the decoder left.
    bool paired_chunks = false;
    /// Sent as VIDEO_HINT_PASS_OVER after the restart. The pictures left undecoded are valid and not copied.
    uint32_t pass_over = 0;
};

/// What came out for a coded picture, found by the time that was sent with it.
struct NalPicture {
    OutPicture out;
    std::optional<size_t> packet;
};

/// Restarts the decoder and feeds it the stream from a packet on, sending each packet's time before it, with
/// the decode-only mark on every fourth; ends the input and collects every picture. Checks that a picture
/// comes out at every status query after the end until none is left.
std::vector<NalPicture> feed_stream(const Decoder& decoder, const NalStream& stream,
                                    const FeedSettings& settings);

/// The decode-only mark that `feed_stream` sends with a packet.
bool decode_only_mark(size_t packet);

}  // namespace trovix::test
