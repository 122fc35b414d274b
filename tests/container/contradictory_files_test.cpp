// A demuxer whose file contradicts itself neither holds the container family for ever nor makes it read
// beyond its records or divide by a rate that is not there.
#include <gtest/gtest.h>
#include <trovix/container.h>

#include <memory>

namespace {

struct ContextCloser {
    void operator()(trovixContext* context) const { trovixFree(context); }
};
using ContextPtr = std::unique_ptr<trovixContext, ContextCloser>;

/// Opened through the stand-in ASF demuxer: every video object is the same one and none is a key frame,
/// the video descriptor states 16 MiB in a 1,024-byte field, and the audio stream has no sample rate.
ContextPtr open_stuck_file() {
    callback_record callbacks{};
    ContextPtr context(trovixCreate(&callbacks, nullptr));
    EXPECT_EQ(trovixSetComponentPath(context.get(), CONTAINER_NONE, STREAM_UNKNOWN, STUCK_ASF_FOLDER),
              TVX_OK);
    EXPECT_EQ(trovixFileOpen(context.get(), "stuck.wmv", nullptr), TVX_OK);
    return context;
}

TEST(ContradictoryFiles, StreamsAreListedAndAStreamWithoutRateCountsNothing) {
    ContextPtr context = open_stuck_file();
    tvx_container_info_t container{};
    ASSERT_EQ(trovixGetContainerInfo(context.get(), &container), TVX_OK);
    EXPECT_EQ(container.container_type, uint32_t{CONTAINER_ASF});
    tvx_stream_info_t video{}, audio{};
    ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 0, &video), TVX_OK);
    ASSERT_EQ(trovixGetStreamInfo(context.get(), 0, 1, &audio), TVX_OK);
    EXPECT_EQ(video.id, 1u);
    EXPECT_EQ(int64_t{video.sample_count}, 50);  // 2 s at 25 frames a second.
    EXPECT_EQ(audio.id, 2u);
    EXPECT_EQ(int64_t{audio.sample_count}, 0);
    EXPECT_EQ(int64_t{audio.duration}, 2 * TROVIX_TICKS_PER_SECOND);
    EXPECT_FALSE(audio.flags & TVX_INFO_DECODABLE);
}

TEST(ContradictoryFiles, VideoSeeksEndWhenSteppingBackReadsNoEarlierObject) {
    ContextPtr context = open_stuck_file();
    tvx_stream_settings_t settings{};
    settings.flags = TVX_STREAM_CODED;
    stream_instance* stream = trovixStreamNew(context.get(), &settings, nullptr);
    ASSERT_NE(stream, nullptr);
    struct Case {
        uint32_t flags;
        int64_t position;
    };
    for (const Case& one : {Case{0, 5}, Case{TVX_SEEK_TIME, 3 * TROVIX_TICKS_PER_SECOND / 2}, Case{0, 0}}) {
        tvx_seek_settings_t seek{};
        seek.flags = one.flags;
        seek.position = one.position;
        tvx_sample_settings_t sample{};
        sample.num_samples = 1;
        tvx_sample_info_t info{};
        EXPECT_EQ(trovixStreamSeek(stream, &seek, &sample, &info), TVX_OK) << one.position;
        EXPECT_EQ(uint32_t{info.size}, 16u);
    }
    trovixStreamFree(stream);
}

}  // namespace
