/*
 * Each session holds its module and one thread pool made by it, and hands that pool to the
 * decoders it creates. The constructors throw when the pool cannot be made, so a session that
 * exists can create decoders.
 */
#include "components/decoder_sessions.h"

#include <stdexcept>

#include "components/module_kinds.h"

namespace trovix {

AvcSession::AvcSession(const ComponentPathTable& paths, const Host& host, const AvcSessionSettings&)
    : CBaseSharedObject(host),
      library_(AcquireLibrary<avc_dec_struct>(module_kinds::avc_vdec_session, paths, host)) {
    // The defaults come first, as they could overwrite a pool already stored in the settings.
    if (library_->entries.sessionDefault(&settings_, 0) != 0) {
        throw std::runtime_error("unable to initialize session from avc_vdec with defaults");
    }
    if (library_->entries.threadpoolCreate(host_.callbacks(), 0, 0, &settings_.threadpool) != 0) {
        throw std::runtime_error("unable to to create threadpool with avc_vdec");
    }
}

// The body runs before library_ is released, so the module is still held while its pool is
// destroyed.
AvcSession::~AvcSession() { library_->entries.threadpoolDestroy(settings_.threadpool, 0); }

bufstream* AvcSession::CreateDecoder() const {
    // The parameters point into this session, not to a copy.
    const avc_decoder_parameters parameters{.session = &settings_};
    return library_->entries.createDecoderAVC(host_.callbacks(), 0, &parameters);
}

HevcSession::HevcSession(const ComponentPathTable& paths, const Host& host, const HevcSessionSettings&)
    : CBaseSharedObject(host),
      library_(AcquireLibrary<hevc_dec_struct>(module_kinds::hevc_vdec_session, paths, host)) {
    if (library_->entries.threadpoolCreate(host_.callbacks(), 0, 0, &parameters_.threadpool) != 0) {
        throw std::runtime_error("unable to to create threadpool with hevc_vdec");
    }
}

HevcSession::~HevcSession() { library_->entries.threadpoolDestroy(parameters_.threadpool, 0); }

bufstream* HevcSession::CreateDecoder() const {
    return library_->entries.createDecoderHEVC(host_.callbacks(), 0, &parameters_);
}

}  // namespace trovix
