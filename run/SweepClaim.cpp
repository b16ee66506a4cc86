/*
 * Puts a manifest into a directory under its final name, or returns the one that is already there.
 * Claim writes the text to a draft, flushes it, links it to the final name and removes the draft,
 * so a reader never meets a half-written manifest from it. Where the link finds the name taken,
 * Claim passes on what Read returns.
 */
#include "SweepClaim.h"

#include "PathIn.h"
#include "Quoted.h"
#include "SweepPlan.h"
#include "TemporaryFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the error number as an argument, because clean-up calls made after the failure may change
// errno.
[[noreturn]] void Fail(const std::string& path, int error) {
    throw std::runtime_error("cannot write " + Quoted(path) + ": " + std::strerror(error));
}

// write may take only part of the bytes, so the loop goes on from where it stopped. A return of 0
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::optional<std::string> TSweepClaim::Claim(const std::string& dir, const std::string& manifest) {
    static std::atomic<unsigned> counter{0};
    const std::string path = PathIn(dir, TSweepPlan::ManifestName());
    // Process id and counter keep drafts of different processes and calls apart, as in
    // ".sweep.json.4711-0". The draft lies in the same directory because a hard link cannot cross
    // file systems.
    const std::string draftName =
        PathIn(dir, "." + TSweepPlan::ManifestName() + "." + std::to_string(getpid()) + "-" +
                        std::to_string(counter++));
    // Taken before the draft exists and given back after it is unlinked, so the draft is never on
    // disk without its slot.
    const int slot = TemporaryFiles::Keep(draftName.c_str());
    const auto forget = [&] {
        unlink(draftName.c_str());
        TemporaryFiles::Forget(slot);
    };
    const int fd = open(draftName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        // Only the slot is given back here: with O_EXCL a file of that name may belong to someone
        // else and must not be unlinked.
        TemporaryFiles::Forget(slot);
        Fail(path, error);
    }
    const bool written = WriteAll(fd, manifest) && fsync(fd) == 0;
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        forget();
        Fail(path, written ? EIO : writeError);
    }
    const int linked = link(draftName.c_str(), path.c_str());
    // Saved before forget, whose unlink may overwrite errno. Removing the draft does not touch the
    // manifest, which keeps the data under its own name.
    const int linkError = errno;
    forget();
    if (linked == 0)
        return std::nullopt;
    if (linkError != EEXIST)
        Fail(path, linkError);
    // Read gives nothing if the manifest vanished after the link failed; that is reported as
    // ENOENT.
    if (std::optional<std::string> found = Read(path))
        return found;
    throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(ENOENT));
}

std::optional<std::string> TSweepClaim::Read(const std::string& path) {
    // O_NONBLOCK lets the open of a named pipe return without a writer, so that the fstat below
    // can refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0)
        throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(errno));
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw std::runtime_error("cannot read " + Quoted(path) + ": not a regular file");
    }
    // A manifest is a few hundred bytes; a huge file is read no further than this.
    constexpr std::size_t most = std::size_t{16} * 1024 * 1024;
    std::string text;
    char buffer[1 << 16];
    while (text.size() < most) {
        const ssize_t got = read(fd, buffer, std::min(sizeof buffer, most - text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            throw std::runtime_error("cannot read " + Quoted(path) + ": " + std::strerror(error));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}
