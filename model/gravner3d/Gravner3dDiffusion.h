#pragma once

#include <cstdint>

// The diffusion of one wedge column (step 1 of a tick): d of its layers z = 0 .. height - 1 from
// its own d and its six in-plane neighbours' (in the pairs' order), each with its reservoir layer
// at height. Only the layers up to nearTop + 1 can meet an attached cell (nearTop: the highest
// attached layer of the column and its neighbours, -1 for none); those take the loops with
// reflection, the layers above the loops without, which the compiler vectorizes. Both give the
// same bits where nothing is attached. e has room for the layers -1 .. height; out takes d'.
struct TDiffusedColumn {
    const double* Own;
    const double* Around[6];
    const std::uint8_t* OwnFlags;
    const std::uint8_t* AroundFlags[6];
    double* E;
    double* Out;
};
void DiffuseColumn(const TDiffusedColumn& column, std::int32_t height, std::int32_t nearTop,
                   double rho);
