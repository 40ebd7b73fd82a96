// Scaffolding shared by the fuzz targets that open files through a bridge:
// a private directory that is also TMPDIR (so temporary files the library
// makes land there and can be checked for), and the input written into it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

// A broken expectation is a finding: abort, so the fuzzer keeps the input.
inline void Require(bool ok) {
    if (!ok) std::abort();
}

struct CScratch {
    std::string dir, file;
    // Makes TMPDIR/tw_fuzz_<name>_XXXXXX holding the input `fileName`.
    CScratch(const char* name, const char* fileName) {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw_fuzz_" + name + "_XXXXXX";
        Require(::mkdtemp(dir.data()) != nullptr);
        file = dir + "/" + fileName;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~CScratch() {
        ::unlink(file.c_str());
        ::rmdir(dir.c_str());
    }
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;

    // Writes the input, read-only so that opening it makes no working copy.
    void WriteInput(const std::uint8_t* data, std::size_t size) const {
        ::unlink(file.c_str());
        FILE* out = std::fopen(file.c_str(), "wb");
        Require(out != nullptr);
        Require(size == 0 || std::fwrite(data, 1, size, out) == size);
        Require(std::fclose(out) == 0);
        Require(::chmod(file.c_str(), 0400) == 0);
    }
};

} // namespace fuzz
