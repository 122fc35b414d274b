/*
 * Decides whether a loaded module has a version that this library can work with.
 * check_component_version finds the rule for the kind of module, query_version asks the module
 * through the getter named there, and the answer is compared with one or two accepted versions.
 * Only a version that was obtained and then refused is reported; a module that gives no answer is
 * refused silently.
 */
#include "components/component_version.h"

#include <trovix/module/version.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>

namespace trovix {
namespace {

// Stands for a part of a version that is not given.
constexpr int32_t kAny = -1;

struct Version {
    int32_t major = kAny;
    int32_t minor = kAny;

    // The major must be equal, while a minor missing on either side fits any. An accepted 11.4
    // thus matches an answer of "11" or "11.4", but not "11.3".
    bool matches(Version other) const {
        return major == other.major && (minor == kAny || other.minor == kAny || minor == other.minor);
    }
};

// With a single accepted version the second element stays empty, and the check skips it.
struct VersionRule {
    ComponentId id;
    const char* getter;
    std::array<std::optional<Version>, 2> accepted;
};

using enum ComponentId;
// A kind without a row here is refused, so a new ComponentId needs one. The getter is looked up in
// the module by this exact name.
constexpr VersionRule kComponentVersionTable[] = {
    {aac, "AACin_Audio_GetAPIExt", {Version{11}}},
    {amr, "AMRin_Audio_GetAPIExt", {Version{11}}},
    {dd, "DDin_Audio_GetAPIExt", {Version{8}}},
    {ddp, "DDPin_Audio_GetAPIExt", {Version{9}, Version{11}}},
    {mpa, "MPEGin_Audio_GetAPIExt", {Version{11}}},
    {wma, "WMAin_Audio_GetAPIExt", {Version{11}}},
    {subtitle, "Subtitle_GetAPIExt", {Version{10}}},
    {mp2v, "getApiDecoderMPEG", {Version{11}}},
    {avc, "getApiDecoderAVC", {Version{11, 4}, Version{11, 5}}},
    {hevc, "getApiDecoderHEVC", {Version{12, 2}}},
    {prores, "getApiDecoderProRes", {Version{1}, Version{2}}},
    {mvc, "MVCin_Video_GetAPIExt", {Version{10}}},
    {mp4v, "mpeg4in_Video_GetAPIExt", {Version{11}}},
    {j2k, "getApiDecoderJ2K", {Version{11}}},
    {mjpg, "MJPG_Decompress_GetAPIExt", {Version{11}}},
    {vc1, "vc1in_Video_GetAPIExt", {Version{11}}},
    {vc3, "getApiDecoderVC3", {Version{11}}},
    {dv, "DVDecGetAPIExt", {Version{11}}},
    {mp2_demux, "mpegDemuxGetAPIExt", {Version{11}}},
    {mp4_demux, "mp4DemuxGetAPIExt", {Version{11}}},
    {mxf_demux, "mxfDemuxGetAPIExt", {Version{11}}},
    {dmf_demux, "dmfDemuxGetAPIExt", {Version{10}}},
    {asf_demux, "asfDemuxGetAPIExt", {Version{11}}},
};

std::string format_component_version(Version version) {
    const std::string major = std::to_string(version.major);
    return version.minor == kAny ? major : major + '.' + std::to_string(version.minor);
}

/// Reads a decimal as "%d" does, after blanks and with a sign; answers the characters used, 0 for none.
size_t read_decimal(std::string_view text, int32_t& value) {
    // Text of blanks alone gives npos, which is cut to the size so that the pointer below stays
    // within the text.
    size_t digits = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
    // from_chars takes a minus sign but not a plus. When it fails, it leaves `value` as it was.
    if (digits < text.size() && text[digits] == '+') ++digits;
    const auto [end, error] = std::from_chars(text.data() + digits, text.data() + text.size(), value);
    if (error != std::errc()) return 0;
    return static_cast<size_t>(end - text.data());
}

// Empty when the module lacks the getter or the query, or when the query answers other than 0.
std::optional<Version> query_version(const ModuleSlot& module, const char* getter_name) {
    const auto getter = reinterpret_cast<api_ext_getter_fn>(module.module_get_proc(getter_name));
    const auto query = getter ? reinterpret_cast<api_query_fn>(getter(API_EXT_QUERY)) : nullptr;
    // The search for the end stops at the last byte, so an answer that fills the buffer without a
    // terminator is still bounded.
    char text[API_ANSWER_BYTES] = {};
    if (!query || query(API_QUERY_VERSION, text) != 0) return std::nullopt;

    // As "%d.%d" reads it: a major, then a minor only where a point follows at once.
    const std::string_view answer(text, std::find(text, text + sizeof text - 1, '\0'));
    Version version;
    size_t used = read_decimal(answer, version.major);
    // "11.4.2" gives 11.4, and "11." gives 11 with any minor. An answer without a leading number
    // keeps kAny as its major, which no rule accepts.
    if (used > 0 && used < answer.size() && answer[used] == '.')
        read_decimal(answer.substr(used + 1), version.minor);
    return version;
}

}  // namespace

std::optional<int32_t> check_component_version(const Host* reporter, ComponentId id,
                                               const ModuleSlot& module) {
    const auto rule = std::ranges::find(kComponentVersionTable, id, &VersionRule::id);
    if (rule == std::end(kComponentVersionTable)) return std::nullopt;
    const auto found = query_version(module, rule->getter);
    if (!found) return std::nullopt;

    // Building the texts can throw for want of memory, and that must not reach the caller.
    try {
        std::string expected;
        for (const auto& accepted : rule->accepted) {
            if (!accepted) continue;
            if (accepted->matches(*found)) return found->major;
            // Gathers the versions that did not match, for the message: "11.4 11.5 " for avc.
            expected += format_component_version(*accepted) + ' ';
        }
        if (reporter) {
            reporter->fail("Incompatible library version (%s), expected: %s",
                           format_component_version(*found).c_str(), expected.c_str());
        }
    } catch (const std::exception&) {
        // Without memory for the texts the module is refused, unreported.
    }
    return std::nullopt;
}

}  // namespace trovix
