#include "modules/video_core/nal_video_decoder.h"

#include <algorithm>
#include <cstring>

#include "modules/video_core/decoder_records.h"

namespace trovix::vdec {
namespace {

/// Beyond the pictures that the backend can hold (the largest picture buffer of both standards is 16, and
/// each thread holds one): a picture sent this long ago that has not come out never will.
constexpr uint64_t kMaxHeldPictures = 16 + kMaxDecoderThreads + 8;

}  // namespace

NalVideoDecoder::NalVideoDecoder(const NalCodec& codec, int threads)
    : codec_(codec),
      splitter_(codec.make_splitter()),
      output_(static_cast<int>(std::clamp<uint32_t>(static_cast<uint32_t>(threads), 1, kMaxDecoderThreads))) {
}

uint32_t NalVideoDecoder::take(std::span<const uint8_t> bytes) {
    if (reading_headers_) {
        splitter_->push(bytes);
        taken_ += bytes.size();
        return static_cast<uint32_t>(bytes.size());
    }
    if (!ready_.empty()) return 0;
    if (input_ended_ && !bytes.empty()) {
        after_end_of_input();
        if (!ready_.empty()) return 0;
    }

    return static_cast<uint32_t>(take_in_pieces(
        bytes,
        [&](std::span<const uint8_t> piece) {
            splitter_->push(piece);
            taken_ += piece.size();
        },
        [&] { return !ready_.empty(); }, [&] { return send_pictures(); }));
}

uint32_t NalVideoDecoder::end_input() {
    finish_headers();
    if (!input_ended_) {
        splitter_->finish();
        while (send_pictures()) {
        }
        backend().end_input();
        input_ended_ = true;
    }
    return ready_.empty() && waiting_.empty() ? 0 : 1;
}

uint32_t NalVideoDecoder::room() const { return ready_.empty() ? static_cast<uint32_t>(kPieceBytes) : 0; }

uint32_t NalVideoDecoder::command(uint32_t value, uint32_t code, void* data, uint32_t size) {
    const bool avc = codec_.codec == AV_CODEC_ID_H264;
    const StreamFormat* format = current_ ? current_->facts.format.get() : nullptr;
    switch (code) {
        case DECODER_RESET:
        case DECODER_RESTART: restart(); return 0;
        case DECODER_SET_OUTPUT:
            // A pass starts: the sequence-level headers, if any were being read, are whole.
            finish_headers();
            return output_.set_output(data, size);
        case DECODER_SET_OPTIONS:  // Pictures leave in display order whatever the options say.
        case VIDEO_SET_THREADING: return 0;
        case DECODER_STATUS:
        case VIDEO_STATUS: return status();
        case DECODER_SET_TIME: return set_time(data, size);
        case DECODER_FRAME_INFO:
        case VIDEO_GET_PICTURE: return hand_out(current_ ? &current_->facts.record : nullptr, data, size);
        case VIDEO_GET_PICTURE_TIME: return hand_out(current_ ? &current_->time : nullptr, data, size);
        case VIDEO_GET_SEQUENCE: return hand_out(format ? &format->sequence : nullptr, data, size);
        case VIDEO_GET_FORMAT: return hand_out(format ? &format->format : nullptr, data, size);
        case VIDEO_GET_GOP: return hand_out(nullptr, data, size);  // Neither standard has one.
        case VIDEO_GET_USER_DATA: return user_data(data, size);
        case VIDEO_COPY_PICTURE: return copy_picture(data, size);
        case VIDEO_PASS_SUBSTITUTE: return data && size >= sizeof(frame_desc) ? 0 : 1;
        case VIDEO_PARSE_SEQUENCE:
            finish_headers();
            reading_headers_ = true;
            return 0;
        case DECODER_INIT_FRAME_PARSER: finish_headers(); return splitter_->has_sequence() ? 0 : 1;
        case VIDEO_SET_THREAD_COUNT: return output_.set_threads(value, backend_ != nullptr);
        case VIDEO_SET_SINGLE_THREAD: return output_.set_threads(1, backend_ != nullptr);
        case VIDEO_GET_DECODED_COUNT: return fill_count(decoded_, data, size);
        case VIDEO_HINT_PASS_OVER: pass_over_ = value; return 0;
        default: break;
    }
    if (!avc) return BUFSTREAM_NOT_SERVED;
    switch (code) {
        case VIDEO_SET_AVC_SETTING:
        case VIDEO_SELECT_AVC_MESSAGES: return 0;
        case VIDEO_GET_AVC_SPS:
            if (!format) return hand_out(nullptr, data, size);
            sps_record_.format = format->format;
            return hand_out(&sps_record_, data, size);
        case VIDEO_GET_AVC_PPS: return hand_out(current_ ? &pps_record_ : nullptr, data, size);
        case VIDEO_GET_AVC_FIELD_PAIR: {
            if (!current_ || !data || size < sizeof(avc_field_pair_record)) return 1;
            const avc_field_pair_record record{.second_field_type = current_->second_field_type};
            std::memcpy(data, &record, sizeof record);
            return 0;
        }
        case VIDEO_GET_AVC_MESSAGES: return messages(data, size);
        default: return BUFSTREAM_NOT_SERVED;
    }
}

uint32_t NalVideoDecoder::status() {
    finish_headers();
    while (ready_.empty() && send_pictures()) {
    }
    // After the end of the input every query waits for the next picture, so that a few suffice.
    if (input_ended_) take_held(/*all=*/false);
    if (ready_.empty()) return input_ended_ ? kDrainedStatus : 0;

    const std::shared_ptr<const StreamFormat> shown_format = current_ ? current_->facts.format : nullptr;
    current_ = std::move(ready_.front());
    ready_.pop_front();
    // The headers in force change with the first picture shown after them.
    if (current_->facts.format != shown_format) current_->facts.header_status |= VIDEO_STATUS_NEW_SEQUENCE;
    return status_of(*current_);
}

void NalVideoDecoder::restart() {
    finish_headers();
    splitter_->restart();
    times_.clear();
    last_time_.reset();
    waiting_.clear();
    ready_.clear();
    current_.reset();
    frames_.clear();
    last_first_field_.reset();
    send_parameter_sets_ = true;
    input_ended_ = false;
    taken_ = 0;
    pass_over_ = 0;
    output_.restart(backend_);
}

bool NalVideoDecoder::send_pictures() {
    auto picture = splitter_->next();
    if (!picture) return false;
    send(std::move(*picture));
    return true;
}

void NalVideoDecoder::send(CodedPicture picture) {
    const decoder_time time = times_.claim(picture.offset);
    const uint64_t tag = ++next_tag_;
    PictureFacts& facts = picture.facts;

    // The second field completes the picture of the first, which comes out once both are decoded.
    auto first = std::find_if(waiting_.rbegin(), waiting_.rend(),
                              [&](const OutPicture& out) { return last_first_field_ == out.tag; });
    bool pass_over = false;
    if (facts.second_field && first != waiting_.rend()) {
        first->facts.key = std::min(first->facts.key, facts.key);
        first->facts.decodable &= facts.decodable;
        first->facts.record.field_sequence = 1;
        first->second_field_type = facts.record.picture_type;
        last_first_field_.reset();
    } else {
        const bool field = facts.record.picture_structure != VIDEO_FRAME_PICTURE;
        last_first_field_ = field ? std::optional(tag) : std::nullopt;
        // Only a frame: the second field of a pair may refer to the first.
        pass_over = pass_over_ > 0 && !facts.referenced && !field;
        if (pass_over_ > 0) --pass_over_;
        if (facts.shown) {
            OutPicture& out = waiting_.emplace_back();
            out.tag = tag;
            out.time = time;
            out.messages = std::move(picture.messages);
            out.second_field_type = facts.record.picture_type;
            out.access_unit.is_idr = facts.idr;
            out.passed_over = pass_over;
            out.facts = std::move(facts);
        }
    }

    Bytes prefix;
    if (send_parameter_sets_ && !picture.has_parameter_sets) prefix = splitter_->parameter_sets();
    send_parameter_sets_ = false;
    backend().send(prefix, picture.bytes, static_cast<int64_t>(tag), frames_, pass_over);
    while (!frames_.empty()) {
        FramePtr frame = std::move(frames_.front());
        frames_.pop_front();
        place(std::move(frame));
    }
    give_up_stale();
}

void NalVideoDecoder::place(FramePtr frame) {
    ++decoded_;
    const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const OutPicture& out) {
        return static_cast<int64_t>(out.tag) == frame->pts;
    });
    if (found == waiting_.end()) return;  // Of a picture that was given up, or of none.
    OutPicture picture = std::move(*found);
    waiting_.erase(found);
    // The backend shows pictures in order: those before this one that have not come out never will.
    give_up_before(picture.facts.key);
    picture.frame = std::move(frame);
    ready_.push_back(std::move(picture));
}

void NalVideoDecoder::give_up_before(const DisplayKey& key) {
    std::vector<OutPicture> lost;
    for (auto at = waiting_.begin(); at != waiting_.end();) {
        if (at->facts.key < key) {
            lost.push_back(std::move(*at));
            at = waiting_.erase(at);
        } else {
            ++at;
        }
    }
    std::stable_sort(lost.begin(), lost.end(),
                     [](const OutPicture& a, const OutPicture& b) { return a.facts.key < b.facts.key; });
    for (OutPicture& picture : lost) ready_.push_back(std::move(picture));
}

void NalVideoDecoder::give_up_stale() {
    if (waiting_.empty() || next_tag_ - waiting_.front().tag <= kMaxHeldPictures) return;
    DisplayKey key = waiting_.front().facts.key;
    ++key.decode_index;  // With the stale picture itself.
    give_up_before(key);
}

uint32_t NalVideoDecoder::status_of(OutPicture& picture) {
    if (!picture.facts.decodable) picture.frame.reset();
    const AVFrame* frame = picture.frame.get();
    // One passed over is valid but has no pixels, which the caller said it would not copy.
    const bool passed_over = picture.passed_over && picture.facts.decodable && !frame;
    uint32_t status = output_.status_of(frame, frame && damaged(*frame), picture.facts.header_status,
                                        {.write = true, .passed_over = passed_over});
    // A picture that could not be written counts as not decoded.
    if ((status & VIDEO_STATUS_PICTURE_VALID) == 0) {
        status |= VIDEO_STATUS_ERRORS;
        picture.frame.reset();
    }
    return status;
}

void NalVideoDecoder::finish_headers() {
    if (!reading_headers_) return;
    reading_headers_ = false;
    splitter_->end_unit();
}

ThreadedBackend& NalVideoDecoder::backend() {
    if (!backend_) backend_ = std::make_unique<ThreadedBackend>(codec_.codec, output_.threads());
    return *backend_;
}

void NalVideoDecoder::take_held(bool all) {
    while ((all || ready_.empty()) && !waiting_.empty()) {
        FramePtr frame = backend().next_held();
        if (!frame) {
            give_up_before({.period = INT64_MAX});
            break;
        }
        place(std::move(frame));
    }
}

void NalVideoDecoder::after_end_of_input() {
    // What the backend holds comes out first; then it starts again, without the pictures that it had.
    take_held(/*all=*/true);
    if (!ready_.empty()) return;
    splitter_->restart();
    backend().flush();
    last_first_field_.reset();
    send_parameter_sets_ = true;
    input_ended_ = false;
}

uint32_t NalVideoDecoder::set_time(const void* data, uint32_t size) {
    decoder_time time;
    if (!read_record(data, size, time)) return 1;
    // The importer sends the time of a chunk again before each push of what the decoder left of it: that
    // is no time of the bytes that follow, which would give it to a second picture of the chunk.
    if (last_time_ && std::memcmp(&*last_time_, &time, sizeof time) == 0) return 0;
    last_time_ = time;
    times_.add(taken_, time);
    return 0;
}

uint32_t NalVideoDecoder::copy_picture(const void* data, uint32_t size) {
    return copy_picture_into(output_.writer(), current_ ? current_->frame.get() : nullptr, data, size);
}

uint32_t NalVideoDecoder::user_data(void* data, uint32_t size) const {
    return answer_user_data(
        current_ ? std::span<const uint8_t>(current_->messages) : std::span<const uint8_t>(), data, size);
}

uint32_t NalVideoDecoder::messages(void* data, uint32_t size) {
    if (!data || size < sizeof(avc_message_list)) return 1;
    avc_message_list list{};
    if (current_) {
        message_ = {.type = AVC_MESSAGE_ACCESS_UNIT, .record = &current_->access_unit};
        list = {.messages = &message_, .count = 1};
    }
    std::memcpy(data, &list, sizeof list);
    return 0;
}

}  // namespace trovix::vdec
