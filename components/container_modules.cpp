/*
 * Loads demuxer modules to be kept in a table, and finds out which decoder modules can be loaded
 * at all. The demuxer loaders go through load_into, which replaces the member of the table.
 * probe_decoders uses loads and loads_first, which let go of each module at once and keep only a
 * yes or no.
 */
#include "components/container_modules.h"

namespace trovix {
namespace {

// After a failed load the member is empty; the earlier module does not come back. No reporter is
// passed on, so a failure shows only in the result.
template <class Entries>
int32_t load_into(LoadedModule<Entries>& member, const ModuleKind& kind, const ComponentPathTable& paths) {
    member = {};  // The earlier module of this kind goes first.
    member = load_module<Entries>(kind, {paths});
    return member ? 0 : 1;
}

// The loaded module is a temporary, released before the function returns.
template <class Entries>
bool loads(const ModuleKind& kind, const ComponentPathTable& paths) {
    return static_cast<bool>(load_module<Entries>(kind, {paths}));
}

template <class Entries>
bool loads_first(std::span<const ModuleKind> kinds, const ComponentPathTable& paths) {
    return static_cast<bool>(load_first_module<Entries>(kinds, {paths}));
}

}  // namespace

// In this and the loaders below, the entries type comes from the member and the kind is an
// ordinary argument. The compiler does not notice a kind paired with the wrong member.
int32_t load_demuxer_mp2(DemuxerModuleTable& table, const ComponentPathTable& paths) {
    return load_into(table.mp2, module_kinds::container_mp2_demux, paths);
}
int32_t load_demuxer_mxf(DemuxerModuleTable& table, const ComponentPathTable& paths) {
    return load_into(table.mxf, module_kinds::container_mxf_demux, paths);
}
int32_t load_demuxer_mp4(DemuxerModuleTable& table, const ComponentPathTable& paths) {
    return load_into(table.mp4, module_kinds::container_mp4_demux, paths);
}
int32_t load_demuxer_dmf(DemuxerModuleTable& table, const ComponentPathTable& paths) {
    return load_into(table.dmf, module_kinds::dmf_demux, paths);
}
int32_t load_demuxer_asf(DemuxerModuleTable& table, const ComponentPathTable& paths) {
    return load_into(table.asf, module_kinds::container_asf_demux, paths);
}

DecoderAvailability probe_decoders(const ComponentPathTable& paths) {
    using namespace module_kinds;
    // Starts at zero, so an index that no ComponentId uses, such as 4, reads as not available.
    DecoderAvailability table{};
    struct Single {
        const ModuleKind& kind;
        ComponentId id;
    };
    // Kinds with one module to try. Those with several editions or a loader of their own follow
    // below.
    const Single singles[] = {
        {aac_adec, ComponentId::aac},   {amr_adec, ComponentId::amr},
        {dd_adec, ComponentId::dd},     {mpa_adec, ComponentId::mpa},
        {wma_adec, ComponentId::wma},   {subtitle_sdec, ComponentId::subtitle},
        {mp2v_vdec, ComponentId::mp2v}, {prores_vdec, ComponentId::prores},
        {mp4v_vdec, ComponentId::mp4v}, {j2k_vdec, ComponentId::j2k},
        {mjpg_vdec, ComponentId::mjpg}, {vc1_vdec, ComponentId::vc1},
        {vc3_vdec, ComponentId::vc3},
    };
    for (const Single& one : singles) available(table, one.id) = loads<create_decoder_fn>(one.kind, paths);
    available(table, ComponentId::ddp) = static_cast<bool>(load_ddp_module({paths}));
    available(table, ComponentId::avc) = loads_first<create_decoder_fn>(avc_vdec_editions, paths);
    available(table, ComponentId::mvc) = loads_first<create_decoder_fn>(mvc_vdec_editions, paths);
    available(table, ComponentId::hevc) = loads_first<create_decoder_fn>(hevc_vdec_editions, paths);
    // Has to keep the order of dv_vdec_by_rate, as both are walked with one index: element 0 fills
    // index 18, element 2 index 20.
    const DecoderSlot dv_slots[] = {DecoderSlot::dv100, DecoderSlot::dv50, DecoderSlot::dv25};
    for (size_t i = 0; i < dv_vdec_by_rate.size(); ++i) {
        table[static_cast<size_t>(dv_slots[i])] = loads<dv_dec_struct>(dv_vdec_by_rate[i], paths);
    }
    return table;
}

}  // namespace trovix
