// An instance whose video state a test sets up by hand, for the parts that need no open file.
#pragma once

#include <trovix/mpegin.h>

#include <string>
#include <vector>

#include "video/video_state.h"

namespace trovix::test {

class BareInstance {
public:
    BareInstance();
    BareInstance(const BareInstance&) = delete;
    BareInstance& operator=(const BareInstance&) = delete;
    ~BareInstance();

    mpegInInfo& info() { return *info_; }
    VideoState& video() { return state_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    static int on_error(void* app, const char* format, ...);

    mpegInInfo* info_ = nullptr;
    VideoState state_;
    std::vector<std::string> errors_;
};

}  // namespace trovix::test
