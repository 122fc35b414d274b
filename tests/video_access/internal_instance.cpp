/*
 * Lends the test's own `state_` to a new instance as its video state. On destruction the picture
 * buffers are released while the instance can still reach that state, and then the pointer is
 * cleared, so that `mpegInFree` finds no reference to this object's member.
 */
#include "tests/video_access/internal_instance.h"

#include <cstdarg>
#include <cstdio>

namespace trovix::test {

BareInstance::BareInstance() {
    callback_record callbacks{};
    callbacks.app = this;
    callbacks.err_printf = on_error;
    info_ = mpegInCreate(&callbacks, nullptr);
    info_->context->video = &state_;
    install_memory_index(*info_);
}

BareInstance::~BareInstance() {
    free_picture_buffers(*info_);
    info_->context->video = nullptr;
    mpegInFree(info_);
}

int BareInstance::on_error(void* app, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    static_cast<BareInstance*>(app)->errors_.emplace_back(text);
    return 0;
}

}  // namespace trovix::test
