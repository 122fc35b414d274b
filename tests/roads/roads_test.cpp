// Every file of the table of roads (roads.tsv), through every mode its row walks, against ffmpeg: the
// importer family in scan, index and SR mode and from saved index files, the container family's coded and
// decoded streams. Each picture in order is ffmpeg's, each seek gives what reading in order gives, the
// audio is ffmpeg's, and the coded frames are the packets ffmpeg copies.
//
// A failure that is still open carries a pending mark in the table: the test reports it as skipped with
// the mark's description, asserts everything else of the row, and fails once the marked failure is gone,
// so that the mark is taken off.
#include <gtest/gtest.h>

#include <iostream>
#include <set>

#include "tests/container/container_host.h"
#include "tests/roads/road_table.h"
#include "tests/roads/road_walks.h"

namespace trovix::test {
namespace {

const std::vector<std::string> kImporterModes = {"scan", "index", "sr", "saved"};
const std::vector<std::string> kContainerModes = {"coded", "decoded"};

std::string mode_of(const std::string& key) { return key.substr(0, key.find('.')); }

/// The pending mark that covers a key of the findings, or none.
const std::string* pending_mark(const Road& road, const std::string& key) {
    for (const std::string& candidate : {key, mode_of(key)}) {
        if (road.pending.contains(candidate)) return &road.pending.find(candidate)->first;
    }
    return nullptr;
}

class Roads : public testing::TestWithParam<Road> {};

TEST_P(Roads, EveryModeGivesWhatFfmpegGives) {
    const Road& road = GetParam();
    for (const auto& [key, restart] : road.restarted) {
        ASSERT_TRUE(road.modes.contains(mode_of(key)))
            << key << ": a restart for a mode the row does not walk";
    }
    for (const auto& marks : {road.refused, road.pending}) {
        for (const auto& [key, text] : marks) {
            ASSERT_TRUE(road.modes.contains(mode_of(key)))
                << key << ": a mark for a mode the row does not walk";
        }
    }
    const std::string made = fixture(road.file);
    Reference reference =
        road.row == "dvd" ? Reference(made + "/VIDEO_TS/VTS_01_0.IFO", made + "/VIDEO_TS/VTS_01_1.VOB", road)
                          : Reference(made, made, road);
    ASSERT_TRUE(reference.has_video() || reference.has_audio())
        << "ffmpeg finds nothing in " << reference.path();
    Findings findings;
    for (const std::string& mode : kImporterModes) {
        if (road.modes.contains(mode)) walk_importer(road, mode, reference, findings);
    }
    for (const std::string& mode : kContainerModes) {
        if (road.modes.contains(mode)) walk_container(road, mode, reference, findings);
    }
    for (const std::string& mode : kImporterModes) {
        if (road.modes.contains(mode)) walk_mediadump(road, mode, reference, findings);
    }
    for (const std::string& mode : kContainerModes) {
        if (road.modes.contains(mode)) walk_mediadump(road, mode, reference, findings);
    }

    std::map<std::string, std::vector<std::string>> still_failing;  // Pending mark: what it covers.
    for (const auto& [key, problems] : findings) {
        if (problems.empty()) continue;
        if (const std::string* mark = pending_mark(road, key)) {
            for (const std::string& problem : problems) still_failing[*mark].push_back(key + ": " + problem);
            continue;
        }
        for (const std::string& problem : problems) ADD_FAILURE() << key << ": " << problem;
    }
    std::string stale;
    std::string skipped;
    for (const auto& [mark, description] : road.pending) {
        const auto failing = still_failing.find(mark);
        if (failing == still_failing.end()) {
            std::cout << "pending " << mark << " (" << description << "): now passes\n";
            stale += (stale.empty() ? "" : ", ") + mark;
            continue;
        }
        std::cout << "pending " << mark << " (" << description << "): still fails\n";
        for (const std::string& problem : failing->second) std::cout << "    " << problem << "\n";
        skipped += (skipped.empty() ? "" : "; ") + mark + ": " + description;
    }
    if (!stale.empty()) ADD_FAILURE() << "pending mark is stale: " << stale;
    // A restart line that no seek needed says what the row no longer shows.
    for (const auto& [key, restart] : road.restarted) {
        if (!reference.restarts_used().contains(key))
            ADD_FAILURE() << "restart line is stale: no seek of " << key << " needs it";
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

INSTANTIATE_TEST_SUITE_P(Table, Roads,
                         testing::ValuesIn(read_roads(TROVIX_SOURCE_DIR "/tests/roads/roads.tsv")),
                         [](const testing::TestParamInfo<Road>& road) {
                             return fixture_test_name(road.param.file);
                         });

}  // namespace
}  // namespace trovix::test
