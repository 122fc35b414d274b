/*
 * Bridges sources that publish samples in blocks of their own size and callers that ask for any
 * number. Delivering and discarding run the same loop: refill the buffer if it is empty, take from
 * its front, repeat until the count is met. The leftover is a view into the buffer's storage and
 * outlives the call, so a request begins with what the previous one left.
 */
#include "audio/samples/sample_buffer.h"

#include <cstring>

#include "audio/audio_access.h"
#include "audio/audio_state.h"

namespace trovix {
namespace {

/// A source that publishes nothing so many times in a row is taken for one that is stuck.
constexpr int kMostEmptyPublications = 64;

/// Makes sure that the buffer holds samples, or says why it cannot: kEnd at the end of the stream.
Status refill(mpegInInfo& info, SampleSource source) {
    SampleBuffer& buffer = audio_of(info).sample_buffer;
    // The source runs only once the leftover is used up, because its call to prepare would drop
    // samples still waiting.
    for (int attempt = 0; buffer.empty(); ++attempt) {
        if (attempt == kMostEmptyPublications) return kFailed;
        if (const Status made = source(info); made != kOk) return made;
    }
    return kOk;
}

}  // namespace

std::span<uint8_t> SampleBuffer::prepare(const Host& host, size_t bytes) {
    // Cleared before the allocation, so that a failure leaves an empty buffer and no view of
    // replaced storage.
    leftover_ = {};
    leftover_time_ = kNoTime;
    if (bytes > storage_.size() && !storage_.allocate(host, bytes)) {
        host.fail("Unable to allocate memory for audio frame buffer");
        return {};
    }
    return storage_.span().first(bytes);
}

std::span<const uint8_t> SampleBuffer::take(const mpegInInfo& info, int64_t samples) {
    const size_t frame_bytes = info.bytes_per_sample_frame;
    if (frame_bytes == 0 || samples <= 0) return {};
    const size_t bytes = std::min(leftover_.size() / frame_bytes, static_cast<size_t>(samples)) * frame_bytes;
    const std::span<const uint8_t> taken = leftover_.first(bytes);
    leftover_ = leftover_.subspan(bytes);
    // A tail shorter than one sample frame could never be taken; kept, it would stop refill from
    // fetching and the callers' loops from ending.
    if (leftover_.size() < frame_bytes) leftover_ = {};
    const size_t taken_samples = bytes / frame_bytes;  // Whole sample frames only.
    if (leftover_time_ >= 0)
        leftover_time_ += static_cast<double>(taken_samples) * audio_of(info).stream.ticks_per_sample;
    return taken;
}

int32_t deliver_samples(mpegInInfo& info, SampleSource source, uint8_t* destination, int32_t count) {
    SampleBuffer& buffer = audio_of(info).sample_buffer;
    const size_t frame_bytes = info.bytes_per_sample_frame;
    const size_t wanted = static_cast<size_t>(std::max(count, 0)) * frame_bytes;
    size_t written = 0;
    int64_t first_time = kNoTime;
    while (written < wanted) {
        const Status filled = refill(info, source);
        if (filled == kEnd) {
            // The end of the audio: the rest of the request is silence.
            std::memset(destination + written, 0, wanted - written);
            written = wanted;
            break;
        }
        // Samples already copied have left the buffer, but the position and the returned byte
        // count stay unchanged.
        if (filled != kOk) return kSamplesFailed;
        // Read before take, which moves the time on.
        if (written == 0 && buffer.leftover_time() >= 0) first_time = truncated(buffer.leftover_time());
        const std::span<const uint8_t> part =
            buffer.take(info, static_cast<int64_t>((wanted - written) / frame_bytes));
        std::memcpy(destination + written, part.data(), part.size());
        written += part.size();
    }
    info.first_sample_pts = first_time;
    info.bytes_returned = static_cast<int32_t>(written);
    info.current_sample += count;
    return count;
}

bool discard_samples(mpegInInfo& info, SampleSource source, int64_t count) {
    SampleBuffer& buffer = audio_of(info).sample_buffer;
    while (count > 0) {
        const Status filled = refill(info, source);
        if (filled == kEnd) return true;
        if (filled != kOk) return false;
        // Dropping 1500 from blocks of 1152 takes 1152, then 348, and leaves 804 for the next
        // delivery.
        count -= static_cast<int64_t>(buffer.take(info, count).size() / info.bytes_per_sample_frame);
    }
    return true;
}

}  // namespace trovix
