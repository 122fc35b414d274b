/*
 * Builds the files that the DVD tests read, in scratch folders, from a fixture that is itself only
 * read. The constructor copies the disc and cuts one video object file in two; file and original
 * then name the copy and its source. The free functions give FFmpeg's pictures to compare with and
 * lay out a small recording.
 */
#include "tests/dvd/dvd_disc.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace trovix::test {
namespace {

constexpr size_t kSector = 2048;

// The lambda takes unsigned char because std::tolower is undefined for negative values.
std::string in_case(std::string name, bool lower) {
    if (lower) std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

}  // namespace

DvdDisc::DvdDisc(bool lower_case) : lower_case_(lower_case) {
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_02_0.IFO", "VTS_02_1.VOB"})
        write_file(file(name), read_file(original(name)));
    const Bytes titles = read_file(original("VTS_01_1.VOB"));
    // 1000 * 2048 = 2048000 bytes, a whole number of sectors. The fixture must be at least this
    // long, as first and subspan require it.
    const size_t split = kSplitSector * kSector;
    write_file(file("VTS_01_1.VOB"), std::span(titles).first(split));
    write_file(file("VTS_01_2.VOB"), std::span(titles).subspan(split));
}

std::string DvdDisc::file(const std::string& name) const { return folder_.file(in_case(name, lower_case_)); }

std::string DvdDisc::original(const std::string& name) { return fixture("dvd_disc") + "/VIDEO_TS/" + name; }

std::vector<std::vector<uint8_t>> reference_pictures(const std::string& path) {
    // One I420 picture: 720 * 576 luma bytes and half as many for chroma, 622080 in all.
    constexpr size_t kSize = 720 * 576 * 3 / 2;
    const Bytes bytes = ffmpeg_output(path, "-map 0:v -fps_mode passthrough -f rawvideo -pix_fmt yuv420p");
    std::vector<std::vector<uint8_t>> pictures;
    // An incomplete picture at the end is dropped, and empty output gives an empty list.
    for (size_t offset = 0; offset + kSize <= bytes.size(); offset += kSize)
        pictures.emplace_back(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + kSize));
    return pictures;
}

std::string write_recording(const ScratchFolder& folder, const std::string& movie) {
    // The DVD-VR manager's header: the identifier of the Video Recording specification and its version.
    Bytes manager(4 * kSector);
    std::ranges::copy(std::string_view("DVD_RTR_VMG0"), manager.begin());
    write_file(folder.file("VR_MANGR.IFO"), manager);
    write_file(folder.file("VR_MOVIE.VRO"), read_file(movie));
    return folder.file("VR_MANGR.IFO");
}

}  // namespace trovix::test
