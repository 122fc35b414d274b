// The callback record's defaults, and the callbacks that a demuxer finds by name.
#include <gtest/gtest.h>
#include <trovix/mpegin.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "instance/context/context.h"
#include "platform/host/host.h"

namespace trovix {
namespace {

struct Calls {
    std::vector<std::string> errors;
    std::vector<std::pair<uint32_t, std::string>> progress;
    std::vector<std::string> statuses;
    uint32_t abort_after = UINT32_MAX;  ///< The status callback sets the abort flag from this report on.
};

// record_status gets no app pointer, unlike the two printf callbacks, so it reaches the log
// through this global. SetUp points it at the fixture's calls_ and TearDown clears it.
Calls* g_calls = nullptr;

std::string format_text(const char* format, va_list arguments) {
    // Longer text is cut to 4095 characters and stays terminated. The long-name test expects 2047,
    // so the cut it observes happens before the text gets here.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

int record_error(void* app, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<Calls*>(app)->errors.push_back(format_text(format, arguments));
    va_end(arguments);
    return 0;
}

int record_progress(void* app, uint32_t percent, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    static_cast<Calls*>(app)->progress.emplace_back(percent, format_text(format, arguments));
    va_end(arguments);
    return 0;
}

void record_status(const char* text, uint32_t* abort_flag) {
    g_calls->statuses.emplace_back(text);
    // The new report is already counted: with abort_after = 2 the first report leaves the flag
    // alone and the second sets it. The callback never clears the flag.
    if (g_calls->statuses.size() >= g_calls->abort_after) *abort_flag = 1;
}

// These two serve only as recognisable addresses for the comparisons below.
void* never_called_malloc(void*, uint64_t) { return nullptr; }
void never_called_free(void*, void*) {}

TEST(CallbackRecord, EmptySlotsGetDefaultsAndPairsStayTogether) {
    callback_record empty{};
    init_callback_record(&empty, nullptr);
    EXPECT_TRUE(empty.malloc && empty.free && empty.malloc2 && empty.free2);
    EXPECT_TRUE(empty.err_printf && empty.prg_printf && empty.wrn_printf && empty.inf_printf && empty.printf);
    EXPECT_EQ(empty.reserved_11(nullptr), 0);
    EXPECT_EQ(empty.app, nullptr);
    EXPECT_EQ(empty.reserved_3, nullptr);

    callback_record half{};
    half.malloc = never_called_malloc;  // without its free: both come from the runtime
    half.free2 = never_called_free;     // likewise for the second pair, on its own
    half.reserved[4] = &half;           // unknown slots pass unchanged
    callback_record completed{};
    init_callback_record(&completed, &half);
    EXPECT_NE(completed.malloc, never_called_malloc);
    EXPECT_EQ(completed.free, empty.free);
    EXPECT_NE(completed.free2, never_called_free);
    EXPECT_EQ(completed.malloc2, empty.malloc2);
    EXPECT_EQ(completed.reserved[4], &half);

    callback_record whole{};
    whole.malloc = never_called_malloc;
    whole.free = never_called_free;
    // completed still holds the result of the half-filled record, so these checks also need the
    // second call to replace its malloc and free.
    init_callback_record(&completed, &whole);
    EXPECT_EQ(completed.malloc, never_called_malloc);
    EXPECT_EQ(completed.free, never_called_free);
}

class FoundCallbacks : public testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls_;
        callback_record callbacks{};
        callbacks.app = &calls_;
        callbacks.err_printf = record_error;
        callbacks.prg_printf = record_progress;
        info_ = mpegInCreate(&callbacks, nullptr);
        ASSERT_NE(info_, nullptr);
        // Set on the instance after creation, so record_status sees no report made while the
        // instance is being created.
        info_->status_callback = record_status;
    }
    // The instance goes first, so that a status reported during its release would still find the
    // log.
    void TearDown() override {
        mpegInFree(info_);
        g_calls = nullptr;
    }

    // The lookup result carries no signature. Function must match the callback's real parameters,
    // because the cast checks nothing.
    template <class Function>
    Function find(const char* name) {
        return reinterpret_cast<Function>(mpegin_find_callback_by_name(nullptr, name));
    }

    Calls calls_;
    mpegInInfo* info_ = nullptr;
};

TEST_F(FoundCallbacks, OnlyExactNamesAreKnown) {
    for (const char* name :
         {"malloc_ex", "free_ex", "err_printf_ex", "wrn_printf_ex", "inf_printf_ex", "prg_printf_ex"}) {
        EXPECT_NE(mpegin_find_callback_by_name(nullptr, name), nullptr) << name;
    }
    // Near misses: a trailing space, a different case and the empty string must not match, nor may
    // two names outside the known set.
    for (const char* name : {"malloc_ex ", "Malloc_ex", "", "yield_ex", "prompt_index_mode_ex"}) {
        EXPECT_EQ(mpegin_find_callback_by_name(nullptr, name), nullptr) << '"' << name << '"';
    }
    EXPECT_EQ(mpegin_find_callback_by_name(nullptr, nullptr), nullptr);
}

TEST_F(FoundCallbacks, TextsArriveVerbatimEvenWithPercentSigns) {
    using Print = int (*)(mpegInInfo*, const char*, ...);
    // The argument itself contains %d and %s. If the finished text were used as a format again,
    // those would be expanded with arguments that don't exist.
    find<Print>("err_printf_ex")(info_, "cannot open %s", "100%d_%s.ts");
    ASSERT_EQ(calls_.errors.size(), 1u);
    EXPECT_EQ(calls_.errors[0], "cannot open 100%d_%s.ts");

    const std::string long_name(5000, 'x');
    find<Print>("err_printf_ex")(info_, "%s", long_name.c_str());
    ASSERT_EQ(calls_.errors.size(), 2u);
    // Of 5000 characters 2047 arrive, which is what a 2048-byte buffer with its terminator holds.
    EXPECT_EQ(calls_.errors[1], long_name.substr(0, 2047));
}

TEST_F(FoundCallbacks, ProgressReportsUntilTheHostAborts) {
    using Progress = uint32_t (*)(mpegInInfo*, uint32_t, const char*, ...);
    const auto progress = find<Progress>("prg_printf_ex");
    calls_.abort_after = 2;
    EXPECT_EQ(progress(info_, 10, "%d%% of %s", 10, "a%b"), 0u);
    EXPECT_EQ(progress(info_, 20, "%d%%", 20), 1u);
    EXPECT_EQ(progress(info_, 30, "%d%%", 30), 1u);  // stays set until the host clears it
    // Both resets are needed. With the flag cleared but abort_after still 2, the fourth report
    // would set it again, since 4 >= 2.
    info_->context->abort_flag = 0;
    calls_.abort_after = UINT32_MAX;
    EXPECT_EQ(progress(info_, 40, "%d%%", 40), 0u);
    // Reports made while the abort flag is set still reach the progress callback, so all four are
    // counted.
    ASSERT_EQ(calls_.progress.size(), 4u);
    EXPECT_EQ(calls_.progress[0], std::make_pair(10u, std::string("10% of a%b")));
    EXPECT_EQ(calls_.statuses[0], "10% of a%b");
}

TEST_F(FoundCallbacks, MemoryComesFromTheHostsPair) {
    using Allocate = void* (*)(mpegInInfo*, uint32_t);
    using Release = void (*)(mpegInInfo*, void*);
    void* block = find<Allocate>("malloc_ex")(info_, 64);
    ASSERT_NE(block, nullptr);
    // Released through the counterpart of the callback that allocated it, since a block must go
    // back to its own allocator.
    find<Release>("free_ex")(info_, block);
}

}  // namespace
}  // namespace trovix
