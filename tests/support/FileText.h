// Files of the tests: reading and writing them whole, their permission bits,
// listing a directory, and the fixtures under tests/data.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Vorn::test {

namespace fs = std::filesystem;

// The bytes of a file as they are; empty when it cannot be read.
std::string ReadText(const fs::path& path);
// Writes `text` as the whole file, byte for byte.
void WriteText(const fs::path& path, const std::string& text);
// The permission bits of a file (07777 at most); 0 when it cannot be seen.
mode_t ModeOf(const fs::path& path);
// The names directly in `dir`, sorted.
std::vector<std::string> NamesIn(const fs::path& dir);
// Names in `dir` that start with "tw_", as the library's temporary files do.
int TemporariesIn(const fs::path& dir);
// A fixture file: `relative` under TW_TEST_DATA (tests/data when unset).
std::string Fixture(const std::string& relative);

} // namespace Vorn::test
