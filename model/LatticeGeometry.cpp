#include "LatticeGeometry.h"

#include "FloatErrors.h"

const TNeighbourhood& NeighbourhoodOf(TLatticeKind kind) {
    return kind == TLatticeKind::Hex ? HexNeighbourhood : SquareNeighbourhood;
}

const char* LatticeKindName(TLatticeKind kind) {
    return kind == TLatticeKind::Hex ? "hex" : "square";
}

std::optional<TLatticeKind> LatticeKindFromName(std::string_view name) {
    if (name == "square")
        return TLatticeKind::Square;
    if (name == "hex")
        return TLatticeKind::Hex;
    return std::nullopt;
}

std::pair<std::int32_t, std::int32_t> DefaultLatticeSize(TLatticeKind kind) {
    return kind == TLatticeKind::Hex ? std::pair{101, 116} : std::pair{101, 101};
}

TPictureGeometry PictureGeometryOf(TLatticeKind kind) {
    if (kind == TLatticeKind::Hex)
        return {8, 7, 4};
    return {};
}

TPictureGeometry CellGeometryOf(TLatticeKind kind) {
    if (kind == TLatticeKind::Hex)
        return {2, 1, 1};
    return {1, 1, 0};
}

TBlockSize BlocksOf(TLatticeKind kind) {
    const TPictureGeometry picture = PictureGeometryOf(kind);
    const TPictureGeometry cells = CellGeometryOf(kind);
    return {picture.BlockWidth / cells.BlockWidth, picture.BlockHeight / cells.BlockHeight};
}

std::int32_t LatticeSizeFromPixels(std::int32_t pixels) {
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(pixels) / CellPitch));
}

std::int32_t SeedIndex(std::int32_t size) {
    return static_cast<std::int32_t>(RoundHalfEven(static_cast<long double>(size) / 2));
}
