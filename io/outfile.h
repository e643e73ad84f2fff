// replacefile: creates or replaces a file with the given text so that the file is either the
// old one or the complete new one, never a part of it.
//
// The text goes to a new temporary file in the same directory, which is flushed to disk and
// closed; only when every step succeeded is it renamed over the target. On any failure (the
// directory is not writable, the disk is full, the target is a directory, ...) the temporary
// file is removed and the old target, if any, is left as it was. The new file gets the usual
// permissions of a created file (0666 less the umask). A symbolic link at the target is replaced,
// not written through.
#pragma once

#include <cstddef>
#include <string>

namespace incpack {

bool replacefile(const std::string& path, const std::string& text);

// Writes all of text to fd, flushes it to disk and closes fd (always). False when any of the
// three fails: a full disk shows here, at the write or at the flush.
bool savefd(int fd, const std::string& text);

// Writes the n bytes at p to fd, going on after a short write or an interrupted one. False on
// an error (errno tells which) or when the descriptor takes no more bytes.
bool writeall(int fd, const void* p, size_t n);

}  // namespace incpack
