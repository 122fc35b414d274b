// The sessions of avc_vdec and hevc_vdec: two thread pools, and eight decoders made from them that decode on
// eight threads at once, and how many threads a decoder takes by default. Run under the thread sanitizer
// too.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "modules/video_core/decoder_thread_pool.h"
#include "tests/modules_video/nal_stream.h"

namespace trovix::test {
namespace {

// Filled by name lookup, so a member is null when the module does not export that name.
struct SessionEntries {
    threadpool_create_fn create_pool;
    threadpool_destroy_fn destroy_pool;
    int32_t (*session_default)(avc_session_settings*, uint32_t);  ///< AVC only.
};

// The casts check nothing: each signature here must match what the module exports. The pointers
// stay good only while the module is loaded, so the module has to outlive the entries.
SessionEntries entries_of(const NalModule& module) {
    return {reinterpret_cast<threadpool_create_fn>(module.module().entry("threadpoolCreate")),
            reinterpret_cast<threadpool_destroy_fn>(module.module().entry("threadpoolDestroy")),
            reinterpret_cast<int32_t (*)(avc_session_settings*, uint32_t)>(
                module.module().entry("sessionDefault"))};
}

/// A session as the library keeps one: its thread pool in the block that its decoders are made with.
struct Session {
    avc_session_settings avc{};
    // Points at the avc member of this same object. A copied Session would still point into the
    // one it came from, which is why copying is deleted below.
    avc_decoder_parameters avc_parameters{.session = &avc};
    hevc_decoder_parameters hevc{};

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Returns a reference, so that its address can go to threadpoolCreate, which then writes the
    // pool straight into the block that the decoders read. HEVC keeps the pool in the parameters
    // themselves, AVC one step further, in the session settings.
    void*& pool(bool is_hevc) { return is_hevc ? hevc.threadpool : avc.threadpool; }
    const void* parameters(bool is_hevc) const {
        return is_hevc ? static_cast<const void*>(&hevc) : &avc_parameters;
    }
};

struct ModuleCase {
    const NalCodecCase* codec;
    const char* stream;
    const char* transport;
};

class NalSessions : public testing::TestWithParam<ModuleCase> {};

// Both sessions are complete before the first thread starts; from then on the threads only read
// them, and what they share for writing is one atomic counter.
TEST_P(NalSessions, TwoSessionsDecodeOnEightThreadsAtOnce) {
    const ModuleCase& test = GetParam();
    const NalStream stream = load_nal_stream(test.stream, test.transport, test.codec->hevc);
    const NalModule module(*test.codec);
    const SessionEntries entries = entries_of(module);
    ASSERT_TRUE(entries.create_pool && entries.destroy_pool);
    ASSERT_EQ(entries.session_default != nullptr, !test.codec->hevc) << "only avc_vdec has session defaults";

    Session sessions[2];
    for (Session& session : sessions) {
        if (entries.session_default) {
            ASSERT_EQ(entries.session_default(&session.avc, 0), 0);
        }
        // The pool goes in after the session defaults, so whatever those write cannot replace it.
        ASSERT_EQ(entries.create_pool(nullptr, 0, 0, &session.pool(test.codec->hevc)), 0);
        ASSERT_NE(session.pool(test.codec->hevc), nullptr);
    }
    constexpr size_t kDecoders = 8;
    std::atomic<size_t> right{0};
    std::vector<std::thread> threads;
    for (size_t index = 0; index < kDecoders; ++index) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before any of it goes
        // out of scope.
        threads.emplace_back([&, index] {
            // Decoders 0, 2, 4 and 6 use the first session, 1, 3, 5 and 7 the second, so each pool
            // serves four at once.
            const Decoder decoder = module.create(sessions[index % 2].parameters(test.codec->hevc));
            // Seeds 1 to 8, a different one for each thread.
            const auto pictures = feed_stream(decoder, stream, {.chunk_seed = uint32_t(index + 1)});
            // The count is compared first: it keeps the index into the reference pictures in range
            // below.
            bool all_right = pictures.size() == stream.reference.size();
            for (size_t shown = 0; all_right && shown < pictures.size(); ++shown) {
                all_right =
                    pictures[shown].out.valid() && pictures[shown].out.picture == stream.reference[shown];
            }
            if (all_right) ++right;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right, kDecoders) << "each decoder gives every picture as ffmpeg does";
    // Each decoder is a local of its thread, so after the joins none is left that could still use
    // a pool.
    for (Session& session : sessions) entries.destroy_pool(session.pool(test.codec->hevc), 0);
}

INSTANTIATE_TEST_SUITE_P(Modules, NalSessions,
                         testing::Values(ModuleCase{&kAvcModule, "avc_open_gop.264", "avc_open_gop.ts"},
                                         ModuleCase{&kHevcModule, "hevc_open_gop.265", "hevc_open_gop.ts"}));

TEST(NalSessions, RefuseWhatCannotBeAPool) {
    for (const NalCodecCase* codec : {&kAvcModule, &kHevcModule}) {
        const NalModule module(*codec);
        const SessionEntries entries = entries_of(module);
        // With nowhere to store the pool, the call must return an error.
        EXPECT_NE(entries.create_pool(nullptr, 0, 0, nullptr), 0) << codec->module;
        void* pool = nullptr;
        ASSERT_EQ(entries.create_pool(nullptr, 2, 0, &pool), 0);
        entries.destroy_pool(pool, 0);
        // Destroying a null pool must do no harm.
        entries.destroy_pool(nullptr, 0);
    }
}

// A process kept to some cores gets that many threads per decoder by default: one core, no threads that
// could only wait for each other.
TEST(DecoderThreads, TheDefaultIsTheCoresThatTheProcessMayRunOn) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> cores;
    // The allowed cores need not start at 0 or be adjacent. With cores 2, 5 and 7 allowed, the
    // rounds below run on {2}, {2, 5} and {2, 5, 7}.
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &original)) cores.push_back(core);
    }
    for (size_t count = 1; count <= std::min<size_t>(cores.size(), 3); ++count) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < count; ++i) CPU_SET(cores[i], &some);
        // Process id 0 means the calling thread, the one that asks for the default next.
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(vdec::default_decoder_threads(), static_cast<int>(count));
        void* pool = nullptr;
        // A count of 0 asks for the default, so the pool must report as many threads as there are
        // cores in the mask.
        ASSERT_EQ(vdec::create_thread_pool(0, &pool), 0);
        EXPECT_EQ(vdec::threads_of_pool(pool), static_cast<int>(count));
        vdec::destroy_thread_pool(pool);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
}  // namespace trovix::test
