// The packets of a program stream or an MPEG-1 system stream.
#pragma once

#include "modules/mp2_demux/packets/fragment_reader.h"

namespace trovix::mp2 {

class ProgramReader final : public FragmentReader {
public:
    /// The multiplex's cells, if it has any, are all that is read.
    ProgramReader(FileWindow& window, const Multiplex& multiplex, const NavigationSink& navigation)
        : window_(window),
          cells_(multiplex.cells),
          earliest_(multiplex.earliest_timestamp),
          navigation_(navigation) {}

    void seek(int64_t position) override;
    Status next(uint32_t pid, int64_t limit, Fragment& fragment) override;
    void set_clock_limit(int64_t clock) override { clock_limit_ = clock; }
    int64_t clock_stop() const override { return clock_stop_; }

private:
    /// Passes the packs that hold nothing for `pid`, where their form shows it at a glance.
    void pass_foreign_packs(uint32_t pid, int64_t limit);
    Status find_unit(int64_t limit, ByteSpan& unit);
    bool is_trustworthy(size_t unit_size);
    size_t size_within_damage(size_t unit_size);
    /// Whether a pack header, a packet or an end code begins at `offset`, which the bytes hold.
    static bool follows_unit(ByteSpan bytes, size_t offset);
    bool read_packet(ByteSpan unit, Fragment& fragment);
    Status read_rest_of_packet(Fragment& fragment);
    /// Moves on to the next cell at the end of one; false behind the last.
    bool stay_in_cells();
    /// Whether the pack header with which `unit` begins has a clock reference past the limit.
    bool is_past_clock_limit(ByteSpan unit) const;

    FileWindow& window_;
    const std::vector<Cell>& cells_;
    size_t cell_ = 0;
    const int64_t earliest_;
    const NavigationSink navigation_;
    int64_t position_ = 0;
    int64_t sought_ = 0;
    int64_t pack_position_ = -1;  ///< Of the pack header that ends at `position_`.
    bool in_sync_ = false;
    size_t missing_bytes_ = 0;  ///< Of the packet in which the file ended.
    uint32_t cut_pid_ = 0;
    int64_t clock_limit_ = kNoLimit;
    int64_t clock_stop_ = -1;
};

/// Hands the fragment to the sink if it is a navigation packet.
void pass_on_navigation(const NavigationSink& sink, const Fragment& fragment);

}  // namespace trovix::mp2
