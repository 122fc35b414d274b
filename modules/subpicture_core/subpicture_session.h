// The decoder behind a subpicture or subtitle module's bufstream: it feeds a kind's unit decoder, keeps the
// timeline, and answers the information codes of trovix/module/subpicture_decoder.h.
#pragma once

#include <trovix/bufstream.h>

#include <memory>

#include "modules/subpicture_core/timeline.h"
#include "modules/subpicture_core/unit_decoder.h"

namespace trovix::subpic {

struct SessionSettings {
    Palette palette;
    bool forced_only = false;
    /// SUBPICTURE_SET_RENDER_TIME answers with the start of what is shown (the container family's form).
    bool answers_render_time = false;
};

class SubpictureSession {
public:
    SubpictureSession(std::unique_ptr<UnitDecoder> decoder, const SessionSettings& settings);

    /// Bytes of the units, as `copy` takes them; a null offer of none ends the input.
    uint32_t copy(const uint8_t* bytes, uint32_t count);
    uint32_t command(uint32_t value, uint32_t code, void* data, uint32_t size);

private:
    void forget_all();
    bool takes_late_time() const { return decoder_->holds_bytes() && !unit_began_timed_; }
    std::shared_ptr<Shown> shown_now();
    uint32_t render(const void* data, uint32_t size);
    uint32_t hand_out_shown(void* data, uint32_t size);

    std::unique_ptr<UnitDecoder> decoder_;
    SessionSettings settings_;
    Timeline timeline_;
    uint32_t status_ = 0;
    int64_t next_time_ = kUnknownTime;  ///< For the unit whose bytes follow.
    int64_t next_end_ = kUnknownTime;
    int64_t unit_time_ = 0;  ///< Of the unit that is being gathered.
    int64_t unit_end_ = kUnknownTime;
    /// A unit that begins without a time takes one that comes after its first bytes: the importer sends the
    /// packet size word that it holds after a positioning before the time.
    bool unit_began_timed_ = false;
    int64_t render_time_ = 0;

    std::shared_ptr<Shown> handed_out_;
    std::vector<subpicture_rect> rects_;
    subpicture_record record_{};

    static constexpr int64_t kUnknownTime = -1;
};

/// The bufstream of a session; null without memory. `release` ends the session, `destroy` the object.
bufstream* create_subpicture_stream(std::unique_ptr<UnitDecoder> decoder, const SessionSettings& settings);

}  // namespace trovix::subpic
