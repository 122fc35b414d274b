#include "modules/mp2_demux/packets/packet_reader.h"

#include <algorithm>

#include "modules/mp2_demux/packets/pes.h"

namespace trovix::mp2 {
namespace {

/// How far past its limit a reader looks: a pack of a DVD (2048 bytes) and the start code behind it, which
/// tell it whether the next pack is one to pass. A fragment that begins by the limit is read whole all the
/// same, however far it reaches.
constexpr int64_t kLookPastLimit = 2048 + 8;

/// Reading bounded by `limit` reads ahead of it no further than it may look: a search window does not read
/// the bytes of the window above it.
void bound_read_ahead(FileWindow& window, int64_t limit) {
    const bool unbounded = limit >= FileWindow::kNoReadEnd - kLookPastLimit;
    window.set_read_end(unbounded ? FileWindow::kNoReadEnd : limit + kLookPastLimit);
}

}  // namespace

PacketReader::PacketReader(const Multiplex& multiplex, std::unique_ptr<ByteSource> source,
                           std::span<const Stream* const> streams, const NavigationSink& navigation)
    : multiplex_(multiplex),
      window_(std::move(source)),
      fragments_(make_fragment_reader(window_, multiplex, navigation)) {
    for (const Stream* stream : streams)
        tracks_.push_back({stream, PesAssembler(stream->private_header_size)});
}

Status PacketReader::seek(int64_t position) {
    constexpr int64_t kBeyondAnyFile = int64_t{1} << 60;
    position = std::clamp<int64_t>(position, 0, kBeyondAnyFile);
    for (Track& track : tracks_) {
        track.assembler.reset();
        track.joined.clear();
    }
    fragments_->seek(position);
    // The bound of a reading before the seek is not this one's.
    window_.set_read_end(FileWindow::kNoReadEnd);
    // One read serves this test and the look-back of a program stream's reader.
    const size_t before = std::min<size_t>(position, kLargestPackHeader);
    const bool exists = window_.at(position - static_cast<int64_t>(before), before + 1).size() > before;
    if (exists) return kOk;
    return position >= multiplex_.size ? kEnd : end_or_failure(window_);
}

Status PacketReader::next(Packet& packet, int64_t limit, int64_t clock) {
    if (multiplex_.kind == MPEG_FILE_ELEMENTARY) return next_block(packet, limit);
    for (;;) {
        if (const Status status = next_assembled(packet, limit, clock); status != kOk) return status;
        for (int64_t* time : {&packet.pts, &packet.dts}) {
            if (*time < 0) continue;
            *time = std::max<int64_t>(
                0, unwrapped_time(*time, multiplex_.earliest_timestamp) + packet.time_offset);
        }
        Track& track = tracks_[current_];
        if (track.stream->codec != Codec::subpicture) return kOk;
        if (join_subpicture(track, packet)) {
            whole_.swap(track.joined);
            track.joined.clear();
            return kOk;
        }
    }
}

Status PacketReader::next_block(Packet& packet, int64_t limit) {
    Fragment block;
    bound_read_ahead(window_, limit);
    if (const Status status = fragments_->next(kEveryPid, limit, block); status != kOk) return status;
    whole_.assign(block.bytes.begin(), block.bytes.end());
    packet = {.payload = whole_,
              .whole_size = whole_.size(),
              .position = block.position,
              .byte_position = block.position,
              .starts = true};
    return kOk;
}

bool PacketReader::is_joining() const {
    return std::ranges::any_of(tracks_, [](const Track& track) { return !track.joined.empty(); });
}

Status PacketReader::next_assembled(Packet& packet, int64_t limit, int64_t clock) {
    const uint32_t pid = tracks_.size() == 1 ? tracks_.front().stream->pid : kEveryPid;
    std::optional<Packet> taken;
    while (!taken) {
        PesAssembler& assembler = tracks_[current_].assembler;
        // A subpicture unit of which a packet has been read is finished beyond the limit and the clock, so
        // that a reading bounded by either gives every unit that begins within it.
        const bool joining = is_joining();
        if (!joining && assembler.is_pending() && assembler.position() > limit) return kEnd;
        if (assembler.is_complete()) {
            taken = assembler.take();
            continue;
        }
        Fragment fragment;
        const bool finishing = assembler.is_pending();
        const int64_t bound = finishing || joining ? kNoLimit : limit;
        fragments_->set_clock_limit(finishing || joining ? kNoLimit : clock);
        bound_read_ahead(window_, bound);
        const Status status = fragments_->next(pid, bound, fragment);
        if (status == kFailed) return kFailed;
        taken = status == kOk ? add(fragment) : take_unfinished();
        if (status == kEnd && !taken) return kEnd;
    }
    packet = *taken;
    return kOk;
}

/// Gives the packet of open length that the fragment ends, if any.
std::optional<Packet> PacketReader::add(const Fragment& fragment) {
    const auto track = std::ranges::find(tracks_, fragment.pid, [](const Track& t) { return t.stream->pid; });
    if (track == tracks_.end()) return {};
    current_ = track - tracks_.begin();
    const std::optional<Packet> ended = fragment.starts ? track->assembler.take() : std::nullopt;
    track->assembler.add(fragment);
    return ended;
}

std::optional<Packet> PacketReader::take_unfinished() {
    for (size_t index = 0; index < tracks_.size(); ++index) {
        if (std::optional<Packet> packet = tracks_[index].assembler.take()) {
            current_ = index;
            return packet;
        }
    }
    return {};
}

/// True when the packet completes a unit, which it then describes. Only a unit's first packet has a time.
bool PacketReader::join_subpicture(Track& track, Packet& packet) {
    if (packet.pts >= 0) {
        track.subpicture = packet;
        track.joined.assign(packet.private_header.begin(), packet.private_header.end());
    } else if (track.joined.empty()) {
        return false;
    }
    track.joined.insert(track.joined.end(), packet.payload.begin(), packet.payload.end());
    const size_t header_size = track.stream->private_header_size;
    const ByteSpan unit = ByteSpan(track.joined).subspan(header_size);
    if (unit.size() < 2 || unit.size() < big_endian<2>(unit)) return false;
    packet = track.subpicture;
    packet.private_header = ByteSpan(track.joined).first(header_size);
    packet.payload = unit;
    packet.whole_size = unit.size();
    return true;
}

}  // namespace trovix::mp2
