// The modules of the container family: one demuxer table per context, and which decoders can be loaded.
#pragma once

#include <trovix/module/asf_demux.h>
#include <trovix/module/dmf_demux.h>
#include <trovix/module/mp2_demux.h>
#include <trovix/module/mp4_demux.h>
#include <trovix/module/mxf_demux.h>

#include <array>

#include "components/module_kinds.h"

namespace trovix {

/// A demuxer module stays loaded after its file is closed, until the next load of the same kind.
struct DemuxerModuleTable {
    LoadedModule<mp2_dmux_struct> mp2;
    LoadedModule<mxf_dmux_struct> mxf;
    LoadedModule<mp4_dmux_struct> mp4;
    LoadedModule<dmf_dmux_struct> dmf;
    LoadedModule<asf_dmux_struct> asf;
};

// Each answers 0 when the module is loaded with its required entries, 1 when it is not. They report nothing.
int32_t load_demuxer_mp2(DemuxerModuleTable& table, const ComponentPathTable& paths);
int32_t load_demuxer_mxf(DemuxerModuleTable& table, const ComponentPathTable& paths);
int32_t load_demuxer_mp4(DemuxerModuleTable& table, const ComponentPathTable& paths);
int32_t load_demuxer_dmf(DemuxerModuleTable& table, const ComponentPathTable& paths);
int32_t load_demuxer_asf(DemuxerModuleTable& table, const ComponentPathTable& paths);

/// Indexes of `DecoderAvailability`: a `ComponentId`, and the three DV modules at 18, 19 and 20.
enum class DecoderSlot : size_t { dv100 = 18, dv50 = 19, dv25 = 20 };
using DecoderAvailability = std::array<uint8_t, 21>;

inline uint8_t& available(DecoderAvailability& table, ComponentId id) {
    return table[static_cast<size_t>(id)];
}
inline uint8_t available(const DecoderAvailability& table, ComponentId id) {
    return table[static_cast<size_t>(id)];
}
inline uint8_t available(const DecoderAvailability& table, DecoderSlot slot) {
    return table[static_cast<size_t>(slot)];
}

/// Loads and unloads every decoder module once and answers which of them loaded with their entries.
DecoderAvailability probe_decoders(const ComponentPathTable& paths);

}  // namespace trovix
