// Video headers assembled element by element, so that a test can change any one of them by name.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "parsers/base/start_code.h"
#include "parsers/base/video_header.h"
#include "tests/support/bit_writer.h"
#include "tests/support/media.h"

namespace trovix::test {

using Changes = std::map<std::string, int64_t>;

/// Each operation writes an element with its usual value, or the changed one, and returns what it wrote.
class Syntax : public BitWriter {
public:
    explicit Syntax(Changes changes) : changes_(std::move(changes)) {}
    Syntax(const Syntax&) = delete;
    ~Syntax() {
        for (const auto& change : changes_) ADD_FAILURE() << "no element " << change.first;
    }

    int64_t U(unsigned count, const std::string& name, int64_t usual) {
        const int64_t value = Value(name, usual);
        bits(count, value);
        return value;
    }
    int64_t UE(const std::string& name, int64_t usual) {
        const int64_t value = Value(name, usual);
        ue(value);
        return value;
    }
    void SE(const std::string& name, int64_t usual) { se(Value(name, usual)); }

private:
    int64_t Value(const std::string& name, int64_t usual) {
        const auto change = changes_.extract(name);
        return change ? change.mapped() : usual;
    }

    Changes changes_;
};

enum Outcome { kNoOutcome, kValid, kNeedMoreData, kInvalid };

inline Outcome outcome_of(const SPL::BaseHeaderSimple& header) {
    if (header.IsValid()) return kValid;
    if (header.NeedMoreData()) return kNeedMoreData;
    return header.IsInvalid() && header.IsError() ? kInvalid : kNoOutcome;
}

template <class Header, class... Arguments>
Outcome parsed(const Bytes& bytes, const Arguments&... arguments) {
    Header header;
    bool result = false;
    if constexpr (requires { header.ParseBuffer(bytes, arguments...); }) {
        result = header.ParseBuffer(bytes, arguments...);
    } else {
        result = header.Parse(bytes, arguments...);
    }
    EXPECT_EQ(result, header.IsValid());
    return outcome_of(header);
}

/// A header with some elements changed, and what a strict and a lenient parse make of it.
struct RangeCase {
    Changes changes;
    Outcome strict;
    Outcome lenient = strict;
};

template <class Header, class... Arguments>
void expect_outcomes(Bytes (*assemble)(Changes), const std::vector<RangeCase>& cases,
                     const Arguments&... arguments) {
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        const Bytes bytes = assemble(c.changes);
        EXPECT_EQ(parsed<Header>(bytes, arguments...), c.strict);
        constexpr auto kLenient = SPL::Strictness::kLenient;
        if constexpr (
            requires(Header h) { h.Parse(bytes, arguments..., kLenient); } ||
            requires(Header h) { h.ParseBuffer(bytes, arguments..., kLenient); }) {
            EXPECT_EQ(parsed<Header>(bytes, arguments..., kLenient), c.lenient);
        }
    }
}

inline Bytes first_bytes(const Bytes& bytes, size_t count) { return {bytes.begin(), bytes.begin() + count}; }
inline Bytes copy_of(ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

/// Every prefix of `from` to `to` - 1 bytes, each in a block of its own, must ask for more.
template <class Header, class... Arguments>
void expect_prefixes_need_more(const Bytes& bytes, size_t from, size_t to, const Arguments&... arguments) {
    for (size_t size = from; size < to; ++size) {
        EXPECT_EQ(parsed<Header>(first_bytes(bytes, size), arguments...), kNeedMoreData) << size << " bytes";
    }
}

/// A stream cut at each 00 00 01.
inline std::vector<ByteSpan> units_of(const Bytes& stream) {
    std::vector<ByteSpan> units;
    for (size_t at = SPL::find_start_code(stream); at < stream.size();) {
        const size_t next = SPL::find_start_code(stream, at + 1);
        units.push_back(ByteSpan(stream).subspan(at, next - at));
        at = next;
    }
    return units;
}

/// The values that FFmpeg's header tracer shows for one syntax element, in stream order.
inline std::vector<int64_t> traced_values(const std::string& path, const std::string& element) {
    const Bytes text = output_of("ffmpeg -nostdin -nostats -i '" + path +
                                 "' -c copy -bsf:v trace_headers -f null - 2>&1 | " + "awk '$5 == \"" +
                                 element + "\" { print $NF }'");
    std::istringstream numbers(std::string(text.begin(), text.end()));
    std::vector<int64_t> values;
    for (int64_t value = 0; numbers >> value;) values.push_back(value);
    return values;
}

}  // namespace trovix::test
