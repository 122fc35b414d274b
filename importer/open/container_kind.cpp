/*
 * Turns a file name's extension, through a table, or a sniffed container code into flags that pick
 * the opener. Both ways only set flags and clear none, so open_container resets them before each
 * open.
 */
#include "importer/open/container_kind.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace trovix {
namespace {

struct ExtensionRule {
    std::string_view extension;  ///< In lower case.
    bool container_kind_flags::*flag;
    // The lookup's answer on a match: true spares open_container the sniff_file call.
    bool decides;
};

// In the order in which they are compared.
constexpr ExtensionRule kExtensions[] = {
    {".ifo", &container_kind_flags::is_ifo, true},  {".vro", &container_kind_flags::is_vro, true},
    {".vob", &container_kind_flags::is_vob, true},  {".mxf", &container_kind_flags::is_mxf, true},
    {".mp4", &container_kind_flags::is_mp4, true},  {".mov", &container_kind_flags::is_mp4, true},
    {".avi", &container_kind_flags::is_dmf, true},  {".mkv", &container_kind_flags::is_dmf, true},
    {".asf", &container_kind_flags::is_asf, true},  {".wmv", &container_kind_flags::is_asf, true},
    {".kvb", &container_kind_flags::is_kvb, false},
};

// Changes a to z only, whatever the locale: ".mp4" gives ".MP4".
std::string upper_case(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper;
}

}  // namespace

bool container_type_from_extension(container_kind_flags& kind, const Path& name) {
    const std::string extension = name.extension();
    if (extension.empty()) return false;
    for (const ExtensionRule& rule : kExtensions) {
        // ".Mkv" equals neither ".mkv" nor ".MKV", so it matches no rule.
        if (extension != rule.extension && extension != upper_case(rule.extension)) continue;
        kind.*rule.flag = true;
        // For ".kvb" this is false with is_kvb already set, which sniff_file then hands to
        // sniff_container.
        return rule.decides;
    }
    return false;
}

void set_kind_from_content(container_kind_flags& kind, uint32_t container) {
    switch (container) {
        case CONTAINER_MXF: kind.is_mxf = true; break;
        case CONTAINER_MP4: kind.is_mp4 = true; break;
        case CONTAINER_AVI:
        case CONTAINER_MATROSKA: kind.is_dmf = true; break;
        case CONTAINER_ASF: kind.is_asf = true; break;
        // Flags stay as they were; with none set, open_by_kind falls through to
        // open_mpeg_container.
        default: break;
    }
}

}  // namespace trovix
