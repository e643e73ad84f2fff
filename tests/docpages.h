// The project's pages that tests read: the front README, the decoders' README and the reference
// pages of docs/, as paths relative to the source tree. The tests that hold a page's examples,
// quoted sizes or quoted output to the code read them all from here, so that a page added to
// docs/ is checked like the others.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace incpack::testing {

// Every docs/*.md under the source tree at root, sorted ("docs/cli.md", ...).
inline std::vector<std::string> docspages(const std::filesystem::path& root) {
    std::vector<std::string> pages;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root / "docs", ec))
        if (e.path().extension() == ".md")
            pages.push_back("docs/" + e.path().filename().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

}  // namespace incpack::testing
