#include "MeshFile.h"

#include "LibraryLoader.h"
#include "MeshExport.h"
#include "OutputFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

struct TFormatName {
    TMeshFormat Format;
    const char* Extension;
    const char* ExporterId;
};

// The exporter, loaded with its plugin at the first mesh a run writes.
TMeshExport MeshExporter() {
    static const TMeshExport exporter = [] {
        const TLoadedLibrary library(
            {"meshes", "libfrostbloom_meshes.so", "frostbloom-run",
             PluginPlaces("libfrostbloom_meshes.so", "lib/frostbloom", FROSTBLOOM_MESHES_PLUGIN)});
        TMeshExport found = nullptr;
        library.Find(found, "FrostbloomMeshExport");
        return found;
    }();
    return exporter;
}

constexpr std::array Formats{
    TFormatName{TMeshFormat::Stl, ".stl", "stlb"},
    TFormatName{TMeshFormat::Obj, ".obj", "objnomtl"},
    TFormatName{TMeshFormat::Ply, ".ply", "plyb"},
    TFormatName{TMeshFormat::Glb, ".glb", "glb2"},
};

} // namespace

std::optional<TMeshFormat> MeshFormatOf(std::string_view path) {
    for (const TFormatName& format : Formats) {
        const std::string_view extension = format.Extension;
        if (path.size() <= extension.size())
            continue;
        const std::string_view tail = path.substr(path.size() - extension.size());
        if (std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return format.Format;
    }
    return std::nullopt;
}

std::string MeshExtensions() {
    std::string text;
    for (std::size_t i = 0; i < Formats.size(); ++i)
        text += std::string(i == 0                    ? ""
                            : i + 1 == Formats.size() ? " or "
                                                      : ", ") +
                Formats[i].Extension;
    return text;
}

bool WriteMesh(TOutputFile& file, const TCrystalMesh& mesh, TMeshFormat format) {
    const auto* name = std::find_if(Formats.begin(), Formats.end(),
                                    [format](const TFormatName& f) { return f.Format == format; });
    const bool ownCorners = format == TMeshFormat::Stl;
    const std::size_t vertices = ownCorners ? 3 * mesh.Triangles.size() : mesh.Vertices.size();
    if (vertices > std::numeric_limits<unsigned int>::max())
        return file.Fail("the mesh has more vertices than the mesh exporter counts");
    TMeshExport exportMesh = nullptr;
    try {
        exportMesh = MeshExporter();
    } catch (const std::runtime_error& error) {
        return file.Fail(error.what());
    }
    std::string error;
    const bool written = exportMesh(
        mesh, name->ExporterId, ownCorners,
        [&file](const char* data, std::size_t size) { return file.Write(data, size); }, error);
    if (!written && !error.empty())
        return file.Fail(error);
    return written;
}

bool WriteCrystalMesh(TOutputFile& file, const TMeshCells& cells, TMeshFormat format) {
    try {
        return WriteMesh(
            file, CrystalMesh(cells.Lattice, cells.Cols, cells.Rows, cells.Layers, cells.Cells),
            format);
    } catch (const std::length_error& error) {
        file.Fail(error.what());
        return false;
    }
}
