// The program association and program map tables of a transport stream (ISO/IEC 13818-1 2.4.4).
#pragma once

#include <map>

#include "modules/mp2_demux/packets/fragment_reader.h"

namespace trovix::mp2 {

class ProgramTables {
public:
    /// False when the fragment belongs to no table.
    bool add(const Fragment& fragment);
    /// Whether every program that was announced has its map.
    bool is_complete() const;
    /// In the order of the association table; one without a map has no streams.
    const std::vector<Program>& programs() const { return programs_; }

private:
    void read_sections(uint32_t pid);
    void read_association(ByteSpan body);
    void read_map(uint32_t program_number, ByteSpan body);

    /// For each PID that carries tables, the bytes from the start of its next section.
    std::map<uint32_t, std::vector<uint8_t>> sections_{{0, {}}};
    std::vector<Program> programs_;
};

}  // namespace trovix::mp2
