#pragma once

#include <optional>
#include <string>

// A sharded sweep's claim of its directory: its sweep.json, made there only if none is there, in
// one step, so that of two different sweeps started together into one directory exactly one
// takes it. The file is written whole under a name of its own and then linked to sweep.json,
// which fails when the name exists; a link is atomic on local and network file systems alike.
class TSweepClaim {
public:
    // Returns the sweep.json found in dir when it was there first, nothing when this manifest
    // was put there. Throws std::runtime_error, naming the file and the reason, when neither
    // could be done.
    static std::optional<std::string> Claim(const std::string& dir, const std::string& manifest);
    // The sweep.json at path, nothing when there is none. Throws std::runtime_error when it is
    // not a regular file (a named pipe would hold the reader until a writer came) or cannot be
    // read.
    static std::optional<std::string> Read(const std::string& path);
};
