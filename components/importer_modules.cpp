/*
 * Loads the Dolby and DV decoder modules on demand; one already loaded is kept and counts as
 * success.
 */
#include "components/importer_modules.h"

namespace trovix {

bool MpegInComponentTable::load_dolby(const Host& host, bool is_eac3) {
    if (dolby) return true;
    LoadFailure failure;
    dolby = load_ddp_module({.paths = paths, .reporter = &host, .failure = &failure});
    // As for every second name that a loader tries, only the common or the library's directory.
    if (failure.reason == LoadFailure::not_found && !is_eac3) {
        dolby = load_dd_module({.paths = paths, .reporter = &host, .use_own_directory = false});
    }
    return static_cast<bool>(dolby);
}

bool MpegInComponentTable::load_dv(const Host& host, uint32_t frame_bytes) {
    constexpr uint32_t kLargestDv25Frame = 144'000;
    constexpr uint32_t kLargestDv50Frame = 288'000;
    if (dv) return true;
    // The list starts with the highest rate: 120,000 bytes allow all three modules, 200,000 the
    // first two.
    const size_t usable = frame_bytes <= kLargestDv25Frame ? 3 : frame_bytes <= kLargestDv50Frame ? 2 : 1;
    dv = load_first_module<dv_dec_struct>(std::span(module_kinds::dv_vdec_by_rate).first(usable),
                                          {paths, &host});
    return static_cast<bool>(dv);
}

}  // namespace trovix
