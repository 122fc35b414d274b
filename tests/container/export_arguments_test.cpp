// Every export of the container family answers a missing, out-of-range or out-of-order argument with its
// result code and, where it has a context to report through, its text.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <functional>
#include <string>

#include "tests/container/container_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

// Checks argument errors from tables: a test builds rows that pair a call with its expected result
// and text, and check_cases runs them in order. The rows' lambdas capture the test's context,
// records and buffers by reference, so these must outlive the check_cases call, and what a call
// writes can be inspected afterwards. Texts are compared through last_error, which the tests share
// and which the error callback of a make_context context fills. The tests cover three states in
// turn: no context, a context before a file is open, and an open file with stream instances,
// ending with the state after its close.
struct ArgumentCase {
    const char* call;
    std::function<uint32_t()> run;
    // Calls that return nothing are written with a comma and 0u in the lambda, and creating calls
    // go through made, so every row compares as a uint32_t.
    uint32_t result;
    const char* text;  ///< The failure text reported; "" for none.
};

/// 0 for a null answer of a creating export, 1 for an object.
template <typename T>
uint32_t made(T* object) {
    // Only the fact of creation is kept and the pointer is dropped, so an instance made
    // unexpectedly in a row is left to go with its file.
    return object ? 1u : 0u;
}

// The checks are EXPECT and not ASSERT, so one failing row does not hide the rows after it; the
// streamed call name tells which row failed.
void check_cases(const std::vector<ArgumentCase>& cases) {
    for (const ArgumentCase& one : cases) {
        // Cleared before each row because a successful call leaves the text alone:
        // trovixGetContainerInfo before open expects "" right after a row that reported "Invalid
        // title_idx parameter".
        last_error.clear();
        // The call happens inside this check, so it must stay ahead of the text comparison below.
        EXPECT_EQ(one.run(), one.result) << one.call;
        EXPECT_EQ(last_error, one.text) << one.call;
    }
}

// A null first argument gives the stated result, without a message: there is no callback record to report
// through.
TEST(ExportArguments, NullFirstArgumentsAnswerSilently) {
    ContextPtr witness = make_context();  // Its error callback would record any text.
    // The records are real objects, so in rows such as trovixGetTitleInfo the null context is the
    // one thing to refuse.
    tvx_sample_settings_t sample{};
    tvx_sample_info_t info{};
    tvx_seek_settings_t seek{};
    tvx_stream_settings_t settings{};
    tvx_container_info_t container{};
    tvx_title_info_t title{};
    tvx_stream_info_t stream{};
    bufstream output{};
    uint8_t buffer[16] = {};
    // Spelled out unit by unit, so the terminating 0 has to be written by hand.
    const trovix_char16 name[] = {u'x', u'.', u'm', u'p', u'4', 0};
    // For the calls without a result, the 0 comes from the lambda itself; what the row shows is
    // that the call returns on null and reports nothing. The two component path calls answer
    // TVX_FAILED where the other refusals with a result code answer TVX_INVALID.
    check_cases({
        {"trovixFree", [] { return trovixFree(nullptr), 0u; }, 0, ""},
        {"trovixFileOpen", [] { return trovixFileOpen(nullptr, "x.mp4", nullptr); }, TVX_INVALID, ""},
        {"trovixFileOpenW", [&] { return trovixFileOpenW(nullptr, name, nullptr); }, TVX_INVALID, ""},
        {"trovixFileClose", [] { return trovixFileClose(nullptr), 0u; }, 0, ""},
        {"trovixFileSaveIndex", [&] { return trovixFileSaveIndex(nullptr, &output); }, TVX_INVALID, ""},
        {"trovixFileSleep", [] { return trovixFileSleep(nullptr); }, TVX_INVALID, ""},
        {"trovixFileWake", [] { return trovixFileWake(nullptr); }, TVX_INVALID, ""},
        {"trovixGetContainerInfo", [&] { return trovixGetContainerInfo(nullptr, &container); }, TVX_INVALID,
         ""},
        {"trovixGetTitleInfo", [&] { return trovixGetTitleInfo(nullptr, 0, &title); }, TVX_INVALID, ""},
        {"trovixGetStreamInfo", [&] { return trovixGetStreamInfo(nullptr, 0, 0, &stream); }, TVX_INVALID, ""},
        {"trovixSetComponentPath", [] { return trovixSetComponentPath(nullptr, 0, 0, "/tmp/"); }, TVX_FAILED,
         ""},
        {"trovixSetComponentPathW", [&] { return trovixSetComponentPathW(nullptr, 0, 0, name); }, TVX_FAILED,
         ""},
        {"trovixStreamNew", [&] { return made(trovixStreamNew(nullptr, &settings, nullptr)); }, 0, ""},
        {"trovixStreamFree", [] { return trovixStreamFree(nullptr), 0u; }, 0, ""},
        {"trovixStreamGetNext", [&] { return trovixStreamGetNext(nullptr, &sample, &info); }, TVX_INVALID,
         ""},
        {"trovixStreamSeek", [&] { return trovixStreamSeek(nullptr, &seek, &sample, &info); }, TVX_INVALID,
         ""},
        {"trovixStreamAuxinfo", [&] { return trovixStreamAuxinfo(nullptr, 0, 0x10006, buffer, 16); },
         TVX_INVALID, ""},
    });
    // Without any record the context gets every default.
    trovixContext* plain = trovixCreate(nullptr, nullptr);
    // Must stop the test on null: trovixFileOpen answers TVX_INVALID for a null context too, so
    // the next check would pass without reaching the default print.
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(trovixFileOpen(plain, "", nullptr), TVX_INVALID);  // reported to the default, silent print
    // This context is a raw pointer with no ContextPtr to release it, hence the explicit free.
    trovixFree(plain);
}

// Missing records and calls before a file is open.
TEST(ExportArguments, MissingRecordsAndCallsBeforeOpenAreRefused) {
    ContextPtr context = make_context();
    // Borrowed for the lambdas; the ContextPtr keeps ownership until the test ends.
    trovixContext* c = context.get();
    tvx_container_info_t container{};
    tvx_title_info_t title{};
    tvx_stream_info_t stream{};
    tvx_stream_settings_t settings{};
    bufstream output{};
    // A lone terminator is an empty name, a different case from a null pointer.
    const trovix_char16 empty[] = {0};
    // The rows share one context, and the failed opens leave it without a file, which the "before
    // open" rows rely on. A missing record is reported ahead of a bad index: with no title
    // present, trovixGetTitleInfo with a null record names the record, and the same call with a
    // real one names title_idx. In the last row the temporary string of 5000 characters lives
    // until the call returns, so its c_str() stays valid.
    check_cases({
        {"trovixFileOpen empty name", [&] { return trovixFileOpen(c, "", nullptr); }, TVX_INVALID,
         "Invalid filename parameter"},
        {"trovixFileOpen null name", [&] { return trovixFileOpen(c, nullptr, nullptr); }, TVX_INVALID,
         "Invalid filename parameter"},
        {"trovixFileOpenW empty name", [&] { return trovixFileOpenW(c, empty, nullptr); }, TVX_INVALID,
         "Invalid filename parameter"},
        {"trovixFileOpen missing file", [&] { return trovixFileOpen(c, "/nonexistent/file", nullptr); },
         TVX_INVALID, "Unable to open file"},
        {"trovixFileSaveIndex", [&] { return trovixFileSaveIndex(c, nullptr); }, TVX_INVALID,
         "Invalid bufstream parameter"},
        {"trovixGetContainerInfo", [&] { return trovixGetContainerInfo(c, nullptr); }, TVX_INVALID,
         "Invalid tvx_container_info_t parameter"},
        {"trovixGetTitleInfo", [&] { return trovixGetTitleInfo(c, 0, nullptr); }, TVX_INVALID,
         "Invalid tvx_title_info_t parameter"},
        {"trovixGetStreamInfo", [&] { return trovixGetStreamInfo(c, 0, 0, nullptr); }, TVX_INVALID,
         "Invalid tvx_stream_info_t parameter"},
        {"trovixStreamNew", [&] { return made(trovixStreamNew(c, nullptr, nullptr)); }, 0,
         "Invalid tvx_stream_settings_t parameter"},
        // Before open: no titles, nothing to sleep, wake, close or save.
        {"trovixGetTitleInfo before open", [&] { return trovixGetTitleInfo(c, 0, &title); }, TVX_INVALID,
         "Invalid title_idx parameter"},
        {"trovixGetStreamInfo before open", [&] { return trovixGetStreamInfo(c, 0, 0, &stream); },
         TVX_INVALID, "Invalid title_idx parameter"},
        {"trovixStreamNew before open", [&] { return made(trovixStreamNew(c, &settings, nullptr)); }, 0,
         "Invalid title_idx parameter"},
        {"trovixGetContainerInfo before open", [&] { return trovixGetContainerInfo(c, &container); }, TVX_OK,
         ""},
        {"trovixFileSleep before open", [&] { return trovixFileSleep(c); }, TVX_OK, ""},
        {"trovixFileWake before open", [&] { return trovixFileWake(c); }, TVX_OK, ""},
        {"trovixFileClose before open", [&] { return trovixFileClose(c), 0u; }, 0, ""},
        {"trovixFileSaveIndex before open", [&] { return trovixFileSaveIndex(c, &output); }, TVX_OK, ""},
        {"trovixSetComponentPath too long",
         [&] { return trovixSetComponentPath(c, 0, 0, std::string(5000, 'a').c_str()); }, TVX_FAILED,
         "Unable to handle codec path with length (5000) > 2047."},
    });
    // check_cases compares only results and texts, so what the trovixGetContainerInfo row left in
    // the record is checked here, after the rows have run.
    EXPECT_EQ(container.title_count, 0u);
    EXPECT_EQ(container.demuxer, nullptr);
}

// Indexes outside the open file, and calls on instances that the stream's kind or mode does not allow.
TEST(ExportArguments, OutOfRangeIndexesAndRequestsAreRefused) {
    ContextPtr context = make_context();
    trovixContext* c = context.get();
    // The index rows depend on this file's layout: title 0 alone, with streams 0 and 1.
    ASSERT_EQ(trovixFileOpen(c, fixture("avc_aac.mp4").c_str(), nullptr), TVX_OK) << last_error;
    tvx_title_info_t title{};
    tvx_stream_info_t stream{};
    // Zeroed indexes select title 0, stream 0; the coded flag opens it without a decoder, which
    // the trovixStreamAuxinfo row needs.
    tvx_stream_settings_t coded_settings{};
    coded_settings.flags = TVX_STREAM_CODED;
    stream_instance* coded = trovixStreamNew(c, &coded_settings, nullptr);
    ASSERT_NE(coded, nullptr) << last_error;
    tvx_stream_settings_t audio_settings{};
    // Flags stay 0, so this stream is decoded, and a request on it must state how many samples it
    // wants.
    audio_settings.stream_idx = 1;
    stream_instance* audio = trovixStreamNew(c, &audio_settings, nullptr);
    ASSERT_NE(audio, nullptr) << last_error;
    // Its num_samples of 0 is the fault in the audio row; in the seek row it is just a present
    // record, so that the missing seek settings are what gets reported.
    tvx_sample_settings_t none{};
    tvx_sample_info_t info{};
    uint8_t buffer[64] = {};
    // Takes unsigned indexes, so the title row writes -1 as 0xFFFFFFFF.
    const auto new_stream = [&](uint32_t title_idx, uint32_t stream_idx) {
        tvx_stream_settings_t settings{};
        settings.title_idx = title_idx;
        settings.stream_idx = stream_idx;
        settings.flags = TVX_STREAM_CODED;
        return made(trovixStreamNew(c, &settings, nullptr));
    };
    // Indexes are tried on both sides of the range: -1, and the first value past the end, which is
    // 1 for titles and 2 for streams. The trovixStreamAuxinfo row has acceptable arguments and is
    // refused for the stream's mode, hence TVX_FAILED and not TVX_INVALID.
    check_cases({
        {"trovixGetTitleInfo -1", [&] { return trovixGetTitleInfo(c, -1, &title); }, TVX_INVALID,
         "Invalid title_idx parameter"},
        {"trovixGetTitleInfo 1", [&] { return trovixGetTitleInfo(c, 1, &title); }, TVX_INVALID,
         "Invalid title_idx parameter"},
        {"trovixGetStreamInfo title 1", [&] { return trovixGetStreamInfo(c, 1, 0, &stream); }, TVX_INVALID,
         "Invalid title_idx parameter"},
        {"trovixGetStreamInfo stream -1", [&] { return trovixGetStreamInfo(c, 0, -1, &stream); }, TVX_INVALID,
         "Invalid stream_idx parameter"},
        {"trovixGetStreamInfo stream 2", [&] { return trovixGetStreamInfo(c, 0, 2, &stream); }, TVX_INVALID,
         "Invalid stream_idx parameter"},
        {"trovixStreamNew title", [&] { return new_stream(0xFFFFFFFF, 0); }, 0,
         "Invalid title_idx parameter"},
        {"trovixStreamNew stream", [&] { return new_stream(0, 2); }, 0, "Invalid stream_idx parameter"},
        {"trovixStreamGetNext no settings", [&] { return trovixStreamGetNext(coded, nullptr, &info); },
         TVX_INVALID, "Invalid tvx_sample_settings_t parameter"},
        {"trovixStreamGetNext audio of 0 samples", [&] { return trovixStreamGetNext(audio, &none, &info); },
         TVX_INVALID, "Invalid tvx_sample_settings_t.num_samples parameter for audio stream"},
        {"trovixStreamSeek no seek", [&] { return trovixStreamSeek(coded, nullptr, &none, &info); },
         TVX_INVALID, "Invalid tvx_seek_settings_t parameter"},
        {"trovixStreamAuxinfo coded", [&] { return trovixStreamAuxinfo(coded, 0, 0x10006, buffer, 64); },
         TVX_FAILED, "Stream opened in coded mode, no decoder available"},
    });
    // The instances go with the file; afterwards the context is as after create.
    trovixFileClose(c);
    // check_cases clears only before a row, so the text of its last row is still here. From the
    // close on, coded and audio point to released instances and must not be used.
    last_error.clear();
    // Index 0 was valid while the file was open, so its refusal shows that the titles went with
    // the file.
    EXPECT_EQ(trovixGetTitleInfo(c, 0, &title), TVX_INVALID);
    EXPECT_EQ(last_error, "Invalid title_idx parameter");
    EXPECT_EQ(trovixFileSleep(c), TVX_OK);
    EXPECT_EQ(trovixFileWake(c), TVX_OK);
}

}  // namespace
}  // namespace trovix::test
