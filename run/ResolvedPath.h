#pragma once

#include <string>

// Where a path leads, symbolic links followed as far as they go: the file a write to the path
// replaces. A dangling link leads to the file it names; a file yet to be made is named within its
// resolved directory; a path whose directory does not exist, or a loop of links, stays as given.
std::string ResolvedPath(const std::string& path);

// The directory part of a path ("." for a bare name) and the name after the last slash.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);
