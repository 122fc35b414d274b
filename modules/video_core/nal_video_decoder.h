// The H.264 and HEVC decoders of the contract (trovix/module/video_decoder.h): coded pictures go to
// libavcodec's frame threads, which put them in display order; each comes out with its own records, time and
// decode-only mark, and one that cannot be decoded comes out in its place as not valid.
#pragma once

#include <deque>
#include <functional>

#include "modules/video_core/coded_picture.h"
#include "modules/video_core/decoder_engine.h"
#include "modules/video_core/picture_output.h"
#include "modules/video_core/threaded_backend.h"
#include "modules/video_core/time_marks.h"

namespace trovix::vdec {

struct NalCodec {
    AVCodecID codec;
    std::unique_ptr<PictureSplitter> (*make_splitter)();
};

class NalVideoDecoder final : public DecoderEngine {
public:
    /// `threads` is how many pictures are decoded at once.
    NalVideoDecoder(const NalCodec& codec, int threads);

    uint32_t take(std::span<const uint8_t> bytes) override;
    uint32_t end_input() override;
    uint32_t room() const override;
    uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size) override;

private:
    /// A picture on its way out.
    struct OutPicture {
        PictureFacts facts;
        FramePtr frame;
        decoder_time time{.time = TROVIX_NO_TIME};
        Bytes messages;
        uint64_t tag = 0;
        uint32_t second_field_type = 0;
        avc_access_unit_record access_unit{};
        bool passed_over = false;  ///< Left undecoded at the caller's word.
    };

    uint32_t status();
    void restart();
    /// Sends the pictures that the splitter has cut; false when there were none.
    bool send_pictures();
    void send(CodedPicture picture);
    void place(FramePtr frame);
    /// Hands out as not decoded the pictures that wait to be shown before `key`.
    void give_up_before(const DisplayKey& key);
    void give_up_stale();
    uint32_t status_of(OutPicture& picture);
    void finish_headers();
    ThreadedBackend& backend();
    /// Places the pictures that the backend holds, until one is ready or, with `all`, until none waits.
    void take_held(bool all);
    void after_end_of_input();

    uint32_t set_time(const void* data, uint32_t size);
    uint32_t copy_picture(const void* data, uint32_t size);
    uint32_t user_data(void* data, uint32_t size) const;
    uint32_t messages(void* data, uint32_t size);

    const NalCodec& codec_;
    std::unique_ptr<PictureSplitter> splitter_;
    std::unique_ptr<ThreadedBackend> backend_;
    PictureOutput output_;

    std::deque<OutPicture> waiting_;  ///< Sent, not yet out of the backend, in the order they were coded.
    std::deque<OutPicture> ready_;    ///< Out, not yet handed out.
    std::optional<OutPicture> current_;
    std::deque<FramePtr> frames_;
    uint64_t decoded_ = 0;  ///< Pictures that the backend gave.
    TimeMarks times_;
    std::optional<decoder_time> last_time_;
    uint64_t next_tag_ = 0;
    std::optional<uint64_t> last_first_field_;  ///< Tag of a first field that its second may follow.
    bool send_parameter_sets_ = true;
    bool reading_headers_ = false;
    bool input_ended_ = false;
    uint64_t taken_ = 0;
    uint32_t pass_over_ = 0;  ///< Pictures still to come of VIDEO_HINT_PASS_OVER.
    avc_message message_{};
    avc_sps_record sps_record_{};
    avc_pps_record pps_record_{};
};

}  // namespace trovix::vdec
