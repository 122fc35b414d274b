// The module files of the build as the loader sees them.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trovix::test {
namespace {

/// The types of a 64-bit ELF file's program headers; empty when it is none.
std::vector<uint32_t> segment_types(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return {};
    std::vector<uint32_t> types;
    for (uint16_t index = 0; index < header.e_phnum; ++index) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t{index} * sizeof segment));
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return {};
        types.push_back(segment.p_type);
    }
    return types;
}

// A module comes and goes with the files that need it. Thread-local storage in it would be a block that the
// loader makes for every thread that touches it, and that the leak checker of the sanitizers misreads at
// times, failing the process at its exit.
TEST(ModuleFiles, NoModuleHasThreadLocalStorage) {
    int modules = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TROVIX_BIN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("qv_") || entry.path().extension() != ".so") continue;
        ++modules;
        const std::vector<uint32_t> types = segment_types(entry.path());
        EXPECT_FALSE(types.empty()) << name;
        EXPECT_EQ(std::count(types.begin(), types.end(), uint32_t{PT_TLS}), 0) << name;
    }
    EXPECT_GE(modules, 20);
}

}  // namespace
}  // namespace trovix::test
