// A scratch directory for one test, removed with everything in it afterwards; and readfile,
// the bytes of a whole file.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace incpack::testing {

// The bytes of the file at p ("" when it cannot be read).
inline std::string readfile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct scratchdir {
    std::filesystem::path dir;
    scratchdir() {
        std::string t = (std::filesystem::temp_directory_path() / "incpack-test-XXXXXX").string();
        dir = ::mkdtemp(t.data());
    }
    ~scratchdir() {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    scratchdir(const scratchdir&) = delete;
    scratchdir& operator=(const scratchdir&) = delete;

    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string read(const std::string& name) const { return readfile(dir / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    size_t entries() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
            ++n;
        return n;
    }
};

}  // namespace incpack::testing
