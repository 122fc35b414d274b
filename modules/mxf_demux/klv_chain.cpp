#include "modules/mxf_demux/klv_chain.h"

#include <algorithm>
#include <thread>

#include "platform/os/os.h"

namespace trovix::demux {
namespace {

/// A piece that is worth a thread of its own: some 250 elements of pictures of a few KiB, each a read.
constexpr int64_t kShortestPiece = int64_t{2} << 20;
constexpr int64_t kMostPieces = 8;
/// Where a piece's walk looks for its first packet: from 16 KiB up to 1 MiB. A piece whose first one lies
/// further, behind long elements, is walked from the start's side, which takes few reads there.
constexpr int64_t kFirstWindow = int64_t{16} << 10;
constexpr int64_t kLongestLook = int64_t{1} << 20;
constexpr uint8_t kLabelPrefix[] = {0x06, 0x0E, 0x2B, 0x34};

/// The packets from `from` up to the first position at or after `until`.
KlvChain walk_piece(ByteSource& file, int64_t from, int64_t until, const KlvStep& step) {
    KlvChain chain{.end = from};
    while (chain.end < until) {
        const std::optional<WalkedKlv> head = step(file, chain.end);
        if (!head || head->next() <= chain.end) break;
        chain.heads.push_back(*head);
        chain.end = head->next();
    }
    return chain;
}

/// The first position in [from, until) where a packet begins that is followed by another: a key's first
/// bytes in the value of an element are not taken for one. The bytes are looked at in windows that grow
/// fourfold, since most elements are short.
std::optional<int64_t> first_packet(ByteSource& file, int64_t from, int64_t until, const KlvStep& step) {
    std::vector<uint8_t> window;
    for (int64_t at = from, length = kFirstWindow; at < until && at - from < kLongestLook; length *= 4) {
        window.resize(static_cast<size_t>(length));
        const int64_t got = file.read_at(at, window);
        if (got < std::ssize(kLabelPrefix)) return std::nullopt;
        const auto bytes = std::span(window).first(static_cast<size_t>(got));
        for (auto found = bytes.begin(); (found = std::search(found, bytes.end(), std::begin(kLabelPrefix),
                                                              std::end(kLabelPrefix))) != bytes.end();
             ++found) {
            const int64_t position = at + (found - bytes.begin());
            if (position >= until) return std::nullopt;
            const std::optional<WalkedKlv> head = step(file, position);
            if (head && head->next() > position && step(file, head->next())) return position;
        }
        // A prefix may begin in the last bytes of the window.
        at += got - (std::ssize(kLabelPrefix) - 1);
    }
    return std::nullopt;
}

/// Threads that are joined before they go, also when the walk from the start fails.
class JoinedThreads {
public:
    JoinedThreads() = default;
    JoinedThreads(const JoinedThreads&) = delete;
    JoinedThreads& operator=(const JoinedThreads&) = delete;
    ~JoinedThreads() { join(); }

    std::vector<std::thread>& threads() { return threads_; }
    void join() {
        for (std::thread& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

int64_t walk_pieces(int64_t bytes) {
    const auto cores = static_cast<int64_t>(get_cpu_count(CpuCount::process_affinity));
    return std::clamp<int64_t>(std::min(cores, bytes / kShortestPiece), 1, kMostPieces);
}

KlvChain walk_klv_chain(ByteSource& file, int64_t start, const KlvStep& step, const std::optional<Path>& name,
                        std::optional<int64_t> pieces) {
    const int64_t size = file.size();
    if (!name || size <= start) pieces = 1;
    pieces = std::clamp<int64_t>(pieces.value_or(walk_pieces(size - start)), 1,
                                 std::max<int64_t>(size - start, 1));
    std::vector<int64_t> bounds;
    for (int64_t piece = 0; piece < *pieces; ++piece)
        bounds.push_back(start + (size - start) / *pieces * piece);
    bounds.push_back(*pieces > 1 ? size : INT64_MAX);

    // Piece n is walked on a thread from the first packet found in it; a piece whose thread could not start
    // or whose walk failed has no packets, and is walked from the start's side alone.
    std::vector<std::optional<KlvChain>> walked(static_cast<size_t>(*pieces));
    JoinedThreads helpers;
    std::vector<std::thread>& threads = helpers.threads();
    threads.reserve(walked.size());
    for (size_t piece = 1; piece < walked.size(); ++piece) {
        try {
            threads.emplace_back([&, piece] {
                try {
                    // A handle of another length is not on the file that is walked.
                    const std::unique_ptr<ByteSource> own = open_byte_source(FileSystemAccess{}, *name);
                    const std::optional<int64_t> first =
                        own && own->size() == size
                            ? first_packet(*own, bounds[piece], bounds[piece + 1], step)
                            : std::nullopt;
                    if (first) walked[piece] = walk_piece(*own, *first, bounds[piece + 1], step);
                } catch (...) {
                    walked[piece].reset();
                }
            });
        } catch (...) {
            break;  // No more threads: the rest is walked from the start.
        }
    }
    KlvChain chain = walk_piece(file, start, bounds[1], step);
    helpers.join();
    size_t heads = chain.heads.size();
    for (const std::optional<KlvChain>& other : walked) heads += other ? other->heads.size() : 0;
    chain.heads.reserve(heads);

    // The walk from the start goes on where it stopped; where it comes to a packet of another piece's walk,
    // it takes that walk's packets from there, which are those that it would find.
    while (chain.end >= bounds[1] && chain.end < size) {
        const auto piece =
            static_cast<size_t>(std::ranges::upper_bound(bounds, chain.end) - bounds.begin() - 1);
        if (piece < walked.size() && walked[piece]) {
            const KlvChain& other = *walked[piece];
            const auto met = std::ranges::lower_bound(other.heads, chain.end, {}, &WalkedKlv::position);
            if (met != other.heads.end() && met->position == chain.end) {
                chain.heads.insert(chain.heads.end(), met, other.heads.end());
                chain.end = other.end;
                continue;
            }
        }
        const std::optional<WalkedKlv> head = step(file, chain.end);
        if (!head || head->next() <= chain.end) break;
        chain.heads.push_back(*head);
        chain.end = head->next();
    }
    return chain;
}

}  // namespace trovix::demux
