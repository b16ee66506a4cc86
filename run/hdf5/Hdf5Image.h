#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// What a state file holds, without HDF5's types: named texts and whole numbers on the file's root,
// and datasets of one element type each. The plugin (Hdf5Plugin.cpp, a library of its own that
// links HDF5) writes an image into a file and reads one back, so that HDF5 and the many libraries
// it pulls in are loaded only by a run that writes or reads a state.
//
// A dataset's elements never pass through the image whole: the plugin asks for them a piece at a
// time while it writes (Fill), and reads them straight into the caller's memory, so that a state
// needs no copy of its fields beside the crystal's own.
struct THdf5Dataset {
    enum class TType { UInt8, Int32, Int64, Double, LongDouble };
    std::string Name;
    TType Type = TType::Double;
    std::vector<std::uint64_t> Dims;
    // Writes elements [first, first + count) in C order into out. The plugin asks for whole rows
    // of the last dimension within one index of the others (a layer), at most about PieceBytes at
    // once (one row when a row is larger).
    std::function<void(std::uint64_t first, std::uint64_t count, void* out)> Fill;
};

// The bytes the plugin asks Fill for at once: the buffer a write holds beside the crystal.
inline constexpr std::uint64_t Hdf5PieceBytes = std::uint64_t{1} << 20;

struct THdf5Image {
    std::vector<std::pair<std::string, std::string>> Texts;
    std::vector<std::pair<std::string, std::int64_t>> Numbers;
    std::vector<THdf5Dataset> Datasets; // read back: names, types and shapes, no Fill
};

// The plugin's entry points, as dlsym finds them; each returns false (or nullptr) with a reason in
// error.
extern "C" {
// Writes the image as a new HDF5 file at path, which must be a seekable file that may be emptied.
using THdf5Write = bool (*)(const THdf5Image& image, const char* path, std::string& error);
// Opens the file at path and reads its attributes and its datasets' names, types and shapes; the
// handle stays open for THdf5ReadData until THdf5Close.
using THdf5Open = void* (*)(const char* path, THdf5Image& image, std::string& error);
// Reads the whole dataset set names into out, when it still has set's type and shape.
using THdf5ReadData = bool (*)(void* file, const THdf5Dataset& set, void* out, std::string& error);
using THdf5Close = void (*)(void* file);
}
