/*
 * Turns the heads of an MXF file's KLV packets into packet lists for streams whose packets follow
 * from the elements alone. A walk collects essence elements by key, either over the whole rest of
 * the file or over a given number of packets, and notes how it ended. That ending decides later
 * whether the walk may be used at all, and whether a stream's stated duration can be held against
 * it. The first packet, already read, then ties a stream to one key, and the elements after it
 * become packets whose times continue from its own.
 */
#include "modules/mxf_demux/essence_walk.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <span>

namespace trovix::demux {
namespace {

constexpr size_t kKeyBytes = 16;
// The key, the first length byte and up to eight more length bytes.
constexpr size_t kLongestHead = kKeyBytes + 9;
constexpr uint8_t kLabelPrefix[] = {0x06, 0x0E, 0x2B, 0x34};

/// A key of the generic container's essence elements (SMPTE 379M): 06.0E.2B.34.01.02.01.xx.0D.01.03.01.
bool is_essence_element(std::span<const uint8_t, kKeyBytes> key) {
    // Byte 7 may differ. The label prefix is not tested here, as the readers of the heads have
    // matched it.
    return key[4] == 0x01 && key[5] == 0x02 && key[8] == 0x0D && key[9] == 0x01 && key[10] == 0x03 &&
           key[11] == 0x01;
}

// libavcodec numbers its PCM codecs from the first audio id up to the first ADPCM one.
bool is_pcm(AVCodecID codec) { return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT; }

bool is_intra_video(const AVCodecParameters& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    return codec.codec_type == AVMEDIA_TYPE_VIDEO && descriptor &&
           (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
}

/// The stream's stated length in its time base, where it states one.
std::optional<int64_t> stated_duration(const AVStream& stream) {
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0) return std::nullopt;
    return stream.duration;
}

/// `whole`: the elements are the stream's last too, so that they must add up to its stated duration.
std::optional<StatedPackets> pcm_packets(std::span<const EssenceWalk::Element> rest, const AVStream& stream,
                                         const AVPacket& first, bool whole) {
    const AVCodecParameters& codec = *stream.codecpar;
    const int bits = av_get_bits_per_sample(codec.codec_id);
    const int64_t frame_bytes = int64_t{codec.ch_layout.nb_channels} * bits / 8;
    // Times are counted in samples, so the time base must be one over the sample rate. A codec
    // without a fixed sample size gives 0 bits and is refused here.
    if (frame_bytes <= 0 || bits % 8 != 0 || codec.sample_rate <= 0 || stream.time_base.num != 1 ||
        stream.time_base.den != codec.sample_rate || first.size % frame_bytes != 0)
        return std::nullopt;
    StatedPackets stated{.klv_samples = true};
    stated.packets.reserve(rest.size());
    // Stereo of 24 bits has 6 bytes a frame, so a first packet of 11520 bytes puts the next one
    // 1920 ticks later.
    int64_t pts = first.pts + first.size / frame_bytes;
    for (const EssenceWalk::Element& element : rest) {
        if (element.length <= 0 || element.length > INT32_MAX || element.length % frame_bytes != 0)
            return std::nullopt;
        const int64_t samples = element.length / frame_bytes;
        // The position is that of the key, while the size counts the value alone.
        stated.packets.push_back({.position = element.position,
                                  .size = static_cast<int32_t>(element.length),
                                  .pts = pts,
                                  .duration = samples,
                                  .key = true});
        pts += samples;
    }
    const std::optional<int64_t> duration = stated_duration(stream);
    // By now `pts` is the end of the last element, so the difference includes the first packet's
    // samples.
    if (whole && duration && pts - first.pts != *duration) return std::nullopt;
    return stated;
}

std::optional<StatedPackets> picture_packets(std::span<const EssenceWalk::Element> rest,
                                             const AVStream& stream, const AVPacket& first, bool whole) {
    const std::optional<int64_t> duration = stated_duration(stream);
    // One tick is one picture, and `rest` lacks the first: a duration of 250 needs 249 further
    // elements.
    if ((first.flags & AV_PKT_FLAG_KEY) == 0 || (whole && duration && std::ssize(rest) + 1 != *duration))
        return std::nullopt;
    StatedPackets stated{.klv_samples = true};
    stated.packets.reserve(rest.size());
    int64_t pts = first.pts;
    for (const EssenceWalk::Element& element : rest) {
        if (element.length <= 0 || element.length > INT32_MAX) return std::nullopt;
        stated.packets.push_back({.position = element.position,
                                  .size = static_cast<int32_t>(element.length),
                                  .pts = ++pts,
                                  .duration = 1,
                                  .key = true});
    }
    return stated;
}

/// The head of the KLV packet at `position`, whose value must end by `end`.
std::optional<WalkedKlv> head_at(ByteSource& file, int64_t position, int64_t end) {
    std::array<uint8_t, kLongestHead> head{};
    const int64_t got = position >= 0 && position < end ? file.read_at(position, head) : -1;
    // Near the end of the file fewer bytes than the longest head may come back; a key and one
    // length byte are the least that can be used.
    if (got <= int64_t{kKeyBytes} || !std::ranges::equal(kLabelPrefix, std::span(head).first<4>()))
        return std::nullopt;
    const uint8_t first = head[kKeyBytes];
    // BER length: below 0x80 the byte is the length itself. With 83 01 02 03, three bytes follow,
    // the length is 0x010203 = 66051 and the value begins 20 bytes after the key's start. A lone
    // 0x80 gives length 0.
    const size_t length_bytes = first & 0x80 ? first & 0x7F : 0;
    if (length_bytes > 8 || int64_t(kKeyBytes + 1 + length_bytes) > got) return std::nullopt;
    uint64_t length = first & 0x80 ? 0 : first;
    for (size_t i = 0; i < length_bytes; ++i) length = length << 8 | head[kKeyBytes + 1 + i];
    const int64_t value = position + int64_t(kKeyBytes + 1 + length_bytes);
    // A value that runs past the end: the file was cut inside it.
    if (length > static_cast<uint64_t>(end - value)) return std::nullopt;
    WalkedKlv found{.position = position, .value_position = value, .length = static_cast<int64_t>(length)};
    std::copy_n(head.begin(), kKeyBytes, found.key.begin());
    return found;
}

}  // namespace

EssenceWalk::EssenceWalk(ByteSource& file, int64_t start, const std::optional<Path>& name) {
    const int64_t end = file.size();
    // The walk stays empty and not whole, so no packets are stated from it.
    if (start < 0 || start > end) return;
    const KlvStep step = [end](ByteSource& source, int64_t at) { return head_at(source, at, end); };
    const KlvChain chain = walk_klv_chain(file, start, step, name);
    for (const WalkedKlv& head : chain.heads) add(head.key, head.position, head.length);
    end_at(chain.end, end);
}

EssenceWalk EssenceWalk::first_packets(ByteSource& file, int64_t start, size_t count) {
    EssenceWalk walk;
    const int64_t end = file.size();
    int64_t position = start;
    size_t walked = 0;
    for (; walked < count && position >= 0 && position < end; ++walked) {
        const std::optional<WalkedKlv> head = head_at(file, position, end);
        // A packet that doesn't lead forward would keep the loop in place. Leaving early keeps
        // `walked` below `count`, so the walk doesn't pass for a finished one.
        if (!head || head->next() <= position) break;
        walk.add(head->key, head->position, head->length);
        position = head->next();
    }
    walk.end_at(position, end);
    // Needs `end_at` first: a walk whose last packet also ends the file counts as whole, and its
    // durations can be checked.
    walk.first_packets_only_ = walked == count && !walk.whole_;
    return walk;
}

void EssenceWalk::add(std::span<const uint8_t, 16> key, int64_t position, int64_t length) {
    if (!is_essence_element(key)) return;
    Key copy{};
    std::ranges::copy(key, copy.begin());
    // Elements are kept in the order of the calls, so callers must add them in the file's order. A
    // key enters the map only with an element, hence a list that is found is never empty.
    elements_[copy].push_back({position, length});
}

const std::vector<EssenceWalk::Element>* EssenceWalk::elements(const Key& key) const {
    const auto found = elements_.find(key);
    return found != elements_.end() ? &found->second : nullptr;
}

bool walk_can_state(const AVStream& stream, const AVPacket& first) {
    const AVCodecParameters& codec = *stream.codecpar;
    const bool pcm = codec.codec_type == AVMEDIA_TYPE_AUDIO && is_pcm(codec.codec_id);
    return (pcm || is_intra_video(codec)) && first.pts != AV_NOPTS_VALUE && first.pos >= 0 && first.size > 0;
}

std::optional<StatedPackets> packets_of_essence_walk(ByteSource& file, const EssenceWalk& walk,
                                                     const AVStream& stream, const AVPacket& first) {
    // A walk that stopped at a damaged or cut packet has neither state and gives nothing.
    if (!(walk.whole() || walk.first_packets_only()) || !walk_can_state(stream, first)) return std::nullopt;
    EssenceWalk::Key key{};
    // The packet's position is taken as that of its key, so the 16 bytes there select the stream's
    // elements.
    if (file.read_at(first.pos, key) != std::ssize(key)) return std::nullopt;
    const std::vector<EssenceWalk::Element>* elements = walk.elements(key);
    // The first packet must be the value of the first element of its key, whole.
    if (!elements || elements->front().position != first.pos || elements->front().length != first.size)
        return std::nullopt;
    const auto rest = std::span(*elements).subspan(1);
    const bool whole = walk.whole();
    // `walk_can_state` has let through only PCM audio and intra-only video, so the type alone
    // decides.
    if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return pcm_packets(rest, stream, first, whole);
    return picture_packets(rest, stream, first, whole);
}

}  // namespace trovix::demux
