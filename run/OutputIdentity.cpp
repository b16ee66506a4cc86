#include "OutputIdentity.h"

#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

std::optional<struct stat> Identity(const std::string& path) {
    struct stat info = {};
    const int status = path == "-" ? fstat(STDOUT_FILENO, &info) : stat(path.c_str(), &info);
    if (status != 0)
        return std::nullopt;
    return info;
}

} // namespace

bool OutputIdentity::Same(const std::string& a, const std::string& b) {
    const std::optional<struct stat> first = Identity(a);
    const std::optional<struct stat> second = Identity(b);
    if (!first || !second || first->st_dev != second->st_dev || first->st_ino != second->st_ino)
        return false;
    const bool nullDevice = S_ISCHR(first->st_mode) && first->st_rdev == makedev(1, 3);
    return !nullDevice;
}
