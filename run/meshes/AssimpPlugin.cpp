#include "MeshExport.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <array>
#include <memory>

namespace {

// The mesh as the library's scene: one mesh of triangles on the root node, one plain material
// (the glTF exporter needs one). The scene owns and frees what it points to.
//
// STL has no shared vertices, only triangles with a normal each, which its exporter averages from
// the vertices' normals (and makes up itself when there are none): there each triangle gets its
// own three vertices, with its normal.
std::unique_ptr<aiScene> SceneOf(const TCrystalMesh& mesh, bool ownCorners) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("crystal");
    scene->mMaterials = new aiMaterial* [1] { new aiMaterial() };
    scene->mNumMaterials = 1;
    aiString name("ice");
    scene->mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);
    if (mesh.Triangles.empty())
        return scene;

    auto* out = new aiMesh();
    scene->mMeshes = new aiMesh* [1] { out };
    scene->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned int[1]{0};
    scene->mRootNode->mNumMeshes = 1;
    out->mName = "crystal";
    out->mMaterialIndex = 0;
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    const auto point = [](const std::array<double, 3>& v) {
        return aiVector3D(static_cast<ai_real>(v[0]), static_cast<ai_real>(v[1]),
                          static_cast<ai_real>(v[2]));
    };
    const std::size_t vertices = ownCorners ? 3 * mesh.Triangles.size() : mesh.Vertices.size();
    out->mNumVertices = static_cast<unsigned int>(vertices);
    out->mVertices = new aiVector3D[vertices];
    if (ownCorners) {
        out->mNormals = new aiVector3D[vertices];
        for (std::size_t i = 0; i < mesh.Triangles.size(); ++i) {
            std::array<aiVector3D, 3> corner;
            for (int k = 0; k < 3; ++k)
                corner[k] = out->mVertices[3 * i + k] = point(mesh.Vertices[mesh.Triangles[i][k]]);
            const aiVector3D normal =
                ((corner[1] - corner[0]) ^ (corner[2] - corner[0])).Normalize();
            for (int k = 0; k < 3; ++k)
                out->mNormals[3 * i + k] = normal;
        }
    } else {
        for (std::size_t i = 0; i < vertices; ++i)
            out->mVertices[i] = point(mesh.Vertices[i]);
    }
    out->mNumFaces = static_cast<unsigned int>(mesh.Triangles.size());
    out->mFaces = new aiFace[mesh.Triangles.size()];
    for (std::size_t i = 0; i < mesh.Triangles.size(); ++i) {
        aiFace& face = out->mFaces[i];
        face.mNumIndices = 3;
        face.mIndices = new unsigned int[3];
        for (unsigned k = 0; k < 3; ++k)
            face.mIndices[k] =
                ownCorners ? static_cast<unsigned int>(3 * i + k) : mesh.Triangles[i][k];
    }
    return scene;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
FrostbloomMeshExport(const TCrystalMesh& mesh, const char* exporterId, bool ownCorners,
                     const std::function<bool(const char*, std::size_t)>& write,
                     std::string& error) {
    const std::unique_ptr<aiScene> scene = SceneOf(mesh, ownCorners);
    Assimp::Exporter exporter;
    // No steps of the library's own: the mesh is welded and cut into triangles already.
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), exporterId, 0);
    if (!blob) {
        error = "the mesh exporter failed: " + std::string(exporter.GetErrorString());
        return false;
    }
    if (blob->next) {
        error = "the mesh exporter made more than one file";
        return false;
    }
    return write(static_cast<const char*>(blob->data), blob->size);
}
