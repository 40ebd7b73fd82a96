/*
 * Implements the test file helpers over std::fstream, stat and directory_iterator; a read or stat
 * that fails gives an empty string or 0 instead of an error.
 */
#include "support/FileText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace Vorn::test {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, e.g. 0100644 for a regular file gives 0644.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

int TemporariesIn(const fs::path& dir) {
    int count = 0;
    // starts_with yields a bool, so each entry adds 0 or 1.
    for (const auto& entry : fs::directory_iterator(dir)) count += entry.path().filename().string().starts_with("tw_");
    return count;
}

std::string Fixture(const std::string& relative) {
    const char* root = std::getenv("TW_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/" + relative;
}

} // namespace Vorn::test
