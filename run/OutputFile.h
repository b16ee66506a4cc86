#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// One file written whole, by the runner and by the window's saves. A regular file is written to a
// temporary file in its directory and only put in place by Commit, once every byte was written and
// flushed to the disk without an error, so a failed or interrupted write never leaves an empty or
// cut-off file where the user had one. Standard output ("-") and devices or pipes (/dev/null) are
// written directly, since renaming over them would replace them.
//
// The first failure is kept, with the system's reason ("No space left on device"); later writes
// do nothing, and Commit refuses.
class TOutputFile {
public:
    // Unnamed temporary files (O_TMPFILE) vanish by themselves when the process dies; file systems
    // without them (NFS) get a named one, removed on every way out but SIGKILL.
    enum class TTemporary { UnnamedIfPossible, Named };

    explicit TOutputFile(std::string path, TTemporary temporary = TTemporary::UnnamedIfPossible);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Opening a file that is open already does nothing.
    bool Open();
    // Refuses to open anything but a regular file (or none yet): a named pipe in a directory of
    // files would hold the opening thread until a reader came.
    void RequireRegular() { regularOnly_ = true; }
    bool Write(const char* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // For a writer that must seek and open the file by its name (HDF5, which resolves the name
    // and so cannot open an unnamed file) and writes the whole file itself instead of Write: the
    // name of the open temporary file, which that writer may empty and fill before Finish. Empty
    // when the output is written directly (standard output, a pipe, a device), which no writer can
    // seek in, or its temporary file has no name (see NameTemporary).
    std::string SeekablePath() const;
    // Before Open: the temporary file gets a name from the start.
    void NameTemporary() { temporary_ = TTemporary::Named; }

    // Flushes and syncs what was written; after this only Place is left, which hardly fails.
    bool Finish();
    // Puts a finished file in place of the one at Path.
    bool Place();
    bool Commit() { return Finish() && Place(); }
    // Drops what was written; a file the user had stays as it was.
    void Cancel();

    // Marks the file failed, for a writer that found a fault of its own (an encoder); the first
    // reason stays. Returns false.
    bool Fail(std::string reason);
    bool Failed() const { return !reason_.empty(); }
    const std::string& Path() const { return path_; }
    // The system's or the encoder's reason for the first failure, empty while nothing failed.
    const std::string& Reason() const { return reason_; }
    // "cannot write 'PATH': REASON", empty while nothing failed.
    std::string Error() const;

private:
    bool FailWithErrno();
    bool Drain();
    void Release();

    std::string path_;
    TTemporary temporary_;
    std::string target_;         // the file that is replaced, symbolic links followed
    std::string namedTemporary_; // empty when the temporary file has no name
    int namedSlot_ = -1;
    int fd_ = -1;
    bool direct_ = false;
    bool finished_ = false;
    bool regularOnly_ = false;
    mode_t mode_ = 0;
    std::string buffer_;
    std::string reason_;
};

// The outputs of one piece of work, put in place together or not at all: Commit first finishes
// every file and only when all of them were written puts them in place.
class TOutputSet {
public:
    TOutputFile& Add(const std::string& path);
    // Takes a file that was opened and written before the others, such as a movie written while
    // its run grew.
    TOutputFile& Adopt(std::unique_ptr<TOutputFile> file);

    // Opens every file; on a failure drops them all.
    bool Open();
    bool Commit();
    void Cancel();

    // The message of the first failure.
    std::string Error() const;

private:
    std::vector<std::unique_ptr<TOutputFile>> files_;
    std::string error_;
};
