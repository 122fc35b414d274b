#pragma once

#include <cstdint>

namespace trovix {

/// The result of the importer's operations; the values are those of its exported functions.
enum Status : int32_t {
    kNoData = -1,  ///< A failure that a few operations tell apart from kFailed.
    kOk = 0,
    kFailed = 1,
    kEnd = 2,  ///< The end of the stream, or a position beyond it.
};

/// Runs `body` at a C boundary, which no exception may cross.
template <class Result, class Body>
Result without_exceptions(Result on_exception, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_exception;
    }
}

}  // namespace trovix
