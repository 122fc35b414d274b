/*
 * Loads a decoder module with dlopen, drives its decoder through the bufstream calls and gathers
 * what comes out for the tests to compare. decode_stream restarts the decoder, pushes the stream
 * in pieces and, after each push, lets collect take the waiting pictures with their records and a
 * copy of their pixels. Reference pictures come from ffmpeg in the same unpadded 4:2:0 layout, so
 * two pictures compare byte by byte. A decoder runs code of its module and must be destroyed
 * before the module is unloaded.
 */
#include "tests/modules_video/decoder_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace trovix::test {

LoadedModule::LoadedModule(const std::string& base_name) {
    const std::string path = std::string(TROVIX_BIN_DIR) + "/qv_" + base_name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of modules loaded afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
}

// The handle is never null here: when loading fails the constructor throws, and then no destructor
// runs.
LoadedModule::~LoadedModule() { dlclose(handle_); }

void* LoadedModule::entry(const char* name) const { return dlsym(handle_, name); }

Decoder::~Decoder() {
    // A decoder that was moved from holds null and has nothing to give back.
    if (!stream_) return;
    stream_->release(stream_, 0);
    stream_->destroy(stream_);
}

// The parse command comes before the header bytes and the frame parser is started after them.
// False means that a header is missing, a command failed or not all bytes were taken.
bool Decoder::prime(const Bytes& stream) const {
    // From the sequence header to the first GOP or picture header.
    const auto sequence = start_codes(stream, 0xB3);
    if (sequence.empty()) return false;
    auto end = start_codes(stream, 0xB8);
    // GOP headers are optional in MPEG-2 video; without one the sequence-level headers end at the
    // first picture.
    if (end.empty()) end = start_codes(stream, 0x00);
    if (end.empty()) return false;
    if (command(VIDEO_PARSE_SEQUENCE) != 0) return false;
    const size_t count = end.front() - sequence.front();
    if (copy(stream.data() + sequence.front(), count) != count) return false;
    return command(DECODER_INIT_FRAME_PARSER) == 0;
}

MpegVideoModule::MpegVideoModule() : module_("mp2v_vdec") {
    create_ = reinterpret_cast<create_decoder_fn>(module_.entry("createDecoderMPEG"));
    if (!create_) throw std::runtime_error("no createDecoderMPEG");
}

Decoder MpegVideoModule::create() const {
    bufstream* stream = create_(nullptr, 0, nullptr);
    if (!stream) throw std::runtime_error("createDecoderMPEG gave nothing");
    return Decoder(stream);
}

// Chroma sizes round up, so odd pictures keep their last column and row: 5 by 3 has 15 luma bytes
// and two chroma planes of 3 by 2, 27 bytes in all.
void Planes420::allocate(uint32_t picture_width, uint32_t picture_height) {
    width = picture_width;
    height = picture_height;
    const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
    bytes.assign(size_t{width} * height + 2 * chroma, 0);
}

// The frame points into bytes and owns nothing: it is good until bytes is reallocated or
// destroyed.
frame_desc Planes420::describe(uint32_t fourcc) {
    const size_t luma = size_t{width} * height;
    const size_t chroma = size_t{(width + 1) / 2} * ((height + 1) / 2);
    const auto chroma_stride = static_cast<int32_t>((width + 1) / 2);
    frame_desc frame{.width = width, .height = height, .fourcc = fourcc};
    frame.planes[0] = bytes.data();
    frame.planes[1] = bytes.data() + luma;
    frame.planes[2] = bytes.data() + luma + chroma;
    frame.strides[0] = static_cast<int32_t>(width);
    frame.strides[1] = frame.strides[2] = chroma_stride;
    return frame;
}

namespace {

/// Hands out every picture that is waiting.
void collect(const Decoder& decoder, std::vector<OutPicture>& pictures, Planes420* output, bool passing) {
    // The status is read anew for each picture, and the loop ends at the first one without the
    // output flag.
    for (;;) {
        const uint32_t status = decoder.status();
        if (!(status & DECODER_OUTPUT_READY)) return;
        OutPicture& picture = pictures.emplace_back();
        picture.status = status;
        if (const auto record = decoder.record<video_picture_record>(DECODER_FRAME_INFO)) {
            picture.record = *record;
        } else {
            ADD_FAILURE() << "no picture record";
        }
        if (const auto time = decoder.record<decoder_time>(VIDEO_GET_PICTURE_TIME)) {
            picture.time = *time;
        } else {
            ADD_FAILURE() << "no picture time";
        }
        picture.gop = decoder.record<video_gop_record>(VIDEO_GET_GOP);
        picture.sequence = decoder.record<video_sequence_record>(VIDEO_GET_SEQUENCE);
        // Without a sequence record the size is unknown, so there is nothing to allocate or copy
        // into.
        if (!picture.sequence) continue;
        picture.picture.allocate(picture.sequence->horizontal_size, picture.sequence->vertical_size);
        frame_desc frame = picture.picture.describe();
        const bool copied = decoder.command(VIDEO_COPY_PICTURE, 0, &frame, sizeof frame) == 0;
        picture.copied = copied;
        // While pictures are passed over, a valid one may refuse the copy. One that is not valid
        // must refuse it in either mode.
        EXPECT_TRUE(copied == picture.valid() || (passing && !copied))
            << "a picture copies when and only when it is valid";
        if (output && copied) {
            // The caller's frame must hold the same picture at this moment, before the next push
            // can overwrite it.
            picture.written = output->bytes == picture.picture.bytes;
        }
    }
}

}  // namespace

std::vector<OutPicture> decode_stream(const Decoder& decoder, const Bytes& stream,
                                      const DecodeSettings& settings) {
    // The reset lets one decoder take several streams in turn, even after an input that was never
    // ended.
    EXPECT_EQ(decoder.command(DECODER_RESET), 0u);
    const uint32_t options = settings.display_order ? VIDEO_OPTION_DISPLAY_ORDER : 0;
    EXPECT_EQ(decoder.command(DECODER_SET_OPTIONS, options), 0u);
    const bool passing = settings.pass_over > 0;
    if (passing) {
        EXPECT_EQ(decoder.command(VIDEO_HINT_PASS_OVER, settings.pass_over), 0u);
    }

    Planes420 output;
    if (settings.write_to_output) {
        const auto sequence = start_codes(stream, 0xB3);
        // Skips the four start code bytes to two 12-bit sizes. Bytes 16 01 20 (hex) give 0x160 by
        // 0x120, which is 352 by 288.
        const uint8_t* header = stream.data() + sequence.at(0) + 4;
        output.allocate(header[0] << 4 | header[1] >> 4, (header[1] & 0xF) << 8 | header[2]);
    }
    std::mt19937 random(settings.chunk_seed);
    std::vector<OutPicture> pictures;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t piece = settings.chunk_seed == 0
                                 ? stream.size() - at
                                 : std::uniform_int_distribution<size_t>(1, 4096)(random);
        const size_t end = std::min(stream.size(), at + piece);
        // A copy may take fewer bytes than offered. Collecting after each one empties the output
        // before the rest is offered again.
        while (at < end) {
            if (settings.write_to_output) {
                frame_desc frame = output.describe();
                EXPECT_EQ(decoder.command(DECODER_SET_OUTPUT, 0, &frame, sizeof frame), 0u);
            }
            at += decoder.copy(stream.data() + at, end - at);
            collect(decoder, pictures, settings.write_to_output ? &output : nullptr, passing);
        }
    }
    // Pictures that the decoder still holds back are not in the result then.
    if (!settings.send_end) return pictures;
    decoder.end_input();
    collect(decoder, pictures, settings.write_to_output ? &output : nullptr, passing);
    const uint32_t drained = decoder.status();
    EXPECT_EQ(drained & DECODER_OUTPUT_READY, 0u);
    EXPECT_NE(drained & VIDEO_STATUS_STOP, 0u) << "the end of the pictures is told";
    EXPECT_EQ(decoder.end_input(), 0u) << "a further end of input brings nothing";
    return pictures;
}

std::vector<Planes420> reference_pictures(const std::string& path, uint32_t width, uint32_t height) {
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the frame rate,
    // which would shift the indexes.
    const Bytes all = ffmpeg_output(path, "-fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    Planes420 one;
    one.allocate(width, height);
    const size_t size = one.bytes.size();
    std::vector<Planes420> pictures;
    for (size_t at = 0; at + size <= all.size(); at += size) {
        one.bytes.assign(all.begin() + static_cast<ptrdiff_t>(at),
                         all.begin() + static_cast<ptrdiff_t>(at + size));
        pictures.push_back(one);
    }
    // A remainder means that the given width and height do not fit the file. At 352 by 288 one
    // picture is 152064 bytes.
    EXPECT_EQ(all.size() % size, 0u);
    return pictures;
}

std::vector<size_t> start_codes(const Bytes& stream, uint8_t code) {
    std::vector<size_t> found;
    // The bound keeps all four bytes in range; a stream shorter than that gives no offsets.
    for (size_t at = 0; at + 4 <= stream.size(); ++at) {
        if (stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1 && stream[at + 3] == code) {
            found.push_back(at);
        }
    }
    return found;
}

std::vector<size_t> display_indexes(const std::vector<OutPicture>& coded, size_t first_index) {
    std::vector<size_t> indexes;
    size_t gop_base = first_index, gop_size = 0;
    for (const OutPicture& picture : coded) {
        // A new GOP starts where the pictures before it end. Temporal references 2, 0, 1 and then
        // 0 in a new GOP give 2, 0, 1, 3. This needs every picture of a GOP in the list, as the
        // base grows by the number seen. On the first picture the size is still 0, so the base
        // stays at first_index.
        if (picture.status & VIDEO_STATUS_NEW_GOP) {
            gop_base += gop_size;
            gop_size = 0;
        }
        indexes.push_back(gop_base + picture.record.temporal_reference);
        ++gop_size;
    }
    return indexes;
}

}  // namespace trovix::test
