#include "modules/demux_core/sample_source.h"

#include <algorithm>
#include <array>
#include <utility>

#include "modules/ffmpeg/backend.h"

namespace trovix::demux {
namespace {

/// For samples that lie in the file in one piece, where the scan has found them.
class DirectSource final : public SampleSource {
public:
    DirectSource(std::unique_ptr<ByteSource> file, const Track& track)
        : file_(std::move(file)), track_(track) {}

    std::optional<ByteSpan> read(size_t index) override {
        const Sample& sample = track_.samples[index];
        bytes_.resize(static_cast<size_t>(sample.size));
        if (file_->read_at(sample.file_position, bytes_) != sample.size) return std::nullopt;
        return bytes_;
    }

private:
    std::unique_ptr<ByteSource> file_;
    const Track& track_;
    Bytes bytes_;
};

/// For samples that are each the value of a KLV packet (SMPTE 336M) at its position, as frame-wrapped MXF
/// essence is: every key must be the first sample's, so that a position that a table got wrong gives a
/// failure rather than another stream's bytes.
class KlvSource final : public SampleSource {
public:
    KlvSource(std::unique_ptr<ByteSource> file, const Track& track) : file_(std::move(file)), track_(track) {}

    std::optional<ByteSpan> read(size_t index) override {
        if (!key_) {
            if (!read_value(track_.samples[0])) return std::nullopt;
            key_ = last_key_;
        }
        const std::optional<ByteSpan> value = read_value(track_.samples[index]);
        return value && last_key_ == *key_ ? value : std::nullopt;
    }

private:
    static constexpr size_t kKeyBytes = 16;
    static constexpr size_t kLongestHead = kKeyBytes + 9;
    static constexpr int32_t kLongestGuess = 64 << 20;
    static constexpr uint64_t kLongestValue = 1 << 30;
    using Key = std::array<uint8_t, kKeyBytes>;

    /// The key, the length and as many bytes as the sample is thought to hold are read at once.
    std::optional<ByteSpan> read_value(const Sample& sample) {
        bytes_.resize(kLongestHead + static_cast<size_t>(std::clamp<int32_t>(sample.size, 0, kLongestGuess)));
        const int64_t got = file_->read_at(sample.file_position, bytes_);
        if (got < int64_t{kKeyBytes + 1}) return std::nullopt;
        const uint8_t first = bytes_[kKeyBytes];
        const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
        const size_t head = kKeyBytes + 1 + length_bytes;
        if (length_bytes > 8 || std::cmp_greater(head, got)) return std::nullopt;
        uint64_t length = first & 0x80 ? 0 : first;
        for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | bytes_[kKeyBytes + 1 + i];
        if (length > kLongestValue) return std::nullopt;
        std::copy_n(bytes_.begin(), kKeyBytes, last_key_.begin());
        const size_t wanted = head + static_cast<size_t>(length);
        if (std::cmp_less(got, wanted)) {
            const auto held = static_cast<size_t>(got);
            bytes_.resize(wanted);
            const int64_t rest = file_->read_at(sample.file_position + static_cast<int64_t>(held),
                                                std::span(bytes_).subspan(held));
            if (std::cmp_not_equal(rest, wanted - held)) return std::nullopt;
        }
        return ByteSpan(bytes_).subspan(head, static_cast<size_t>(length));
    }

    std::unique_ptr<ByteSource> file_;
    const Track& track_;
    Bytes bytes_;
    std::optional<Key> key_;
    Key last_key_{};
};

/// For samples that the backend must put together. Its seeks are inexact and don't tell where they led, so
/// the packets that follow one are looked up among the track's samples.
class BackendSource final : public SampleSource {
public:
    BackendSource(std::unique_ptr<ByteSource> file, const FileOrigin& origin, const Track& track)
        : file_(std::move(file)), origin_(origin), track_(track) {
        for (uint32_t index = 0; index < track.samples.size(); ++index) by_position_.push_back(index);
        std::ranges::stable_sort(by_position_, {}, PositionOf{track_});
    }

    std::optional<ByteSpan> read(size_t index) override {
        if (held_ == index) return payload_of(*packet_);
        const bool ahead = next_ && *next_ <= index && index - *next_ <= kLongestReadAhead;
        bool found = ahead && read_up_to(index);
        for (size_t back = 0; !found && back < index; back = back * 4 + 1) {
            found = seek_before(index - back) && read_up_to(index);
        }
        found = found || (restart() && read_up_to(index));
        if (found) return payload_of(*packet_);
        context_.reset();
        held_ = next_ = std::nullopt;
        return std::nullopt;
    }

private:
    static constexpr size_t kLongestReadAhead = 16;

    struct PositionOf {
        const Track& track;
        int64_t operator()(uint32_t index) const { return track.samples[index].file_position; }
    };

    bool restart() {
        context_ = FormatContext::open(*file_, origin_);
        if (!context_) return false;
        for (AVStream* stream : context_->streams()) {
            if (stream->index != track_.backend_index) stream->discard = AVDISCARD_ALL;
        }
        add_seek_points();
        held_ = std::nullopt;
        next_ = 0;
        return true;
    }

    // A Matroska file has cues for its video at best; without these a seek would read all that lies before.
    void add_seek_points() {
        if (track_.backend_index >= std::ssize(context_->streams())) return;
        AVStream* stream = context_->streams()[static_cast<size_t>(track_.backend_index)];
        for (const SeekPoint& point : track_.seek_points) {
            av_add_index_entry(stream, point.position, point.stamp, 0, 0, AVINDEX_KEYFRAME);
        }
    }

    bool seek_before(size_t index) {
        if (!context_ && !restart()) return false;
        while (index > 0 && !(track_.samples[index].key && track_.samples[index].stamp != AV_NOPTS_VALUE))
            --index;
        held_ = next_ = std::nullopt;
        const int64_t stamp = track_.samples[index].stamp;
        return index > 0 &&
               av_seek_frame(context_->get(), track_.backend_index, stamp, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    /// False when the sample was passed or never came.
    bool read_up_to(size_t index) {
        held_ = std::nullopt;
        while (context_->read(*packet_)) {
            if (packet_->stream_index != track_.backend_index) continue;
            const bool in_sequence = next_ && *next_ < track_.samples.size() && holds(track_.samples[*next_]);
            const std::optional<size_t> found = in_sequence ? next_ : look_up_packet();
            next_ = found ? std::optional(*found + 1) : std::nullopt;
            if (found && *found >= index) {
                held_ = found;
                return *found == index;
            }
        }
        return false;
    }

    bool holds(const Sample& sample) const {
        return sample.file_position == packet_->pos && sample.size == packet_->size;
    }

    /// Samples that share a position are told apart by their stamps.
    std::optional<size_t> look_up_packet() const {
        if (packet_->pos < 0) return std::nullopt;
        const PositionOf position{track_};
        const int64_t wanted = packet_->pos;
        const auto first = std::partition_point(by_position_.begin(), by_position_.end(),
                                                [&](uint32_t index) { return position(index) < wanted; });
        const auto last = std::partition_point(first, by_position_.end(),
                                               [&](uint32_t index) { return position(index) == wanted; });
        const bool alone = last - first == 1;
        const auto found = std::find_if(first, last, [&](uint32_t index) {
            const Sample& sample = track_.samples[index];
            return holds(sample) && (alone || sample.stamp == stamp_of(*packet_));
        });
        return found != last ? std::optional<size_t>(*found) : std::nullopt;
    }

    std::unique_ptr<ByteSource> file_;
    const FileOrigin& origin_;
    const Track& track_;
    std::vector<uint32_t> by_position_;
    std::unique_ptr<FormatContext> context_;
    ffmpeg::PacketPtr packet_ = ffmpeg::make_packet();
    std::optional<size_t> held_;  ///< The sample that is in `packet_`.
    std::optional<size_t> next_;  ///< The sample that the context gives next, when that is known.
};

}  // namespace

std::unique_ptr<SampleSource> open_sample_source(const FileOrigin& origin, const Track& track) {
    auto file = open_byte_source(origin.access, origin.name);
    if (!file) return nullptr;
    if (origin.format == FileFormat::mp4) return std::make_unique<DirectSource>(std::move(file), track);
    if (track.klv_samples) return std::make_unique<KlvSource>(std::move(file), track);
    return std::make_unique<BackendSource>(std::move(file), origin, track);
}

}  // namespace trovix::demux
