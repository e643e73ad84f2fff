// label: the two lines that --label NAME puts into an include text, so that %include is all a
// program writes:
//
//   NAME_size equ N     N the decoded size, the room the program reserves for the data
//   NAME:               the label of the data: in format 1 right before the "dw" line, in
//                       format 2 right after its first line, right before the "db" lines
//
// NAME is one that NASM, YASM and FASM all take as a label: a letter or "_", then letters,
// digits and "_", at most MAXLABEL characters. N is decimal, without sign or leading zeros.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace incpack {

inline constexpr size_t MAXLABEL = 255;
inline constexpr std::string_view LABELSIZE = "_size equ ";

inline bool validlabel(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || name.size() > MAXLABEL || !letter(name[0]))
        return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// Both lines, each ended by a line feed.
inline std::string labellines(std::string_view name, uint64_t size) {
    std::string t(name);
    t += LABELSIZE;
    t += std::to_string(size);
    t += '\n';
    t += name;
    t += ":\n";
    return t;
}

}  // namespace incpack
