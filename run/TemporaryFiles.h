#pragma once

// The named temporary files of unfinished outputs, kept where a signal handler can remove them:
// a program that is ended at once by a signal should leave none behind for a later run to trip
// over. Fixed storage, so that RemoveAll neither allocates nor takes a lock.
namespace TemporaryFiles {

// Notes a file; returns its slot, or -1 when every slot is taken (the file is then left to the
// ordinary clean-up only).
int Keep(const char* path);
void Forget(int slot);
// Removes every file noted; safe to call from a signal handler.
void RemoveAll() noexcept;

} // namespace TemporaryFiles
