// The 1,000,000-triangle benchmark file of bench_RvxuBridge, for the benchmarks
// that read it: the file TW_BENCH_RVXU names when it exists, otherwise one made
// by that program (TW_BENCH_RVXU_MAKER, set by the build) in the scratch folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Vorn::bench {

inline std::string BenchRvxuFile(const std::filesystem::path& scratch) {
    const char* kept = std::getenv("TW_BENCH_RVXU");
    const std::string path = kept && *kept ? std::string(kept) : (scratch / "bench.rvxu").string();
    if (!std::filesystem::exists(path)) {
        const std::string make = std::string("TW_BENCH_RVXU='") + path + "' '" + TW_BENCH_RVXU_MAKER +
                                 "' --benchmark_filter=BM_Operators >/dev/null";
        if (std::system(make.c_str()) != 0 || !std::filesystem::exists(path)) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path;
}

} // namespace Vorn::bench
