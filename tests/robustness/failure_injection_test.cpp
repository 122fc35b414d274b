// A host whose Nth allocation fails, and one whose Nth read fails, for every N from the first call to the
// last of a whole session (open, seek, read, close): each call gives an error result or its answer, nothing
// crashes, and every block that the library took is given back.
#include <gtest/gtest.h>
#include <trovix/container.h>
#include <trovix/mpegin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// What the host's callbacks count and refuse.
struct HostLedger {
    // Counts granted blocks alone, with refusals in `refused`, so that a session which gives
    // everything back ends with `allocations == releases` even when a call was refused.
    long allocations = 0;
    long releases = 0;
    long fail_allocation = -1;  ///< The allocation with this number (from 0) fails; -1 none.
    long refused = 0;
    long reads = 0;
    long delivered = 0;   ///< Frames and sample requests answered with data.
    long fail_read = -1;  ///< The read with this number fails, and every one after it.
    std::vector<uint8_t> file;
};

// The number of the current call is granted plus refused calls so far. With `fail_allocation` at
// 3, three calls succeed, the fourth finds 3 + 0 == 3 and is refused, and the fifth finds 3 + 1 ==
// 4 and succeeds again.
void* ledger_malloc(void* app, uint64_t size) {
    auto& ledger = *static_cast<HostLedger*>(app);
    if (ledger.allocations + ledger.refused == ledger.fail_allocation) {
        ++ledger.refused;  // only the Nth: the library may go on, and must give back what it took
        return nullptr;
    }
    ++ledger.allocations;
    return std::malloc(static_cast<size_t>(size));
}

void ledger_free(void* app, void* block) {
    // A null block was never counted as an allocation, so counting its release would upset the
    // balance.
    if (!block) return;
    ++static_cast<HostLedger*>(app)->releases;
    std::free(block);
}

int quiet(void*, const char*, ...) { return 0; }
int quiet_progress(void*, uint32_t, const char*, ...) { return 0; }

// The record keeps a pointer to the ledger, so the ledger must outlive the instance created with
// it.
callback_record callbacks_of(HostLedger& ledger) {
    callback_record callbacks{};
    callbacks.app = &ledger;
    callbacks.malloc = ledger_malloc;
    callbacks.free = ledger_free;
    callbacks.err_printf = quiet;
    callbacks.wrn_printf = quiet;
    callbacks.inf_printf = quiet;
    callbacks.prg_printf = quiet_progress;
    return callbacks;
}

// The importer's file callbacks over the bytes in the ledger; a file id is an index into `positions`.
struct OpenFiles {
    // Closing removes no entry, so an id stays unique within a session.
    std::vector<int64_t> positions;
};
// Each thread has a list of its own: a file id means something just on the thread that opened it,
// and `at()` throws for an id that this thread's list lacks.
thread_local OpenFiles open_files;

// Takes the next read number, from 0, whether or not the read fails. With `fail_read` at 2, reads
// 0 and 1 succeed and every later one fails, unlike the single refusal in `ledger_malloc`; -1 lets
// all of them through.
bool read_fails(HostLedger& ledger) {
    const long number = ledger.reads++;
    return ledger.fail_read >= 0 && number >= ledger.fail_read;
}

int32_t importer_open(void*, const char*) {
    open_files.positions.push_back(0);
    return static_cast<int32_t>(open_files.positions.size() - 1);
}
int64_t importer_seek(void* handle, int32_t file, int64_t position) {
    auto& ledger = *static_cast<HostLedger*>(handle);
    // The position just past the last byte is allowed; a read from there answers 0 bytes, not an
    // error.
    if (position < 0 || position > static_cast<int64_t>(ledger.file.size())) return -1;
    open_files.positions.at(static_cast<size_t>(file)) = position;
    return position;
}
int32_t importer_read(void* handle, int32_t file, uint8_t* buffer, uint32_t count) {
    auto& ledger = *static_cast<HostLedger*>(handle);
    // Decided before the position is touched, so a failed read leaves the file where it was.
    if (read_fails(ledger)) return -1;
    int64_t& position = open_files.positions.at(static_cast<size_t>(file));
    const auto left = static_cast<int64_t>(ledger.file.size()) - position;
    // A read over the end is cut short: at position 900 of 1000 bytes, a request for 256 takes
    // 100.
    const auto taken = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(left, count)));
    std::memcpy(buffer, ledger.file.data() + position, taken);
    position += taken;
    return static_cast<int32_t>(taken);
}
void importer_close(void*, int32_t) {}

/// One importer session: open, seek to a frame and to a sample, read on, close. The results don't matter.
void importer_session(HostLedger& ledger, const std::string& name) {
    // The session before leaves its entries behind; clearing them makes the ids start from 0
    // again.
    open_files.positions.clear();
    const callback_record callbacks = callbacks_of(ledger);
    mpegInInfo* info = mpegInCreate(&callbacks, nullptr);
    if (!info) return;
    info->user_io = 1;
    // Comes back as the `handle` of the seek and read callbacks, which cast it to the ledger.
    info->user_handle = &ledger;
    info->io_open = importer_open;
    info->io_seek = importer_seek;
    info->io_read = importer_read;
    info->io_close = importer_close;
    info->file_length = static_cast<int64_t>(ledger.file.size());
    // A failed open skips the close but still reaches `mpegInFree` below, after which the ledger
    // must balance as well.
    if (mpegInOpen(info, name.c_str()) == 0) {
        if (info->video_present) {
            // Each comparison adds 1 for a success and 0 for a failure, so a failed call lowers
            // the count and the session goes on.
            ledger.delivered += mpegInSeekFrame(info, info->frame_count / 2) == 0;
            ledger.delivered += mpegInGetNextFrame(info) == 0;
            ledger.delivered += mpegInSeekFrame(info, 1) == 0;
        }
        if (info->audio_present) {
            // Room for the larger of the two requests, 2000 sample frames; the minimum of 1 keeps
            // the buffer from being empty when the size of a sample frame is reported as 0.
            std::vector<uint8_t> samples(2000 * size_t{std::max<uint32_t>(info->bytes_per_sample_frame, 1)});
            ledger.delivered += mpegInSeekSample64(info, samples.data(), info->total_samples / 3, 1000) > 0;
            ledger.delivered += mpegInGetNextSample(info, samples.data(), 2000) > 0;
        }
        mpegInClose(info);
    }
    mpegInFree(info);
}

// The container family's file callbacks; a file is a position of its own.
int32_t container_open(void*, const char*, void** file) {
    *file = new int64_t(0);
    return 0;
}
int64_t container_seek(void* handle, void* file, int64_t position) {
    auto& ledger = *static_cast<HostLedger*>(handle);
    if (position < 0 || position > static_cast<int64_t>(ledger.file.size())) return -1;
    return *static_cast<int64_t*>(file) = position;
}
int32_t container_read(void* handle, void* file, uint8_t* buffer, uint32_t count) {
    auto& ledger = *static_cast<HostLedger*>(handle);
    if (read_fails(ledger)) return -1;
    int64_t& position = *static_cast<int64_t*>(file);
    const auto left = static_cast<int64_t>(ledger.file.size()) - position;
    const auto taken = static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(left, count)));
    std::memcpy(buffer, ledger.file.data() + position, taken);
    position += taken;
    return static_cast<int32_t>(taken);
}
// Deletes the position that `container_open` made. It comes from `new`, not from the ledger's
// allocator, so it does not enter the balance that the tests check.
void container_close(void*, void** file) {
    delete static_cast<int64_t*>(*file);
    *file = nullptr;
}
int64_t container_size(void* handle, void*) {
    return static_cast<int64_t>(static_cast<HostLedger*>(handle)->file.size());
}

/// One container session: open, read and seek every stream, decoded where it can be, close.
void container_session(HostLedger& ledger, const std::string& name) {
    const callback_record callbacks = callbacks_of(ledger);
    trovixContext* context = trovixCreate(&callbacks, nullptr);
    if (!context) return;
    tvx_open_settings_t open{};
    open.flags = TVX_OPEN_HOST_IO;
    // The entries go by position: the second callback is left null, and the ledger comes last, to
    // be the `handle` of the callbacks.
    open.io = {container_open,  nullptr,        container_seek, container_read,
               container_close, container_size, &ledger};
    if (trovixFileOpen(context, name.c_str(), &open) == TVX_OK) {
        tvx_title_info_t title{};
        // The result is not checked: `title` starts zeroed, so if a failed call leaves it alone,
        // the loop makes no rounds.
        trovixGetTitleInfo(context, 0, &title);
        for (uint32_t i = 0; i < title.stream_count && i < 4; ++i) {
            tvx_stream_info_t info{};
            if (trovixGetStreamInfo(context, 0, static_cast<int32_t>(i), &info) != TVX_OK) continue;
            // Each stream is opened twice, first for its coded data and then with no flag set.
            for (const uint32_t mode : {uint32_t{TVX_STREAM_CODED}, 0u}) {
                tvx_stream_settings_t settings{};
                settings.stream_idx = i;
                settings.flags = mode;
                stream_instance* stream = trovixStreamNew(context, &settings, nullptr);
                if (!stream) continue;
                std::vector<uint8_t> buffer(1 << 20);
                frame_desc frame{};
                frame.width = info.width;
                frame.height = info.height;
                frame.fourcc = FOURCC_I420;
                frame.planes[0] = buffer.data();
                // The I420 planes lie one after another: for 720x576, Y takes 414720 bytes, U
                // starts there, V starts at 518400 and the picture ends at 622080.
                frame.planes[1] = buffer.data() + size_t{info.width} * info.height;
                frame.planes[2] = frame.planes[1] + size_t{info.width} * info.height / 4;
                frame.strides[0] = static_cast<int32_t>(info.width);
                frame.strides[1] = frame.strides[2] = static_cast<int32_t>(info.width / 2);
                tvx_sample_settings_t sample{};
                sample.num_samples = 256;
                sample.destination = buffer.data();
                // A frame is passed just when the stream has a width and its picture fits the
                // 1048576 bytes: 720x576 does, 1920x1080 with 3110400 bytes does not. Otherwise
                // `destination` alone is given.
                if (info.width && info.width * info.height * 3 / 2 <= buffer.size()) sample.p_frame = &frame;
                tvx_sample_info_t out{};
                ledger.delivered += trovixStreamGetNext(stream, &sample, &out) == TVX_OK;
                tvx_seek_settings_t seek{};
                seek.position = info.sample_count / 2;
                ledger.delivered += trovixStreamSeek(stream, &seek, &sample, &out) == TVX_OK;
                ledger.delivered += trovixStreamGetNext(stream, &sample, &out) == TVX_OK;
                trovixStreamFree(stream);
            }
        }
        trovixFileClose(context);
    }
    trovixFree(context);
}

using Session = void (*)(HostLedger&, const std::string&);

struct InjectionCase {
    const char* fixture;
    // Part of the test's name, which keeps the two cases on `robust_mpeg2.ts` apart.
    const char* family;
    Session session;
};

std::ostream& operator<<(std::ostream& out, const InjectionCase& one) {
    return out << one.family << " " << one.fixture;
}

class FailureInjection : public ::testing::TestWithParam<InjectionCase> {
protected:
    void SetUp() override {
        file_ = read_file(fixture(GetParam().fixture));
        name_ = GetParam().fixture;
    }
    // Every run gets a new ledger with zeroed counts and its own copy of the file, so nothing
    // carries over from the run before.
    HostLedger ledger() const {
        HostLedger one;
        one.file = file_;
        return one;
    }
    std::vector<uint8_t> file_;
    std::string name_;
};

// A run without failures tells how many allocations a session makes; the session is then repeated
// once for each of them, with that one refused. The repeats are judged by their balance alone, not
// by what they delivered.
TEST_P(FailureInjection, EveryFailedAllocationIsSurvivedAndEveryBlockReturned) {
    HostLedger whole = ledger();
    GetParam().session(whole, name_);
    // An importer session reaches 5 just with both video and audio (3 + 2 calls); a container
    // session can gain 3 for each stream and mode. Without this check, a file that fails to open
    // would leave few allocations to try.
    ASSERT_GE(whole.delivered, 5) << "the session without failures reads the file";
    ASSERT_GT(whole.allocations, 0);
    ASSERT_EQ(whole.allocations, whole.releases);
    for (long n = 0; n < whole.allocations; ++n) {
        HostLedger failing = ledger();
        failing.fail_allocation = n;
        GetParam().session(failing, name_);
        ASSERT_EQ(failing.allocations, failing.releases) << "allocation " << n << " failed";
    }
}

// Works as the allocation test does, but from the read count, and since reads go on failing after
// the first, it is like a file lost partway through.
TEST_P(FailureInjection, EveryFailedReadIsSurvivedAndEveryBlockReturned) {
    HostLedger whole = ledger();
    GetParam().session(whole, name_);
    ASSERT_GT(whole.reads, 0);
    const long reads = whole.reads;
    // Every read from the first on; past the first few hundred, every seventh.
    for (long n = 0; n < reads; n += n < 300 ? 1 : 7) {
        HostLedger failing = ledger();
        failing.fail_read = n;
        GetParam().session(failing, name_);
        ASSERT_EQ(failing.allocations, failing.releases) << "read " << n << " failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FailureInjection,
                         ::testing::Values(InjectionCase{"robust_mpeg2.ts", "importer", importer_session},
                                           InjectionCase{"robust_mpeg2.mpg", "importer", importer_session},
                                           InjectionCase{"robust_mpeg2.ts", "container", container_session},
                                           InjectionCase{"robust_avc.mp4", "container", container_session}),
                         [](const auto& test) {
                             // Test names may hold letters, digits and underscores, so the dot is
                             // replaced: `importer_robust_mpeg2_ts`.
                             std::string name = std::string(test.param.family) + "_" + test.param.fixture;
                             for (char& c : name) {
                                 // The cast is needed because `isalnum` is undefined for a
                                 // negative `char`.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace trovix::test
