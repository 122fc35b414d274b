// Every module that the library can load: its name, directory, version rule and entry points.
#pragma once

#include "components/module_loader.h"

namespace trovix::module_kinds {

/// With one creation entry each (`DecompressBuffer_MJPG` for mjpg_vdec).
extern const ModuleKind aac_adec, amr_adec, dd_adec, mpa_adec, wma_adec, subtitle_sdec, subpic_sdec,
    mp2v_vdec, mp2v_vdec_subpic, prores_vdec, mp4v_vdec, j2k_vdec, mjpg_vdec, vc1_vdec, vc3_vdec;
/// See load_ddp_module.
extern const ModuleKind ddp_adec;
/// With `avc_dec_struct` and `hevc_dec_struct`.
extern const ModuleKind avc_vdec_session, hevc_vdec_session;
/// The container family tries these names in turn, each with one creation entry.
extern const std::array<ModuleKind, 3> avc_vdec_editions, hevc_vdec_editions, mvc_vdec_editions;
/// With `dv_dec_struct`: for up to 100, 50 and 25 Mbit/s.
extern const std::array<ModuleKind, 3> dv_vdec_by_rate;

/// The two families need different entries of a demuxer.
extern const ModuleKind importer_mp2_demux, importer_mp4_demux, importer_mxf_demux, importer_asf_demux;
extern const ModuleKind container_mp2_demux, container_mp4_demux, container_mxf_demux, container_asf_demux;
extern const ModuleKind dmf_demux;

}  // namespace trovix::module_kinds
