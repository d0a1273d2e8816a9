// Which file a path names: symbolic links followed, files compared by
// device and inode. Plain POSIX calls (stat, lstat, readlink, realpath),
// so that every build has it, the web page's too.
#pragma once

#include <string>

// The path after the symbolic links of its last component are followed
// (a relative link from the link's own folder); the path itself when it
// is no link. A dangling link gives the missing file it names, so that
// writing there creates that file. After 40 links, the path as given (its
// open then reports the loop).
std::string followed_link(const std::string& path);

// Whether two paths name the same file: by device and inode where the
// file exists, else by its folder's real path and its name (symbolic
// links followed both ways). For refusing an output that would replace
// an input or another output.
bool same_file(const std::string& a, const std::string& b);

// Whether path names the file open on fd (by device and inode; symbolic
// links followed, /dev/stdin and /proc/self/fd/N too): for refusing an
// output that would replace the file standard input reads. A character
// device (a terminal, /dev/null) is never "the same": writing there
// replaces nothing.
bool same_file_as_descriptor(const std::string& path, int fd);

// The folder part of a path ("." when it has none, "/" for the root's
// files) and its last component: where a file's temporary sibling goes.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);
