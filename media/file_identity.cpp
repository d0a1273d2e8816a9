// Which file a path names (see file_identity.h).
#include "media/file_identity.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Tells whether two names lead to one file by turning each into a string and comparing the
// strings. An existing file gives device and inode, so hard and symbolic links to it match. A
// missing one gives its folder's real path and its name, after followed_link() has resolved the
// last component. The differing prefixes keep an existing file from matching a missing one.
std::string file_identity(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // Not there yet: the folder's real path and the name in it.
    std::string file = followed_link(path);
    std::string dir = directory_of(file);
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return "path " + file;
    return "path " + std::string(real) + "/" + base_of(file);
}

}  // namespace

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string followed_link(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // One byte more than the reported length: a buffer filled to the end means the link may
        // have been cut off, and the walk stops there.
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), buffer.data(), buffer.size());
        if (n < 0 || size_t(n) >= buffer.size()) return current;
        std::string link(buffer.data(), size_t(n));
        if (link.empty()) return current;
        if (link[0] != '/') {
            size_t slash = current.rfind('/');
            // A link a/b to c becomes a/c.
            if (slash != std::string::npos) link = current.substr(0, slash + 1) + link;
        }
        current = link;
    }
    return path;
}

bool same_file(const std::string& a, const std::string& b) { return file_identity(a) == file_identity(b); }

bool same_file_as_descriptor(const std::string& path, int fd) {
    struct stat open_file, named;
    if (fstat(fd, &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
    // Inode numbers are unique only within one device, so both must match.
    return !S_ISCHR(open_file.st_mode) && open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}
