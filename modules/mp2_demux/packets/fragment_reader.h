// The lowest layer of demultiplexing: the file as a sequence of pieces, each of one stream.
#pragma once

#include "modules/mp2_demux/multiplex.h"
#include "modules/mp2_demux/packets/file_window.h"
#include "platform/host/status.h"

namespace trovix::mp2 {

constexpr uint32_t kEveryPid = UINT32_MAX;
constexpr int64_t kNoLimit = INT64_MAX;

/// The payload of a transport packet, a packet of a program stream, or a block of an elementary stream.
struct Fragment {
    ByteSpan bytes;
    int64_t position = 0;  ///< A seek there finds it again.
    int64_t byte_position = 0;
    int64_t time_offset = 0;  ///< To be added to its times.
    uint32_t pid = 0;
    int8_t continuity = -1;  ///< Transport streams: the packet's counter.
    bool starts = false;     ///< A PES packet or a section begins here.
    bool scrambled = false;
};

class FragmentReader {
public:
    virtual ~FragmentReader() = default;

    /// Goes on with the first fragment whose position is at least `position`.
    virtual void seek(int64_t position) = 0;
    /// The next fragment of `pid`, valid until the window is used again. kEnd when the file ends or that
    /// fragment would lie beyond `limit`; neither is final.
    virtual Status next(uint32_t pid, int64_t limit, Fragment& fragment) = 0;
    /// Program streams: next() reports the end at a pack whose system clock reference, in ticks as the
    /// packets' times are, lies past `clock`; kNoLimit for none. Other kinds have no such clock here.
    virtual void set_clock_limit(int64_t /*clock*/) {}
    /// The position of the pack at which the last call of next() met the clock limit; -1 when it did not.
    virtual int64_t clock_stop() const { return -1; }
};

/// Gets the navigation packets that a reader of a program stream passes.
struct NavigationSink {
    mpeg_navigation_fn pci = nullptr;
    mpeg_navigation_fn dsi = nullptr;
    void* context = nullptr;
};

/// A reader that stands at the start of the media data. The window and the multiplex must outlive it.
std::unique_ptr<FragmentReader> make_fragment_reader(FileWindow& window, const Multiplex& multiplex,
                                                     const NavigationSink& navigation = {});

/// The result of a reader that the window gave too few bytes.
inline Status end_or_failure(const FileWindow& window) { return window.failed() ? kFailed : kEnd; }

}  // namespace trovix::mp2
