/*
 * Turns coded bytes into pictures that are handed out one at a time. Bytes go through `take` to
 * the splitter; each unit it cuts goes through `decode_unit` to the backend, and the result passes
 * through `order_` into `ready_`. `status` moves the front of `ready_` into `current_`, which the
 * commands for picture, time, user data and copying then answer from until the next `status` or a
 * restart. Decoding stops while `ready_` holds something, so the caller must ask for the status
 * before more input is taken.
 */
#include "modules/video_core/picture_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "modules/video_core/decoder_records.h"
#include "modules/video_core/decoder_thread_pool.h"

namespace trovix::vdec {
namespace {

// Kind 0 is what `decode_unit` arrives at when the unit names no kind at all; it does not count as
// a reference.
bool is_reference(uint32_t picture_coding_type) {
    return picture_coding_type != VIDEO_PICTURE_B && picture_coding_type != 0;
}

}  // namespace

PictureDecoder::PictureDecoder(const CodecProfile& profile)
    : profile_(profile),
      splitter_(profile.make_splitter()),
      output_(profile.slices_on_all_cores ? default_slice_threads() : 1) {}

uint32_t PictureDecoder::take(std::span<const uint8_t> bytes) {
    // While headers are being read, bytes are accepted even if a picture waits, and nothing is
    // decoded until `finish_headers` runs.
    if (reading_headers_) {
        splitter_->push(bytes);
        taken_ += bytes.size();
        return static_cast<uint32_t>(bytes.size());
    }
    if (!ready_.empty()) return 0;
    // New bytes after `end_input` reopen the input, so `status` stops draining; an empty call
    // leaves the end in force.
    if (!bytes.empty()) input_ended_ = false;

    return static_cast<uint32_t>(take_in_pieces(
        bytes,
        [&](std::span<const uint8_t> piece) {
            splitter_->push(piece);
            taken_ += piece.size();
        },
        [&] { return !ready_.empty(); }, [&] { return decode_next_unit(); }));
}

uint32_t PictureDecoder::end_input() {
    finish_headers();
    splitter_->finish();
    input_ended_ = true;
    // A picture held back for display order counts as still to come, although `ready_` may be
    // empty: `status` releases it once `input_ended_` is set.
    return splitter_->has_unit() || !ready_.empty() || order_.holds_picture() ? 1 : 0;
}

uint32_t PictureDecoder::room() const { return ready_.empty() ? static_cast<uint32_t>(kPieceBytes) : 0; }

uint32_t PictureDecoder::command(uint32_t value, uint32_t code, void* data, uint32_t size) {
    switch (code) {
        case DECODER_RESET:
        case DECODER_RESTART: restart(); return 0;
        case DECODER_SET_OUTPUT: return output_.set_output(data, size);
        case DECODER_SET_OPTIONS: return set_options(value);
        case DECODER_STATUS:
        case VIDEO_STATUS: return status();
        case DECODER_SET_TIME: return set_time(data, size);
        case DECODER_FRAME_INFO:
        case VIDEO_GET_PICTURE: return hand_out(current_ ? &current_->record : nullptr, data, size);
        case VIDEO_GET_PICTURE_TIME: return hand_out(current_ ? &current_->time : nullptr, data, size);
        case VIDEO_GET_SEQUENCE: return hand_out(sequence() ? &sequence()->sequence : nullptr, data, size);
        case VIDEO_GET_SEQUENCE_EXTENSION:
            return hand_out(sequence() ? &sequence()->extension : nullptr, data, size);
        case VIDEO_GET_DISPLAY_EXTENSION:
            return hand_out(sequence() ? &sequence()->display : nullptr, data, size);
        // Answers with the GOP stored with the handed-out picture, since `gop_` may already belong
        // to a unit decoded later.
        case VIDEO_GET_GOP: {
            const auto& gop = current_ ? current_->gop : gop_;
            return hand_out(gop ? &*gop : nullptr, data, size);
        }
        case VIDEO_GET_USER_DATA: return user_data(data, size);
        case VIDEO_GET_FORMAT: return format(data, size);
        case VIDEO_GET_VC1_PICTURE: return vc1_picture(data, size);
        case VIDEO_COPY_PICTURE: return copy_picture(data, size);
        case VIDEO_PASS_SUBSTITUTE: return data && size >= sizeof(frame_desc) ? 0 : 1;
        case VIDEO_PARSE_SEQUENCE:
            // Closes an earlier run of headers before a new one begins, so that its units are
            // decoded first.
            finish_headers();
            reading_headers_ = true;
            return 0;
        case DECODER_INIT_FRAME_PARSER:
            finish_headers();
            // The splitter has the first say; only when it does not serve the code does the answer
            // depend on whether a sequence header has been seen.
            if (const uint32_t answer = splitter_->command(value, code, data, size);
                answer != BUFSTREAM_NOT_SERVED) {
                return answer;
            }
            return sequence_ ? 0 : 1;
        case VIDEO_SET_THREAD_COUNT: return output_.set_threads(value, backend_ != nullptr);
        case VIDEO_SET_SINGLE_THREAD: return output_.set_threads(1, backend_ != nullptr);
        case VIDEO_GET_DECODED_COUNT: return fill_count(decoded_, data, size);
        case VIDEO_HINT_PASS_OVER: pass_over_ = value; return 0;
        default: return splitter_->command(value, code, data, size);
    }
}

uint32_t PictureDecoder::status() {
    finish_headers();
    // One unit may leave `ready_` empty, because it held only headers or because its picture is
    // held for display order, so this goes on until a picture is ready or the units run out.
    while (ready_.empty() && decode_next_unit()) {
    }
    // The held picture may be released only at the end of the input: before that, B pictures that
    // are shown ahead of it could still arrive.
    if (ready_.empty() && input_ended_) order_.drain(ready_);
    if (ready_.empty()) return input_ended_ ? kDrainedStatus : 0;

    current_ = std::move(ready_.front());
    ready_.pop_front();
    return status_of(*current_);
}

void PictureDecoder::restart() {
    // Must come before the clearing below: it may decode waiting units, which sets `sequence_` for
    // use after the restart but can also leave pictures and status bits that have to go.
    // `sequence_`, `gop_` and `decoded_` are kept.
    finish_headers();
    splitter_->reset();
    times_.clear();
    order_.clear();
    ready_.clear();
    current_.reset();
    header_status_ = 0;
    input_ended_ = false;
    restarted_ = true;
    references_ = 0;
    taken_ = 0;
    pass_over_ = 0;
    output_.restart(backend_);
}

bool PictureDecoder::decode_next_unit() {
    auto unit = splitter_->next();
    if (!unit) return false;
    decode_unit(std::move(*unit));
    return true;
}

void PictureDecoder::decode_unit(CodedUnit unit) {
    // Noted before the move below, which leaves `unit.sequence` null.
    const bool has_sequence = unit.sequence != nullptr;
    if (has_sequence) {
        sequence_ = std::move(unit.sequence);
        header_status_ |= VIDEO_STATUS_NEW_SEQUENCE;
    }
    if (unit.gop) {
        gop_ = unit.gop;
        header_status_ |= VIDEO_STATUS_NEW_GOP;
    }
    // A unit of headers alone yields no picture; its bits stay in `header_status_` and go out with
    // the next picture.
    if (!unit.has_picture) return;

    const uint32_t type = unit.picture_kind != 0 ? unit.picture_kind : unit.picture.picture_coding_type;
    // The picture takes its own share of the current sequence and GOP, so later headers do not
    // change what is reported for it. The exchange gives the new-header bits to this picture
    // alone.
    DecodedPicture picture{.header_status = std::exchange(header_status_, 0),
                           .record = unit.picture,
                           .picture_kind = type,
                           .time = times_.claim(unit.picture_offset),
                           .user_data = std::move(unit.user_data),
                           .sequence = sequence_,
                           .gop = gop_};
    // A B picture is never a reference: one that the caller will not copy need not be decoded, unless its
    // unit carries the sequence headers that the pictures after it need.
    const bool counted = std::exchange(pass_over_, pass_over_ > 0 ? pass_over_ - 1 : 0) > 0;
    // The hint counts down on each picture, whatever its kind: after a hint of 3, the pictures B B
    // P leave the two B pictures undecoded, decode the P and use up the count. The first picture
    // after a restart is not skipped, as it may have to carry the headers to the backend.
    if (counted && type == VIDEO_PICTURE_B && !has_sequence && !restarted_ && can_decode(type)) {
        picture.passed_over = true;
    } else if (can_decode(type)) {
        // The sequence headers outlive a restart: a stream that restarts without them gets them again.
        std::span<const uint8_t> prefix;
        if (restarted_ && !has_sequence && sequence_) prefix = sequence_->bytes;
        restarted_ = false;
        picture.frame = backend(unit).decode(prefix, unit.bytes);
        if (picture.frame) {
            ++decoded_;
            picture.damaged = damaged(*picture.frame);
            if (is_reference(type)) ++references_;
        }
    }
    // Undecoded pictures are pushed as well, with a null frame, so each coded picture keeps its
    // place in the output.
    order_.push(std::move(picture), ready_);
}

// A P or B picture needs a reference decoded since the restart: without one it would be predicted from
// nothing, and is not the picture that was coded. The B pictures of an open GOP that also refer to the GOP
// before are refused by the backend.
bool PictureDecoder::can_decode(uint32_t picture_coding_type) const {
    return picture_coding_type == VIDEO_PICTURE_I || picture_coding_type == VIDEO_PICTURE_OTHER ||
           references_ > 0;
}

uint32_t PictureDecoder::status_of(const DecodedPicture& picture) {
    // In coded order each picture is written where the caller said when it comes out.
    return output_.status_of(picture.frame.get(), picture.damaged, picture.header_status,
                             {.write = !display_order_, .passed_over = picture.passed_over});
}

void PictureDecoder::finish_headers() {
    if (!reading_headers_) return;
    // The flag falls before the units are decoded. Their pictures land in `ready_` or `order_`
    // like any others, so a caller of this must be prepared for `ready_` to have grown.
    reading_headers_ = false;
    splitter_->finish();
    while (decode_next_unit()) {
    }
}

BackendDecoder& PictureDecoder::backend(const CodedUnit& unit) {
    const AVCodecID codec =
        unit.backend_codec != 0 ? static_cast<AVCodecID>(unit.backend_codec) : profile_.codec;
    // A backend that could not open without the sequence-level headers opens again once they are known.
    const bool waits_for_headers =
        profile_.headers_as_extradata && backend_ && !backend_->is_open() && sequence_;
    // A change of codec or tag between units replaces the backend at once, without waiting for a
    // restart.
    if (backend_ &&
        (backend_->codec() != codec || backend_->codec_tag() != unit.backend_tag || waits_for_headers))
        backend_.reset();
    if (!backend_) {
        std::span<const uint8_t> extradata;
        CodedSize size;
        if (profile_.headers_as_extradata && sequence_) {
            extradata = sequence_->bytes;
            size = {sequence_->format.width, sequence_->format.height};
        }
        // The thread count is read here, so a count set earlier also takes effect when the backend
        // is replaced for another reason.
        backend_ =
            std::make_unique<BackendDecoder>(codec, output_.threads(), unit.backend_tag, extradata, size);
    }
    return *backend_;
}

const SequenceHeaders* PictureDecoder::sequence() const {
    // The headers of the handed-out picture come first: if a unit decoded since has brought a new
    // size, the caller still gets the size that belongs to the picture it holds.
    if (current_ && current_->sequence) return current_->sequence.get();
    return sequence_.get();
}

uint32_t PictureDecoder::set_options(uint32_t options) {
    display_order_ = (options & VIDEO_OPTION_DISPLAY_ORDER) != 0;
    // Turning display order off may release the held picture into `ready_`, from where the next
    // `status` hands it out.
    order_.set_display_order(display_order_, ready_);
    return 0;
}

uint32_t PictureDecoder::set_time(const void* data, uint32_t size) {
    decoder_time time;
    if (!read_record(data, size, time)) return 1;
    // The time is tied to the stream position reached so far: set after 4096 bytes were taken, it
    // is filed under 4096, and `decode_unit` claims times by the offset of the picture. Both count
    // from the last restart, which clears `times_` and `taken_` together.
    times_.add(taken_, time);
    return 0;
}

uint32_t PictureDecoder::copy_picture(const void* data, uint32_t size) {
    return copy_picture_into(output_.writer(), current_ ? current_->frame.get() : nullptr, data, size);
}

uint32_t PictureDecoder::user_data(void* data, uint32_t size) const {
    return answer_user_data(
        current_ ? std::span<const uint8_t>(current_->user_data) : std::span<const uint8_t>(), data, size);
}

// VC-1 asks for the record to be filled; the other codecs for its address.
uint32_t PictureDecoder::format(void* data, uint32_t size) const {
    const SequenceHeaders* headers = sequence();
    // A width of 0 means that the format is not known yet, which is answered as a failure.
    if (!headers || headers->format.width == 0) return 1;
    // The size alone tells the two requests apart: a buffer with room for the whole record is
    // filled, a smaller one goes to `hand_out`.
    if (data && size >= sizeof(vc1_format_record)) {
        vc1_format_record record{.format = headers->format};
        std::memcpy(data, &record, sizeof record);
        return 0;
    }
    return hand_out(&headers->format, data, size);
}

uint32_t PictureDecoder::vc1_picture(void* data, uint32_t size) const {
    if (!data || size < sizeof(vc1_picture_info) || !current_) return 1;
    constexpr uint32_t kIntra = 0, kPredicted = 1, kBidirectional = 2;
    vc1_picture_info info{};
    switch (current_->picture_kind) {
        case VIDEO_PICTURE_I: info.frame_coding_type = kIntra; break;
        case VIDEO_PICTURE_P: info.frame_coding_type = kPredicted; break;
        default: info.frame_coding_type = kBidirectional; break;
    }
    std::memcpy(data, &info, sizeof info);
    return 0;
}

}  // namespace trovix::vdec
