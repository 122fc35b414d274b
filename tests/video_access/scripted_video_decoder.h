// A video decoder whose pictures a test sets up, for the roads that no decoder module can be made to take:
// a decoder that takes the last coded picture and never gives it out, or one that cannot write a picture it
// gave into the host's frame.
#pragma once

#include <trovix/bufstream.h>
#include <trovix/module/video_decoder.h>

#include <cstring>
#include <deque>

namespace trovix::test {

/// One picture that the decoder gives out, at the first status query after some input.
struct ScriptedPicture {
    uint32_t status = 0;       ///< The status bits that announce it.
    bool decode_only = false;  ///< The mark that comes back with its time.
    uint32_t copy_result = 0;  ///< What writing it into a frame answers; 0 writes `luma` into plane 0.
    uint8_t luma = 100;
};

/// Takes every byte it is offered; answers each status query with the next picture of the script once it
/// has had input, and with no picture once the script is used up.
class ScriptedVideoDecoder {
public:
    ScriptedVideoDecoder() {
        stream_.available = [](bufstream*) -> uint32_t { return 0; };
        stream_.request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; };
        stream_.commit = [](bufstream*, uint32_t) -> uint32_t { return 0; };
        stream_.copy = copy;
        stream_.block_size = [](bufstream*) -> uint32_t { return 1u << 20; };
        stream_.auxinfo = serve;
        stream_.reserved = [](bufstream*) -> uint32_t { return 0; };
        stream_.release = [](bufstream*, uint32_t) {};
        stream_.destroy = [](bufstream*) {};
        stream_.owner = this;
    }
    ScriptedVideoDecoder(const ScriptedVideoDecoder&) = delete;
    ScriptedVideoDecoder& operator=(const ScriptedVideoDecoder&) = delete;

    bufstream* stream() { return &stream_; }
    void add(const ScriptedPicture& picture) { script_.push_back(picture); }

    int ends_of_input = 0;  ///< Pushes of the end of the input.
    int substitutes = 0;    ///< Frames handed over as the substitute of a picture.

private:
    static ScriptedVideoDecoder& self(bufstream* stream) {
        return *static_cast<ScriptedVideoDecoder*>(stream->owner);
    }

    static uint32_t copy(bufstream* stream, uint8_t* buffer, uint32_t count) {
        ScriptedVideoDecoder& decoder = self(stream);
        if (!buffer && count == 0) {
            ++decoder.ends_of_input;
            return 0;
        }
        decoder.bytes_taken_ += count;
        return count;
    }

    static void hand_out(void* data, uint32_t size, const void* record) {
        if (size == sizeof record) std::memcpy(data, &record, sizeof record);
    }

    static uint32_t serve(bufstream* stream, uint32_t, uint32_t code, void* data, uint32_t size) {
        ScriptedVideoDecoder& decoder = self(stream);
        switch (code) {
            case DECODER_STATUS:
            case VIDEO_STATUS:
                if (decoder.script_.empty() || (decoder.bytes_taken_ == 0 && decoder.ends_of_input == 0))
                    return 0;
                decoder.current_ = decoder.script_.front();
                decoder.script_.pop_front();
                decoder.time_.first_value = decoder.current_.decode_only ? 1 : 0;
                return decoder.current_.status;
            case DECODER_FRAME_INFO: hand_out(data, size, &decoder.record_); return 0;
            case VIDEO_GET_PICTURE_TIME: hand_out(data, size, &decoder.time_); return 0;
            case VIDEO_COPY_PICTURE: {
                if (decoder.current_.copy_result != 0) return decoder.current_.copy_result;
                const auto* frame = static_cast<const frame_desc*>(data);
                for (uint32_t row = 0; row < frame->height; ++row)
                    std::memset(frame->planes[0] + ptrdiff_t{row} * frame->strides[0], decoder.current_.luma,
                                frame->width);
                return 0;
            }
            case VIDEO_GET_VC1_PICTURE:
                if (size == sizeof(vc1_picture_info)) std::memset(data, 0, size);
                return 0;
            case VIDEO_PASS_SUBSTITUTE: ++decoder.substitutes; return 0;
            default: return 0;
        }
    }

    bufstream stream_{};
    std::deque<ScriptedPicture> script_;
    ScriptedPicture current_;
    video_picture_record record_{.picture_coding_type = VIDEO_PICTURE_I, .picture_type = VIDEO_PICTURE_I};
    decoder_time time_{.time = 0};
    uint64_t bytes_taken_ = 0;
};

}  // namespace trovix::test
