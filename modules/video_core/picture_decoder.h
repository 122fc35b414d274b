// A video decoder as the contract of the decoder modules describes it (trovix/module/video_decoder.h): coded
// bytes in, one picture out for each coded frame, in coded or display order.
#pragma once

#include <deque>

#include "modules/video_core/codec_profiles.h"
#include "modules/video_core/decoder_engine.h"
#include "modules/video_core/picture_order.h"
#include "modules/video_core/picture_output.h"
#include "modules/video_core/time_marks.h"

namespace trovix::vdec {

/// Throws std::bad_alloc from every function.
class PictureDecoder final : public DecoderEngine {
public:
    explicit PictureDecoder(const CodecProfile& profile);

    /// Takes coded bytes and answers how many. While a picture waits to be handed out it takes none.
    uint32_t take(std::span<const uint8_t> bytes) override;
    /// The input has ended: answers 1 while pictures are still to come, else 0.
    uint32_t end_input() override;
    /// Bytes that `take` would take now, at the least.
    uint32_t room() const override;
    /// The information codes of trovix/module/decoder.h and video_decoder.h.
    uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size) override;

private:
    /// Hands out the next picture and answers its status bits.
    uint32_t status();
    void restart();
    bool decode_next_unit();
    void decode_unit(CodedUnit unit);
    bool can_decode(uint32_t picture_coding_type) const;
    uint32_t status_of(const DecodedPicture& picture);
    /// Ends the sequence-level headers that VIDEO_PARSE_SEQUENCE announced.
    void finish_headers();
    BackendDecoder& backend(const CodedUnit& unit);
    const SequenceHeaders* sequence() const;

    uint32_t set_options(uint32_t options);
    uint32_t set_time(const void* data, uint32_t size);
    uint32_t copy_picture(const void* data, uint32_t size);
    uint32_t user_data(void* data, uint32_t size) const;
    uint32_t format(void* data, uint32_t size) const;
    uint32_t vc1_picture(void* data, uint32_t size) const;

    const CodecProfile& profile_;
    std::unique_ptr<UnitSplitter> splitter_;
    std::unique_ptr<BackendDecoder> backend_;
    uint64_t decoded_ = 0;  ///< Pictures that the backend gave.
    PictureOutput output_;

    PictureOrder order_;
    std::deque<DecodedPicture> ready_;       ///< Decoded, not yet handed out.
    std::optional<DecodedPicture> current_;  ///< The last picture handed out.
    TimeMarks times_;
    std::shared_ptr<const SequenceHeaders> sequence_;
    std::optional<video_gop_record> gop_;
    uint32_t header_status_ = 0;  ///< For the next picture decoded.

    bool display_order_ = false;
    bool reading_headers_ = false;
    bool input_ended_ = false;
    bool restarted_ = true;   ///< No unit has gone to the backend since the (re)start.
    int references_ = 0;      ///< I and P pictures decoded since the (re)start.
    uint64_t taken_ = 0;      ///< Bytes taken since the (re)start.
    uint32_t pass_over_ = 0;  ///< Pictures still to come of VIDEO_HINT_PASS_OVER.
};

}  // namespace trovix::vdec
