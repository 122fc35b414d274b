#pragma once

#include "components/module_slot.h"

namespace trovix {

enum class ComponentId {
    aac = 0,
    amr,
    dd,
    ddp,
    mpa = 5,
    wma,
    subtitle,
    mp2v,
    avc,
    hevc,
    prores,
    mvc,
    mp4v,
    j2k,
    mjpg,
    vc1,
    vc3,
    dv,
    mp2_demux = 19,
    mp4_demux,
    mxf_demux,
    dmf_demux,
    asf_demux,
};

/// Asks a module for its version and answers its major number when the version is accepted for that kind. A
/// version that is read and refused is reported when there is a reporter.
std::optional<int32_t> check_component_version(const Host* reporter, ComponentId id,
                                               const ModuleSlot& module);

}  // namespace trovix
