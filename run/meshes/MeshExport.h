#pragma once

#include "CrystalMesh.h"

#include <cstddef>
#include <functional>
#include <string>

// The mesh exporter's entry point, in a plugin of its own (AssimpPlugin.cpp, a library that links
// the Open Asset Import Library), so that the library, its many exporters and what they pull in
// are loaded only by a run that writes a mesh: linked into the runner, they were most of its
// start-up. The plugin hands the exported file's bytes to write; false with a reason in error
// when the exporter failed, false with error empty when write did.
extern "C" {
using TMeshExport = bool (*)(const TCrystalMesh& mesh, const char* exporterId, bool ownCorners,
                             const std::function<bool(const char*, std::size_t)>& write,
                             std::string& error);
}
