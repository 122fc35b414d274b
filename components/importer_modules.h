// The modules of one importer instance.
#pragma once

#include "components/module_kinds.h"

namespace trovix {

/**
 * A member is unloaded by assigning `{}` to it. Each Demuxer holds its own module, and the AVC and HEVC
 * decoders come through the shared sessions. A second reader gets a copy of its parent's table.
 */
struct MpegInComponentTable {
    ComponentPathTable paths;
    DecoderModule aac, amr, mpa, wma, mp2v, mp4v, prores, j2k, vc1, subpic;
    DolbyModule dolby;
    LoadedModule<mjpg_decompress_fn> mjpg;
    LoadedModule<dv_dec_struct> dv;

    // Each of these loads a member unless it is there already, and answers whether it is there now. A refused
    // version is reported to the host.

    template <class Entries>
    bool load(const Host& host, LoadedModule<Entries>& member, const ModuleKind& kind) {
        if (!member) member = load_module<Entries>(kind, {paths, &host});
        return static_cast<bool>(member);
    }
    /// ddp_adec; when its file is missing, dd_adec from the common or the library's directory, unless the
    /// stream is E-AC-3.
    bool load_dolby(const Host& host, bool is_eac3);
    /// The most capable DV module that is there and can take frames of that size.
    bool load_dv(const Host& host, uint32_t frame_bytes);
};

}  // namespace trovix
