// The container family's parser: whole access units, with the index's times.
#pragma once

#include <deque>

#include "modules/mp2_demux/index/unit_index.h"
#include "modules/mp2_demux/parser.h"

namespace trovix::mp2 {

class UnitParser final : public Parser {
public:
    /// The index must outlive the parser.
    UnitParser(const Multiplex& multiplex, const Stream& stream, std::unique_ptr<ByteSource> source,
               bufstream& packets, UnitIndex& index);

    /// Goes on with that unit of the index.
    Status seek_to_unit(uint32_t unit);
    /// Goes on with the first unit that begins in a packet at or after the position.
    Status seek(int64_t position) override;
    UnitIndex& index() { return index_; }

protected:
    Status next(demux_packet& packet, sample_timing& timing) override;

private:
    Status next_unit();
    /// The index's record of the unit just read, which may not be the one it expected.
    std::optional<UnitRecord> record_of_current();

    UnitIndex& index_;
    std::unique_ptr<UnitFramer> framer_;
    std::deque<AccessUnit> ready_;
    AccessUnit current_;
    uint32_t number_ = 0;  ///< Of the next unit.
};

}  // namespace trovix::mp2
