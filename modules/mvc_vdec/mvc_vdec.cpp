// The entry points of mvc_vdec, the decoder of multi-view H.264 (ITU-T H.264 Annex H). libavcodec decodes the
// base view only: the NAL units of the further views (prefix units, subset sequence parameter sets and coded
// slice extensions) pass through to it and are left aside. Each access unit still gives one picture per view,
// in view order, as the container's session asks for them: the further views are the base view's picture
// again.
#include <trovix/module/decoder.h>
#include <trovix/module/video_decoder.h>

#include "modules/common/module_version.h"
#include "modules/video_core/decoder_stream.h"
#include "modules/video_core/decoder_thread_pool.h"
#include "modules/video_core/nal_codecs.h"
#include "modules/video_core/nal_video_decoder.h"

using namespace trovix;

namespace {

/// Views beyond the base view that one access unit may have (H.264 Annex H allows up to 1024).
constexpr uint32_t kMaxViews = 1024;

class MultiViewDecoder final : public vdec::DecoderEngine {
public:
    explicit MultiViewDecoder(int threads) : base_(vdec::kAvcCodec, threads) {}

    uint32_t take(std::span<const uint8_t> bytes) override { return pending_ ? 0 : base_.take(bytes); }
    uint32_t end_input() override { return pending_ ? 1 : base_.end_input(); }
    uint32_t room() const override { return pending_ ? 0 : base_.room(); }

    uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size) override {
        switch (code) {
            case VIDEO_SET_VIEW_COUNT:
                if (value == 0 || value > kMaxViews) return 1;
                views_ = value;
                return 0;
            case DECODER_RESET:
            case DECODER_RESTART: pending_ = 0; break;
            case DECODER_STATUS:
            case VIDEO_STATUS: return status(code);
            default: break;
        }
        return base_.command(value, code, data, size);
    }

private:
    /// A further view of the picture last handed out is the same picture, without new headers.
    uint32_t status(uint32_t code) {
        if (pending_) {
            --pending_;
            return view_status_;
        }
        const uint32_t status = base_.command(0, code, nullptr, 0);
        if (status & DECODER_OUTPUT_READY) {
            pending_ = views_ - 1;
            view_status_ = status & ~uint32_t{VIDEO_STATUS_NEW_SEQUENCE | VIDEO_STATUS_NEW_GOP};
        }
        return status;
    }

    vdec::NalVideoDecoder base_;
    uint32_t views_ = 1;
    uint32_t pending_ = 0;  ///< Further views of the last picture not yet handed out.
    uint32_t view_status_ = 0;
};

}  // namespace

TROVIX_EXPORT trovix_function MVCin_Video_GetAPIExt(int32_t selector) {
    return module_api_ext<10, 0>(selector);
}

/// A decoder of its own; the arguments are unused.
TROVIX_EXPORT bufstream* open_MVCin_Video_stream_ex(const callback_record*, uintptr_t, const void*) {
    const int threads = vdec::threads_of_pool(nullptr);
    return vdec::create_video_decoder([threads] { return std::make_unique<MultiViewDecoder>(threads); });
}
