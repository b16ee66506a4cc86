#include "ResolvedPath.h"

#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

std::string Resolved(const std::string& path, int links) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    const std::string dir = DirectoryOf(path);
    struct stat info = {};
    if (links > 0 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length > 0) {
            target.resize(static_cast<std::size_t>(length));
            return Resolved(target.front() == '/' ? target : dir + "/" + target, links - 1);
        }
    }
    if (realpath(dir.c_str(), resolved) == nullptr)
        return path;
    return std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/") + BaseOf(path);
}

} // namespace

std::string ResolvedPath(const std::string& path) {
    // As many links as the system follows in one path.
    return Resolved(path, 40);
}
