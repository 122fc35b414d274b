/*
 * Runs a subpicture decoder behind a bufstream. `copy` feeds bytes to the unit decoder; once a
 * unit is whole it is decoded, and its phases go into the timeline under the unit's time.
 * `command` sets times and palette and answers questions: the render time picks from the timeline
 * what `render` blends into a picture and `hand_out_shown` describes in a record. A unit's times
 * are expected before its bytes, with an exception for late ones. The callbacks at the end wrap
 * the session, and ending it and deleting the object are separate steps.
 */
#include "modules/subpicture_core/subpicture_session.h"

#include <trovix/module/subpicture_decoder.h>

#include <cstring>

#include "modules/subpicture_core/picture_overlay.h"
#include "platform/host/status.h"

namespace trovix::subpic {
namespace {

constexpr uint32_t kRefused = 1;

/// The int64_t that a command carries; the caller's record need not be aligned.
bool read_time(const void* data, uint32_t size, int64_t& time) {
    if (!data || size < sizeof time) return false;
    std::memcpy(&time, data, sizeof time);
    return true;
}

void write_time(void* data, int64_t time) { std::memcpy(data, &time, sizeof time); }

/// DVD colours name palette entries, which are looked up when they are shown.
void apply_palette(Shown& shown, const Palette& palette) {
    for (Bitmap& bitmap : shown.bitmaps) {
        if (!bitmap.uses_palette) continue;
        for (subpicture_colour& colour : bitmap.colours) {
            // The alpha is turned back into the four-bit contrast, 255 / 17 = 15. The same colours
            // can be looked up again at a later showing, so the result must still carry the index
            // and that alpha.
            colour = palette.colour(colour.index, static_cast<uint8_t>(colour.alpha / 17));
        }
    }
}

}  // namespace

SubpictureSession::SubpictureSession(std::unique_ptr<UnitDecoder> decoder, const SessionSettings& settings)
    : decoder_(std::move(decoder)), settings_(settings) {}

uint32_t SubpictureSession::copy(const uint8_t* bytes, uint32_t count) {
    // The status tells of the latest call alone, so it has to be asked for before more bytes are
    // offered.
    status_ = 0;
    if (!bytes || count == 0) {
        decoder_->forget();  // what is left of a cut unit can never be shown
        return 0;
    }
    if (!decoder_->holds_bytes()) {
        // A unit without a time of its own follows the one before.
        unit_began_timed_ = next_time_ != kUnknownTime;
        if (unit_began_timed_) unit_time_ = next_time_;
        // Unlike the time, the end is not carried over from the unit before. Both pending values
        // are then used up, so they serve one unit.
        unit_end_ = next_end_;
        next_time_ = next_end_ = kUnknownTime;
    }
    const UnitDecoder::Taken taken = decoder_->take({bytes, count});
    if (taken.whole) {
        UnitDecoder::Decoded decoded = decoder_->decode(unit_time_, unit_end_);
        status_ = DECODER_OUTPUT_READY;
        if (decoded.outcome == UnitDecoder::Decoded::damaged) status_ |= SUBPICTURE_STATUS_DAMAGED;
        // An unchanged outcome leaves the timeline alone, while a damaged one is still added with
        // the phases it came with.
        if (decoded.outcome != UnitDecoder::Decoded::unchanged)
            timeline_.add(unit_time_, std::move(decoded.phases));
    }
    // Can be less than `count`, as a decoder may stop at the end of a unit; the caller then offers
    // the rest again.
    return static_cast<uint32_t>(taken.bytes);
}

// The palette, the render time and the record last handed out outlive a reset.
void SubpictureSession::forget_all() {
    decoder_->forget();
    timeline_.clear();
    status_ = 0;
    next_time_ = next_end_ = unit_end_ = kUnknownTime;
}

std::shared_ptr<Shown> SubpictureSession::shown_now() {
    std::shared_ptr<Shown> shown = timeline_.shown_at(render_time_);
    if (!shown || (settings_.forced_only && !shown->forced)) return nullptr;
    apply_palette(*shown, settings_.palette);
    return shown;
}

uint32_t SubpictureSession::render(const void* data, uint32_t size) {
    if (!data || size < sizeof(frame_desc)) return kRefused;
    frame_desc picture;
    std::memcpy(&picture, data, sizeof picture);
    const std::shared_ptr<Shown> shown = shown_now();
    // With nothing to show, an empty `Shown` is still passed, so that a picture of an unsupported
    // format is refused all the same.
    return draw_over(shown ? *shown : Shown{}, picture) ? 0 : kRefused;
}

uint32_t SubpictureSession::hand_out_shown(void* data, uint32_t size) {
    if (!data || size < sizeof(void*)) return kRefused;
    // Held here so that the pixels, colours and text that the record points to stay alive until
    // the next such call, even if the timeline drops them.
    handed_out_ = shown_now();
    rects_.clear();
    record_ = {.start_time = kUnknownTime, .end_time = kUnknownTime};
    if (handed_out_) {
        for (const Bitmap& bitmap : handed_out_->bitmaps) {
            rects_.push_back({.x = bitmap.x,
                              .y = bitmap.y,
                              .width = bitmap.width,
                              .height = bitmap.height,
                              .pixels = bitmap.pixels.data(),
                              .colour_count = static_cast<uint32_t>(bitmap.colours.size()),
                              .colours = bitmap.colours.data()});
        }
        record_.flags = SUBPICTURE_SHOWN | (handed_out_->forced ? SUBPICTURE_FORCED : 0) |
                        (handed_out_->text.empty() ? 0 : SUBPICTURE_TEXT);
        record_.rect_count = static_cast<uint32_t>(rects_.size());
        record_.start_time = handed_out_->start_time;
        record_.end_time = handed_out_->end_time;
        // Taken after the loop, since growth of `rects_` can move its elements.
        record_.rects = rects_.empty() ? nullptr : rects_.data();
        record_.text = handed_out_->text.empty() ? nullptr : handed_out_->text.c_str();
    }
    const void* answer = &record_;  // The caller asked for the record's address.
    std::memcpy(data, &answer, sizeof answer);
    return 0;
}

uint32_t SubpictureSession::command(uint32_t, uint32_t code, void* data, uint32_t size) {
    int64_t time = 0;
    switch (code) {
        case DECODER_RESET:
        case DECODER_RESTART: forget_all(); return 0;
        case DECODER_SET_OUTPUT:
        case DECODER_SET_OPTIONS: return 0;
        case DECODER_STATUS: return status_;
        case SUBPICTURE_RENDER: return render(data, size);
        case SUBPICTURE_GET_REACH:
            if (!data || size < sizeof time) return kRefused;
            write_time(data, timeline_.reach());
            return 0;
        case SUBPICTURE_GET_SHOWN: return hand_out_shown(data, size);
        case SUBPICTURE_SET_PALETTE:
            if (!data || size < sizeof(subpicture_palette)) return kRefused;
            subpicture_palette entries;
            std::memcpy(&entries, data, sizeof entries);
            settings_.palette = Palette(entries);
            return 0;
        case SUBPICTURE_SET_PACKET_TIME:
            // A unit that began untimed and is still being gathered takes the time itself: two
            // bytes and then time 900 make 900 its time. Otherwise the time waits for the next
            // unit, as an unknown one does in either case.
            if (!read_time(data, size, time)) return kRefused;
            (takes_late_time() && time != kUnknownTime ? unit_time_ : next_time_) = time;
            return 0;
        case SUBPICTURE_SET_PACKET_END:
            if (!read_time(data, size, time)) return kRefused;
            (takes_late_time() ? unit_end_ : next_end_) = time;
            return 0;
        case SUBPICTURE_SET_RENDER_TIME:
            // Data too short for a time leaves the render time as it was.
            if (!read_time(data, size, render_time_)) return kRefused;
            if (settings_.answers_render_time) {
                // The answer overwrites the time in the caller's record; with nothing shown, the
                // caller's own time stays there.
                if (const std::shared_ptr<Shown> shown = shown_now()) write_time(data, shown->start_time);
            }
            return 0;
        default: return BUFSTREAM_NOT_SERVED;
    }
}

namespace {

struct SessionObject {
    bufstream stream{};
    std::unique_ptr<SubpictureSession> session;
};

// Runs `body` on the session, or answers `otherwise` when `release` has already ended it;
// `without_exceptions` gets the same fallback.
template <class Body>
uint32_t with_session(bufstream* self, uint32_t otherwise, Body&& body) {
    if (!self || !self->owner) return otherwise;
    SubpictureSession* session = static_cast<SessionObject*>(self->owner)->session.get();
    if (!session) return otherwise;
    return without_exceptions(otherwise, [&] { return body(*session); });
}

}  // namespace

bufstream* create_subpicture_stream(std::unique_ptr<UnitDecoder> decoder, const SessionSettings& settings) {
    return without_exceptions<bufstream*>(nullptr, [&] {
        auto object = std::make_unique<SessionObject>();
        object->session = std::make_unique<SubpictureSession>(std::move(decoder), settings);
        object->stream = bufstream{
            .available = [](bufstream*) { return UINT32_MAX; },
            .request = [](bufstream*, uint32_t) -> uint8_t* { return nullptr; },
            .commit = [](bufstream*, uint32_t) { return 0u; },
            .copy =
                [](bufstream* self, uint8_t* bytes, uint32_t count) {
                    return with_session(
                        self, 0, [&](SubpictureSession& session) { return session.copy(bytes, count); });
                },
            .block_size = [](bufstream*) { return 0u; },
            .auxinfo =
                [](bufstream* self, uint32_t value, uint32_t code, void* data, uint32_t size) {
                    return with_session(self, BUFSTREAM_NOT_SERVED, [&](SubpictureSession& session) {
                        return session.command(value, code, data, size);
                    });
                },
            .reserved = [](bufstream*) { return BUFSTREAM_NOT_SERVED; },
            .release =
                [](bufstream* self, uint32_t) {
                    // Ends only the session, so later calls on the stream still find an object to
                    // ask.
                    if (self && self->owner) static_cast<SessionObject*>(self->owner)->session.reset();
                },
            .destroy =
                [](bufstream* self) {
                    if (self) delete static_cast<SessionObject*>(self->owner);
                },
            .owner = object.get(),
            .is_writer = 1,
        };
        // The unique pointer gives up the object only here, after everything that can throw; until
        // then it frees the object on failure. From here on `destroy` must delete it, through
        // `owner`.
        return &object.release()->stream;
    });
}

}  // namespace trovix::subpic
