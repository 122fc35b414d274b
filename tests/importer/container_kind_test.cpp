// The container of a file is chosen by its extension, whole and in one letter case, or else by its content;
// what is none of the others goes to the MPEG demuxer.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/importer/counting_host.h"
#include "tests/support/media.h"

namespace trovix::test {
namespace {

constexpr char kMpegRefusal[] = "No MPEG program, transport or elementary stream found in the file";

Bytes bytes_of(std::initializer_list<int> values, size_t padding = 4096) {
    Bytes bytes(values.begin(), values.end());
    bytes.resize(bytes.size() + padding, 0x55);
    return bytes;
}

/// Texts at their offsets in a block of filler.
Bytes texts_at(std::initializer_list<std::pair<size_t, const char*>> texts, size_t size = 4096) {
    Bytes bytes(size, 0x55);
    for (const auto& [offset, text] : texts) std::memcpy(bytes.data() + offset, text, std::strlen(text));
    return bytes;
}

Bytes text_at(size_t offset, const char* text) { return texts_at({{offset, text}}); }

/// A run-in of `fill` bytes, a header partition pack of length 4, then a primer pack of length 2 and the
/// start of the next key.
Bytes mxf_start(size_t run_in, uint8_t fill = 0x00) {
    Bytes bytes(run_in, fill);
    const Bytes partition = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02,
                             0x01, 0x01, 0x02, 0x04, 0x00, 0x04, 1,    2,    3,    4};
    const Bytes primer = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01,
                          0x01, 0x05, 0x01, 0x00, 0x02, 9,    9,    0x06, 0x0E, 0x2B, 0x34};
    bytes.insert(bytes.end(), partition.begin(), partition.end());
    bytes.insert(bytes.end(), primer.begin(), primer.end());
    bytes.resize(bytes.size() + 4096, 0x55);
    return bytes;
}

Bytes matroska() {
    Bytes bytes = {0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81, 0x01, 0x42, 0x82, 0x88};
    for (char c : std::string("matroska")) bytes.push_back(static_cast<uint8_t>(c));
    bytes.resize(4096, 0x55);
    return bytes;
}

struct KindCase {
    const char* name;
    Bytes content;
    bool to_mpeg;  ///< The MPEG demuxer gets the file, and refuses it.
};

class ContainerKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ContainerKind, GoesToItsOpener) {
    const KindCase& kind = GetParam();
    const ScratchFolder folder;
    const std::string path = folder.file(kind.name);
    write_file(path, kind.content);
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.file_name = path.c_str();
    EXPECT_EQ(mpegInGetInfo(&info), 1);
    ASSERT_FALSE(host.errors.empty());
    if (kind.to_mpeg) {
        EXPECT_EQ(host.errors.front(), kMpegRefusal);
    } else {
        EXPECT_EQ(joined(host.errors).find(kMpegRefusal), std::string::npos)
            << "the MPEG demuxer is not asked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ContainerKind,
    ::testing::Values(
        KindCase{"movie.mp4", text_at(0, "garbage"), false},
        KindCase{"movie.MOV", text_at(0, "garbage"), false},
        KindCase{"movie.Mp4", text_at(0, "garbage"), true},
        KindCase{"movie.mp4x", text_at(0, "garbage"), true}, KindCase{"movie.bin", text_at(4, "ftyp"), false},
        KindCase{"movie.bin", text_at(4, "skip"), false}, KindCase{"movie.kvb", text_at(4, "ftyp"), true},
        KindCase{"movie.kvb", text_at(0, "XMP4"), false},
        KindCase{"movie.bin", texts_at({{0, "RIFF"}, {8, "AVI "}}), false},
        KindCase{"movie.bin", texts_at({{0, "RIFF"}, {8, "WAVE"}}), true},
        KindCase{"movie.bin", matroska(), false},
        KindCase{"movie.mpg", bytes_of({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9,
                                        0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C, 0,    0,    0,    0,
                                        0,    0,    0,    0,    0,    0,    0,    0,    1,    2}),
                 false},
        KindCase{"movie.bin", mxf_start(0), false}, KindCase{"movie.bin", mxf_start(1000), false},
        KindCase{"movie.bin", mxf_start(70000), true},
        // The run-in is at most 65536 bytes, however many of them look like the start of a key.
        KindCase{"movie.bin", mxf_start(65536, 0x06), false}, KindCase{"movie.bin", mxf_start(65537), true},
        KindCase{"movie.bin", mxf_start(3000, 0x06), false},
        KindCase{"movie.MXF", text_at(0, "garbage"), false},
        KindCase{"movie.avi", text_at(0, "garbage"), false},
        KindCase{"movie.wmv", text_at(0, "garbage"), false}),
    [](const auto& param) { return std::to_string(param.index); });

TEST(ContainerKind, AnExtensionInMixedCaseIsNotAnExtension) {
    // The same transport stream opens under a name that looks like MP4 only in mixed case.
    const ScratchFolder folder;
    const std::string path = folder.copy_in(fixture("mpeg2_mp2.ts"), "clip.Mp4");
    CountingHost host;
    mpegInInfo& info = host.instance();
    info.file_name = path.c_str();
    ASSERT_EQ(mpegInGetInfo(&info), 0) << host.take_messages();
    EXPECT_EQ(info.stream_kind, MPEGIN_KIND_TRANSPORT);
}

}  // namespace
}  // namespace trovix::test
