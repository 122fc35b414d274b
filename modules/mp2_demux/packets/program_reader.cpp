#include "modules/mp2_demux/packets/program_reader.h"

#include <algorithm>
#include <optional>

#include "modules/mp2_demux/packets/pes.h"
#include "parsers/base/start_code.h"

namespace trovix::mp2 {
namespace {

/// The packs of DVD-Video are sectors of 2048 bytes; so are those of most program streams written for it.
constexpr size_t kDvdPackSize = 2048;

/// The stream of the only packet in the pack with which `bytes` begins, when that is an MPEG-2 pack of
/// kDvdPackSize bytes without a system header, followed by the next pack header, and holds one packet and
/// at most a padding packet behind it: what reading its packets one by one would give it to. Packets that
/// such reading passes on to no stream (a private stream 1 packet without its sub-stream id) give
/// kPaddingStream. Nothing for any other form, and for a navigation pack, which is handed on as it is read.
std::optional<uint32_t> sole_packet_pid(ByteSpan bytes) {
    if (bytes.size() < kDvdPackSize + SPL::kStartCodeSize || !SPL::has_start_code(bytes, kPackStart) ||
        !is_mpeg2_pack(bytes) || !SPL::has_start_code(bytes.subspan(kDvdPackSize), kPackStart))
        return {};
    const ByteSpan packet = bytes.first(kDvdPackSize).subspan(program_unit_size(bytes));
    if (packet.size() < kPesPrefixSize || !SPL::has_start_code_prefix(packet)) return {};
    const uint8_t id = packet[3];
    const size_t size = stated_packet_size(packet);
    if (id < kProgramStreamMap || id == kPrivateStream2 || size > packet.size()) return {};
    if (size < packet.size()) {
        const ByteSpan padding = packet.subspan(size);
        if (padding.size() < kPesPrefixSize || !SPL::has_start_code(padding, kPaddingStream) ||
            stated_packet_size(padding) != padding.size())
            return {};
    }
    if (id != kPrivateStream1) return id;
    const std::optional<PesHeader> header = parse_pes_header(packet.first(size));
    if (!header || header->size >= size) return kPaddingStream;
    return sub_stream_pid(id, packet[header->size]);
}

}  // namespace

void pass_on_navigation(const NavigationSink& sink, const Fragment& fragment) {
    const bool is_pci = fragment.pid == kPciPid;
    const mpeg_navigation_fn receiver = is_pci ? sink.pci : fragment.pid == kDsiPid ? sink.dsi : nullptr;
    if (!receiver || !fragment.starts) return;
    const ByteSpan data = fragment.bytes.subspan(kPesPrefixSize + 1);
    const size_t most = is_pci ? DVD_PCI_BYTES : DVD_DSI_BYTES;
    receiver(sink.context, data.data(), static_cast<uint32_t>(std::min(data.size(), most)));
}

void ProgramReader::seek(int64_t position) {
    // Starting a little early shows whether the next packet is the first of a pack that began before.
    position_ = std::max<int64_t>(0, position - static_cast<int64_t>(kLargestPackHeader));
    sought_ = position;
    // The cell that holds the position, else the first that follows it, in the order of playing.
    const auto holds = [&](const Cell& cell) { return position < cell.end && position >= cell.first; };
    auto cell = std::ranges::find_if(cells_, holds);
    if (cell == cells_.end())
        cell = std::ranges::find_if(cells_, [&](const Cell& c) { return c.first > position; });
    cell_ = static_cast<size_t>(cell - cells_.begin());
    if (cell != cells_.end()) position_ = std::max(position_, cell->first);
    pack_position_ = -1;
    in_sync_ = false;
    missing_bytes_ = 0;
}

Status ProgramReader::next(uint32_t pid, int64_t limit, Fragment& fragment) {
    clock_stop_ = -1;
    for (;;) {
        if (missing_bytes_ > 0) {
            if (const Status status = read_rest_of_packet(fragment); status != kOk) return status;
        } else {
            pass_foreign_packs(pid, limit);
            ByteSpan unit;
            if (const Status status = find_unit(limit, unit); status != kOk) return status;
            if (!read_packet(unit, fragment)) continue;
            pass_on_navigation(navigation_, fragment);
        }
        if (pid == kEveryPid || pid == fragment.pid) return kOk;
    }
}

/// A reader of one sub-stream of private stream 1 (a DVD's subpictures or audio) passes the packs that
/// hold only another stream's packet by looking at their headers, while they keep the form of DVD packs
/// (see sole_packet_pid); at any other form it reads on packet by packet. It stops where reading packet
/// by packet would give something or stop: at a pack of the stream, at a pack past the clock limit or the
/// position limit, and at the end of a cell.
void ProgramReader::pass_foreign_packs(uint32_t pid, int64_t limit) {
    if (pid >> 8 != kPrivateStream1) return;
    while (in_sync_ && pack_position_ < 0 && position_ <= limit) {
        const bool within_cell =
            cells_.empty() || (cell_ < cells_.size() && position_ >= cells_[cell_].first &&
                               position_ + static_cast<int64_t>(kDvdPackSize) <= cells_[cell_].end);
        if (!within_cell) return;
        const ByteSpan bytes = window_.at(position_, kDvdPackSize + SPL::kStartCodeSize);
        const std::optional<uint32_t> only = sole_packet_pid(bytes);
        if (!only || *only == pid || is_past_clock_limit(bytes)) return;
        position_ += static_cast<int64_t>(kDvdPackSize);
    }
}

/// Moves to the next pack header or packet and gives as much of it as the file has.
bool ProgramReader::stay_in_cells() {
    if (cells_.empty()) return true;
    if (cell_ < cells_.size() && position_ >= cells_[cell_].end) {
        ++cell_;
        if (cell_ < cells_.size()) position_ = cells_[cell_].first;
        pack_position_ = -1;
        in_sync_ = false;
    }
    return cell_ < cells_.size();
}

Status ProgramReader::find_unit(int64_t limit, ByteSpan& unit) {
    while (stay_in_cells() && (pack_position_ >= 0 ? pack_position_ : position_) <= limit) {
        const ByteSpan bytes = window_.at(position_, kLargestPackHeader);
        size_t size = program_unit_size(bytes);
        if (size == 0 && bytes.size() < kLargestPackHeader) return end_or_failure(window_);
        const size_t to_next_start_code =
            size > 0 ? 1 : std::min(SPL::find_start_code(bytes, 1), bytes.size() - 2);
        if (size > 0 && is_trustworthy(size)) {
            size = size_within_damage(size);
            unit = window_.at(position_, size);
            const bool is_cut = unit.size() < size;
            if (is_cut && (window_.failed() || unit.size() <= kLargestPesHeader))
                return end_or_failure(window_);
            unit = unit.first(std::min(size, unit.size()));
            missing_bytes_ = size - unit.size();
            in_sync_ = true;
            if (missing_bytes_ == 0 && is_past_clock_limit(unit)) {
                // Left unread, so that reading on without the limit begins with this pack.
                missing_bytes_ = 0;
                clock_stop_ = position_;
                return kEnd;
            }
            return kOk;
        }
        position_ += static_cast<int64_t>(to_next_start_code);
        pack_position_ = -1;
        in_sync_ = false;
    }
    return kEnd;
}

bool ProgramReader::is_past_clock_limit(ByteSpan unit) const {
    if (clock_limit_ == kNoLimit || unit[3] != kPackStart) return false;
    const int64_t clock = unwrapped_time(pack_clock_reference(unit), earliest_);
    if (clock < 0) return false;
    const int64_t offset = cell_ < cells_.size() ? cells_[cell_].time_offset : 0;
    return clock + offset > clock_limit_;
}

/// Audio payload can hold start codes, so one found by searching counts only if another unit follows it.
bool ProgramReader::is_trustworthy(size_t unit_size) {
    if (in_sync_ || position_ == sought_) return true;
    const ByteSpan bytes = window_.at(position_, unit_size + SPL::kStartCodeSize);
    if (bytes.size() < unit_size + SPL::kStartCodeSize) return bytes.size() >= unit_size || window_.failed();
    return follows_unit(bytes, unit_size);
}

bool ProgramReader::follows_unit(ByteSpan bytes, size_t offset) {
    const uint32_t following = big_endian<4>(bytes, offset);
    const bool is_zero_padding = following == 0;  // Video CDs
    return is_zero_padding || (following >> 8 == 1 && (following & 0xFF) >= kProgramEnd);
}

/// Damage that cuts bytes out of a packet makes its stated length run on over the packs behind it. Where
/// no unit follows the packet, it ends at the first pack header in it.
size_t ProgramReader::size_within_damage(size_t unit_size) {
    const ByteSpan bytes = window_.at(position_, unit_size + SPL::kStartCodeSize);
    if (bytes.size() < unit_size + SPL::kStartCodeSize || follows_unit(bytes, unit_size)) return unit_size;
    for (size_t at = SPL::find_start_code(bytes.first(unit_size), kPesPrefixSize); at < unit_size;
         at = SPL::find_start_code(bytes.first(unit_size), at + 1)) {
        if (bytes[at + SPL::kStartCodePrefixSize] == kPackStart && program_unit_size(bytes.subspan(at)) > 0) {
            in_sync_ = false;
            return at;
        }
    }
    return unit_size;
}

/// Passes the unit; true when it is a packet of some stream.
bool ProgramReader::read_packet(ByteSpan unit, Fragment& fragment) {
    const uint8_t code = unit[3];
    fragment = {.bytes = unit,
                .position = pack_position_ >= 0 ? pack_position_ : position_,
                .byte_position = position_,
                .time_offset = cell_ < cells_.size() ? cells_[cell_].time_offset : 0,
                .pid = code,
                .starts = true};
    pack_position_ = code == kPackStart ? position_ : -1;
    position_ += std::ssize(unit);
    cut_pid_ = kPaddingStream;
    if (code < kPrivateStream1 || code == kPaddingStream || fragment.position < sought_) return false;

    if (code == kPrivateStream1 || code == kPrivateStream2) {
        const std::optional<PesHeader> header = parse_pes_header(unit);
        if (!header || header->size >= unit.size()) return false;
        fragment.pid = sub_stream_pid(code, unit[header->size]);
    }
    cut_pid_ = fragment.pid;
    return true;
}

Status ProgramReader::read_rest_of_packet(Fragment& fragment) {
    const ByteSpan bytes = window_.at(position_, missing_bytes_);
    if (bytes.empty()) return end_or_failure(window_);
    fragment = {.bytes = bytes.first(std::min(missing_bytes_, bytes.size())),
                .position = position_,
                .byte_position = position_,
                .pid = cut_pid_};
    position_ += std::ssize(fragment.bytes);
    missing_bytes_ -= fragment.bytes.size();
    return kOk;
}

}  // namespace trovix::mp2
