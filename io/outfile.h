// replacefile: creates or replaces a file with the given text so that the file is either the
// old one or the complete new one, never a part of it. writeout: the same for a name given on a
// command line, which may also be a device or a pipe.
//
// replacefile writes the text to a new temporary file in the same directory (the target's name,
// shortened where needed so that the temporary name fits the directory's name limit, plus a
// dot and six random characters), flushes it to disk and closes it; only when every step
// succeeded is it renamed over the target. On any failure (the directory is not writable, the
// disk is full, the target is a directory, ...) the temporary file is removed and the old
// target, if any, is left as it was.
//
// An existing regular file is replaced only when the user may write it: a file that a plain
// write would refuse (read-only, another owner's without write rights, on a read-only file
// system) is left as it was and the write fails with that reason. The new file gets the old
// file's permission bits (0777; set-id bits are not carried over) and, where the user may set
// them (root; or a group the user is in), its owner and group. A new file gets the usual
// permissions of a created file (0666 less the umask).
//
// A symbolic link at the target is written through, as a plain write would: the file at the end
// of its chain of links is replaced in its own directory (created there when the last link
// dangles), and the links stay as they are. A file with other hard links is replaced by a new
// file under this name, as a compiler's output is: the other names keep the old content.
//
// samefile tells whether two names (or a name and an open descriptor) are one file, through any
// symbolic or hard link, so that a program can refuse to write its output over its input.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace incpack {

// How a write ended: error is 0, or the error number (an errno value) of the step that failed.
struct writeresult {
    int error = 0;
    bool direct = false;  // writeout wrote straight to a device or pipe: a failure may leave part there
    bool ok() const { return error == 0; }
};

writeresult replacefile(const std::string& path, const std::string& text);

// The file a name ends at: path itself, or for a symbolic link the name at the end of its chain
// (a relative link read from the link's directory). Empty with error set (ELOOP for a chain of
// more than 40 links, or the reason a link cannot be read).
std::string throughlinks(const std::string& path, int& error);

// A file as the system knows it: its device and inode; known is false when there is none.
struct fileid {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
};
fileid idof(const std::string& path);  // through symbolic links
fileid idof(int fd);
inline bool samefile(const fileid& a, const fileid& b) { return a.known && b.known && a.dev == b.dev && a.ino == b.ino; }

// True when writing the name `output` would replace the file `input`: output names (through
// any links) a regular file that is input. A device or pipe named twice is not refused.
bool overwrites(const std::string& output, const fileid& input);

// A name given by the user: an existing device or pipe is opened and written as it is (a file
// cannot be put in its place); a directory is refused (EISDIR); anything else goes through
// replacefile.
writeresult writeout(const std::string& path, const std::string& text);

// Writes all of text to fd, flushes it to disk and closes fd (always). The error of the first
// of the three that fails: a full disk shows here, at the write or at the flush.
writeresult savefd(int fd, const std::string& text);

// Writes the n bytes at p to fd, going on after a short write or an interrupted one. False on
// an error (errno tells which; ENOSPC when the descriptor takes no more bytes).
bool writeall(int fd, const void* p, size_t n);

}  // namespace incpack
