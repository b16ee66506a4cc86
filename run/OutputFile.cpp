#include "OutputFile.h"

#include "Quoted.h"
#include "ResolvedPath.h"
#include "TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t BufferBytes = 1 << 16;

std::string SystemReason(int error) {
    return std::strerror(error);
}

// Hidden, and unlike any name the runner writes or reads, so no later run takes it for an output.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    std::string base = BaseOf(target);
    // Keeps the name within the usual limit of 255 bytes.
    if (base.size() > 200)
        base.resize(200);
    return DirectoryOf(target) + "/." + base + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + ".part";
}

} // namespace

TOutputFile::TOutputFile(std::string path, TTemporary temporary)
    : path_(std::move(path)), temporary_(temporary) {}

TOutputFile::~TOutputFile() {
    Cancel();
}

std::string TOutputFile::Error() const {
    if (reason_.empty())
        return {};
    return "cannot write " + Quoted(path_) + ": " + reason_;
}

bool TOutputFile::Fail(std::string reason) {
    if (reason_.empty())
        reason_ = std::move(reason);
    return false;
}

bool TOutputFile::FailWithErrno() {
    return Fail(SystemReason(errno));
}

bool TOutputFile::Open() {
    if (fd_ >= 0 || Failed())
        return !Failed();
    buffer_.reserve(BufferBytes);
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        direct_ = true;
        return true;
    }
    const std::string& path = path_;
    struct stat info = {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return Fail(SystemReason(EISDIR));
        if (!S_ISREG(info.st_mode)) {
            if (regularOnly_)
                return Fail("not a regular file");
            direct_ = true;
            fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            return fd_ >= 0 || FailWithErrno();
        }
        // A symbolic link stays, and the file it points to is replaced.
        target_ = ResolvedPath(path);
        mode_ = info.st_mode & 07777;
    } else if (errno == ENOENT) {
        // A dangling symbolic link stays as well, and the file it names is made.
        target_ = ResolvedPath(path);
    } else {
        return FailWithErrno();
    }

    const std::string dir = DirectoryOf(target_);
    if (temporary_ == TTemporary::UnnamedIfPossible) {
        fd_ = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FailWithErrno();
    }
    if (fd_ < 0) {
        namedTemporary_ = TemporaryName(target_);
        namedSlot_ = TemporaryFiles::Keep(namedTemporary_.c_str());
        fd_ = open(namedTemporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            TemporaryFiles::Forget(namedSlot_);
            namedSlot_ = -1;
            namedTemporary_.clear();
            // The file is there, but what would replace it cannot be made (a file of /proc).
            if (mode_ != 0)
                return Fail("no new file can be made in " + Quoted(dir) + " to replace it with (" +
                            SystemReason(error) + ")");
            return Fail(SystemReason(error));
        }
    }
    // A file that was there keeps its permissions; a new one gets the usual ones from the umask.
    if (mode_ != 0 && fchmod(fd_, mode_) != 0)
        return FailWithErrno();
    return true;
}

bool TOutputFile::Write(const char* data, std::size_t size) {
    if (Failed() || fd_ < 0)
        return Fail(reason_.empty() ? "not open" : reason_);
    buffer_.append(data, size);
    return buffer_.size() < BufferBytes || Drain();
}

std::string TOutputFile::SeekablePath() const {
    if (direct_ || fd_ < 0 || Failed())
        return {};
    return namedTemporary_;
}

bool TOutputFile::Drain() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t written = write(fd_, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            buffer_.clear();
            return FailWithErrno();
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool TOutputFile::Finish() {
    if (finished_)
        return !Failed();
    if (fd_ < 0 && !Failed())
        return Fail("not open");
    if (Failed() || !Drain())
        return false;
    // Some file systems (NFS among them) only report a full disk when the data is synced.
    if (!direct_ && fdatasync(fd_) != 0)
        return FailWithErrno();
    finished_ = true;
    return true;
}

bool TOutputFile::Place() {
    if (!finished_ || Failed())
        return Fail(reason_.empty() ? "not finished" : reason_);
    if (direct_) {
        Release();
        return true;
    }
    if (namedTemporary_.empty()) {
        // An unnamed file gets a name in the target's directory, then replaces the target.
        namedTemporary_ = TemporaryName(target_);
        namedSlot_ = TemporaryFiles::Keep(namedTemporary_.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, namedTemporary_.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            const int error = errno;
            TemporaryFiles::Forget(namedSlot_);
            namedSlot_ = -1;
            namedTemporary_.clear();
            return Fail(SystemReason(error));
        }
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR)
        return FailWithErrno();
    if (rename(namedTemporary_.c_str(), target_.c_str()) != 0)
        return FailWithErrno();
    TemporaryFiles::Forget(namedSlot_);
    namedSlot_ = -1;
    namedTemporary_.clear();
    return true;
}

void TOutputFile::Cancel() {
    if (direct_ && fd_ >= 0 && !Failed())
        Drain();
    Release();
}

void TOutputFile::Release() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        close(fd_);
    fd_ = -1;
    if (!namedTemporary_.empty()) {
        unlink(namedTemporary_.c_str());
        TemporaryFiles::Forget(namedSlot_);
        namedSlot_ = -1;
        namedTemporary_.clear();
    }
    buffer_.clear();
}

TOutputFile& TOutputSet::Add(const std::string& path) {
    files_.push_back(std::make_unique<TOutputFile>(path));
    return *files_.back();
}

TOutputFile& TOutputSet::Adopt(std::unique_ptr<TOutputFile> file) {
    files_.push_back(std::move(file));
    return *files_.back();
}

bool TOutputSet::Open() {
    for (const auto& file : files_)
        if (!file->Open()) {
            error_ = file->Error();
            Cancel();
            return false;
        }
    return true;
}

bool TOutputSet::Commit() {
    // A set that failed to open was dropped whole; its first failure is the one to tell.
    if (!error_.empty())
        return false;
    for (const auto& file : files_)
        if (!file->Finish()) {
            error_ = file->Error();
            Cancel();
            return false;
        }
    for (const auto& file : files_)
        if (!file->Place()) {
            error_ = file->Error();
            Cancel();
            return false;
        }
    return true;
}

void TOutputSet::Cancel() {
    for (const auto& file : files_)
        file->Cancel();
}

std::string TOutputSet::Error() const {
    return error_;
}
