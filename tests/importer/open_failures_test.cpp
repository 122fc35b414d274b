// A file that cannot be opened is refused with one clear text, leaves no memory behind, and the instance
// opens the next file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

/// Makes the file of a case in a scratch folder, and may change the instance's settings.
using Setup = std::function<std::string(const ScratchFolder&, mpegInInfo&)>;

// Gives back the full path, so a case can write its file and return the name to open in one
// expression.
std::string write_bytes(const ScratchFolder& folder, const std::string& name, const Bytes& bytes) {
    write_file(folder.file(name), bytes);
    return folder.file(name);
}

// A file shorter than `count` comes back whole: without the minimum, `resize` would pad it with
// zeros.
Bytes first_bytes(const std::string& path, size_t count) {
    Bytes bytes = read_file(path);
    bytes.resize(std::min(count, bytes.size()));
    return bytes;
}

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The state
// wraps modulo 2^32, and bits 16 to 23 are taken because the lowest bits of such a generator
// repeat after a few steps. The first state is 3554416254, which gives the byte 220.
Bytes noise(size_t count) {
    Bytes bytes(count);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

struct FailureCase {
    const char* name;
    Setup setup;
    const char* error;  ///< The first text that the host is given.
};

// The setups run inside the test body, so each test makes its file in a scratch folder of its own.
// The names become part of the test names and must be unique.
const FailureCase kFailures[] = {
    {"missing", [](const ScratchFolder& folder, mpegInInfo&) { return folder.file("absent.ts"); },
     "Unable to open file"},
    {"missing_vob", [](const ScratchFolder& folder, mpegInInfo&) { return folder.file("absent.vob"); },
     "Unable to open file"},
    {"empty", [](const ScratchFolder& folder, mpegInInfo&) { return write_bytes(folder, "empty.mpg", {}); },
     "Unable to read from file"},
    {"garbage",
     [](const ScratchFolder& folder, mpegInInfo&) {
         return write_bytes(folder, "garbage.mpg", noise(65536));
     },
     "No MPEG program, transport or elementary stream found in the file"},
    {"truncated",
     [](const ScratchFolder& folder, mpegInInfo&) {
         // 100 bytes are less than one transport packet of 188, so there is no second sync byte to
         // confirm the format.
         return write_bytes(folder, "cut.ts", first_bytes(fixture("mpeg2_mp2.ts"), 100));
     },
     "No MPEG program, transport or elementary stream found in the file"},
    {"missing_module",
     [](const ScratchFolder& folder, mpegInInfo& info) {
         // Neither the demuxer's own directory nor the common one has it.
         EXPECT_EQ(mpegInSetComponentPath(&info, CONTAINER_MPEG2_TRANSPORT, 0, folder.path().c_str()), 0);
         EXPECT_EQ(mpegInSetComponentPath(&info, CONTAINER_NONE, STREAM_UNKNOWN, folder.path().c_str()), 0);
         // The file itself is whole, so the refusal can only come from the module that is not in
         // the empty scratch folder.
         return fixture("mpeg2_mp2.ts");
     },
     "Unable to load MPEG demuxer"},
};

// `mpegInOpen` takes the name as an argument, while `mpegInGetInfo` reads it from `file_name`;
// both have to fail in the same way.
enum class Entry { open, probe };

class OpenFailure : public ::testing::TestWithParam<std::tuple<FailureCase, Entry>> {};

TEST_P(OpenFailure, IsToldLeaksNothingAndTheNextFileOpens) {
    const auto& [failure, entry] = GetParam();
    const ScratchFolder folder;
    CountingHost host;
    mpegInInfo& info = host.instance();
    // Counted once the instance exists but before the setup runs, so the instance's own memory is
    // included and anything left over from the setup would show.
    const long before = host.outstanding();
    const std::string path = failure.setup(folder, info);

    // The record holds a bare pointer, so `path` has to live until the calls below are done.
    info.file_name = path.c_str();
    const int32_t result = entry == Entry::open ? mpegInOpen(&info, path.c_str()) : mpegInGetInfo(&info);
    EXPECT_EQ(result, 1);
    // Must stop the test here, as `front()` on an empty list is undefined.
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.front(), failure.error) << joined(host.errors);
    EXPECT_EQ(info.file_open, 0u);
    EXPECT_EQ(host.outstanding(), before);
    // A null name asks for the last file again. Had the failed open kept its name, the text would
    // be about that file and not about a missing one.
    if (entry == Entry::open) {
        host.errors.clear();
        EXPECT_EQ(mpegInOpen(&info, nullptr), 1) << "a failed open forgets its file";
        EXPECT_EQ(joined(host.errors), "No input file specified");
    }

    // Null takes back the folders that "missing_module" set, so the next open finds its modules;
    // for the other cases this changes nothing.
    ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_MPEG2_TRANSPORT, 0, nullptr), 0);
    ASSERT_EQ(mpegInSetComponentPath(&info, CONTAINER_NONE, STREAM_UNKNOWN, nullptr), 0);
    const std::string next = fixture("mpeg2_mp2.mpg");
    host.errors.clear();
    ASSERT_EQ(mpegInOpen(&info, next.c_str()), 0) << host.take_messages();
    EXPECT_EQ(info.frame_count, 50u);
    EXPECT_TRUE(info.audio_present);
    // Frames count from 0, so 49 is the last of the 50.
    EXPECT_EQ(mpegInSeekFrame(&info, 49), 0u) << host.take_messages();
    host.free_instance();
    // Zero and not `before`, because the instance itself is gone by now.
    EXPECT_EQ(host.outstanding(), 0);
}

// Six failures by two entries make twelve tests, named like "empty_open" and "empty_probe".
INSTANTIATE_TEST_SUITE_P(Files, OpenFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Entry::open, Entry::probe)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) == Entry::open ? "_open" : "_probe");
                         });

struct HostFrameCase {
    const char* file;
    const char* error;
};

// The decoders of these codecs write their pictures into the host's frame buffer only: without one the video
// is refused with the codec's text, and a file of nothing else does not open.
const HostFrameCase kHostFrameCodecs[] = {
    {"elementary.264", "An external frame buffer must be used with H264 video"},
    {"hevc_open_gop.265", "An external frame buffer must be used with HEVC video"},
    {"decode_asp.m4v", "An external frame buffer must be used with MPEG4 video"},
};

class HostFrameCodec : public ::testing::TestWithParam<HostFrameCase> {};

TEST_P(HostFrameCodec, IsRefusedWithoutTheHostsFrameBuffer) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    const long before = host.outstanding();
    info.use_external_frame = 0;
    EXPECT_EQ(mpegInOpen(&info, fixture(GetParam().file).c_str()), 1);
    // The whole text is compared, so exactly these two errors may come, the codec's first.
    EXPECT_EQ(joined(host.errors),
              std::string(GetParam().error) + "\nUnable to decode any audio or video data in input file");
    EXPECT_EQ(info.file_open, 0u);
    EXPECT_EQ(host.outstanding(), before);
}

INSTANTIATE_TEST_SUITE_P(Codecs, HostFrameCodec, ::testing::ValuesIn(kHostFrameCodecs),
                         [](const auto& param) {
                             std::string name = param.param.file;
                             // GoogleTest allows no dots in a test name: "elementary.264" becomes
                             // "elementary_264".
                             std::ranges::replace(name, '.', '_');
                             return name;
                         });

// The parameterized suite above runs as "Files/OpenFailure", so these plain tests form a suite of
// their own and use no parameter.
TEST(OpenFailure, NamesThatCannotBeOpenedAreRefusedBeforeTheFile) {
    CountingHost host;
    mpegInInfo& info = host.instance();
    EXPECT_EQ(mpegInOpen(&info, ""), 1);
    EXPECT_EQ(host.take_messages(), "No filename specified");
    // Also shows that the empty name refused just before was not remembered as the last file.
    EXPECT_EQ(mpegInOpen(&info, nullptr), 1);
    EXPECT_EQ(host.take_messages(), "No input file specified");
    // The two sides of the limit: 32,767 characters get as far as the file system, one more is
    // refused by length alone.
    const std::string longest(32767, 'a');
    const std::string too_long(32768, 'a');
    EXPECT_EQ(mpegInOpen(&info, too_long.c_str()), 1);
    EXPECT_EQ(host.take_messages(), "Unable to handle filename length");
    EXPECT_EQ(mpegInOpen(&info, longest.c_str()), 1);
    EXPECT_NE(host.take_messages().find("Unable to open file"), std::string::npos)
        << "a name of 32,767 characters is tried";
}

TEST(OpenFailure, HostRecordsGetAContextThatTheirCloseReleases) {
    CountingHost host;
    // The record lives on the stack and is not the host's instance, so any context it gets has to
    // be made and released within each call.
    mpegInInfo record;
    mpegInInfoInit(&record);
    record.callbacks = host.callbacks();
    const std::string path = fixture("mpeg2_mp2.ts");
    record.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&record), 0) << host.take_messages();
    EXPECT_EQ(record.video_stream_count, 1u);
    EXPECT_EQ(record.context, nullptr);
    EXPECT_EQ(host.outstanding(), 0);

    record.file_name = nullptr;
    // Drops what the probe told, so that the next comparison sees the text of the failing open
    // only.
    host.take_messages();
    EXPECT_EQ(mpegInOpenMPEG(&record), 1);
    EXPECT_EQ(host.take_messages(), "No filename specified");
    EXPECT_EQ(record.context, nullptr);
    EXPECT_EQ(host.outstanding(), 0);
}

}  // namespace
}  // namespace trovix::test
