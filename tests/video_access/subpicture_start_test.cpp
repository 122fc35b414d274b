// Where the subpicture stream of an open starts, over chunks that a test sets up: a DVD title keeps its
// stream when its first units carry no time, as its units are read in order from the first video object
// unit; a program stream needs a timed unit; a stream without units has no start.
#include <gtest/gtest.h>

#include "importer/open/open_file.h"
#include "instance/containers/dvd/dvd_title.h"
#include "instance/context/context.h"
#include "tests/support/scripted_demuxer.h"
#include "tests/video_access/internal_instance.h"
#include "video/subpicture/subpicture_stream.h"

namespace trovix::test {
namespace {

struct StartCase {
    const char* name;
    bool dvd_title;
    std::vector<int64_t> unit_times;  ///< One unit each, 2048 bytes apart.
    Status result;
    int64_t start_time;
};

class SubpictureStart : public testing::TestWithParam<StartCase> {};

TEST_P(SubpictureStart, IsTheFirstUnitsOrNone) {
    const StartCase& start = GetParam();
    BareInstance instance;
    mpegInInfo& info = instance.info();
    info.stream_kind = MPEGIN_KIND_MPEG2_PROGRAM;
    auto demuxer = std::make_shared<ScriptedDemuxer>();
    for (size_t unit = 0; unit < start.unit_times.size(); ++unit)
        demuxer->add(Bytes(64, uint8_t(unit + 1)), int64_t(unit + 1) * 2048, start.unit_times[unit]);
    info.context->demuxer = demuxer;
    DvdTitle title;
    // The title and the reader are the test's: the instance lets go of them whatever the checks find.
    struct Release {
        mpegInContext& context;
        ~Release() {
            context.readers.subpicture.close_stream_reader();
            context.dvd = nullptr;
        }
    } release{*info.context};
    if (start.dvd_title) {
        ASSERT_TRUE(title.cells.allocate(info.context->host, 1));
        title.cells[0] = dvd_cell{.first_vobu = 0, .last_byte = 1 << 20};
        title.cell_count = 1;
        info.context->dvd = &title;
    }
    instance.video().timeline.video_end_byte = 1 << 20;
    ASSERT_TRUE(make_subpicture_state(info));
    stream_reader& reader = info.context->readers.subpicture;
    ASSERT_EQ(reader.open_stream_reader(info, {}), kOk);
    info.subpic_start_time = 12345;
    EXPECT_EQ(init_subpic_stream(info), start.result);
    if (start.result == kOk) {
        EXPECT_EQ(info.subpic_start_time, start.start_time);
        ASSERT_FALSE(reader.unread().empty()) << "the reader stands on the first unit";
        EXPECT_EQ(reader.packet_position(), start.start_time >= 0 ? 2048 * 2 : 2048);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SubpictureStart,
    testing::Values(StartCase{"TitleTimedFromTheSecondUnit", true, {kNoTime, 900'000}, kOk, 900'000},
                    StartCase{"TitleWithoutTimes", true, {kNoTime, kNoTime}, kOk, kNoTime},
                    StartCase{"TitleWithoutUnits", true, {}, kFailed, 0},
                    StartCase{"ProgramStreamTimedFromTheSecondUnit", false, {kNoTime, 900'000}, kOk, 900'000},
                    StartCase{"ProgramStreamWithoutTimes", false, {kNoTime, kNoTime}, kFailed, 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace trovix::test
