#include "Gravner3dDiffusion.h"

#include "Gravner3dRule.h"
#include "VectorClones.h"

#include <algorithm>

namespace {

// A column none of whose cells or neighbours' cells is attached: both half-steps straight down the
// layers, in one function, which keeps the vectorizer's loops as tight as they come.
FROSTBLOOM_CLONES void DiffuseFreeColumn(const double* __restrict own,
                                         const double* const* __restrict n, double* __restrict e,
                                         double* __restrict out, std::int32_t height, double rho) {
    const double* __restrict n0 = n[0];
    const double* __restrict n1 = n[1];
    const double* __restrict n2 = n[2];
    const double* __restrict n3 = n[3];
    const double* __restrict n4 = n[4];
    const double* __restrict n5 = n[5];
    double* __restrict middle = e + 1;
    for (std::int32_t z = 0; z < height; ++z)
        middle[z] = HorizontalDiffused(own[z], n0[z] + n1[z], n2[z] + n3[z], n4[z] + n5[z]);
    middle[height] = rho;
    middle[-1] = middle[1];
    for (std::int32_t z = 0; z < height; ++z)
        out[z] = VerticalDiffused(middle[z], middle[z + 1], middle[z - 1]);
}

// The horizontal half-step of layers from .. to - 1, none of which has an attached cell in the
// column or beside it.
FROSTBLOOM_CLONES void HorizontalFree(const double* __restrict own,
                                      const double* const* __restrict n, double* __restrict middle,
                                      std::int32_t from, std::int32_t to) {
    const double* __restrict n0 = n[0];
    const double* __restrict n1 = n[1];
    const double* __restrict n2 = n[2];
    const double* __restrict n3 = n[3];
    const double* __restrict n4 = n[4];
    const double* __restrict n5 = n[5];
    for (std::int32_t z = from; z < to; ++z)
        middle[z] = HorizontalDiffused(own[z], n0[z] + n1[z], n2[z] + n3[z], n4[z] + n5[z]);
}

// The vertical half-step of layers from .. to - 1, none of them or the layers beside them
// attached.
FROSTBLOOM_CLONES void VerticalFree(const double* __restrict middle, double* __restrict out,
                                    std::int32_t from, std::int32_t to) {
    for (std::int32_t z = from; z < to; ++z)
        out[z] = VerticalDiffused(middle[z], middle[z + 1], middle[z - 1]);
}

// The horizontal half-step of layers 0 .. to - 1 near the crystal: an attached neighbour counts
// as the cell's own value; attached cells keep theirs.
void HorizontalNear(const TDiffusedColumn& c, double* middle, std::int32_t to) {
    for (std::int32_t z = 0; z < to; ++z) {
        const double d = c.Own[z];
        if (c.OwnFlags[z] != 0) {
            middle[z] = d;
            continue;
        }
        double s[3];
        for (std::size_t k = 0; k < 3; ++k)
            s[k] = (c.AroundFlags[2 * k][z] != 0 ? d : c.Around[2 * k][z]) +
                   (c.AroundFlags[2 * k + 1][z] != 0 ? d : c.Around[2 * k + 1][z]);
        middle[z] = HorizontalDiffused(d, s[0], s[1], s[2]);
    }
}

void VerticalNear(const TDiffusedColumn& c, const double* middle, std::int32_t to) {
    const std::uint8_t* a = c.OwnFlags;
    for (std::int32_t z = 0; z < to; ++z) {
        const double v = middle[z];
        if (a[z] != 0) {
            c.Out[z] = v;
            continue;
        }
        const double u = a[z + 1] != 0 ? v : middle[z + 1];
        // Below z = 0 lies z = 1's image, attached when z = 1 is.
        const double w = (z == 0 ? a[1] : a[z - 1]) != 0 ? v : middle[z - 1];
        c.Out[z] = VerticalDiffused(v, u, w);
    }
}

} // namespace

void DiffuseColumn(const TDiffusedColumn& column, std::int32_t height, std::int32_t nearTop,
                   double rho) {
    if (nearTop < 0) {
        DiffuseFreeColumn(column.Own, column.Around, column.E, column.Out, height, rho);
        return;
    }
    double* middle = column.E + 1;
    const std::int32_t horizontal = std::min(height, nearTop + 1);
    const std::int32_t vertical = std::min(height, nearTop + 2);
    HorizontalNear(column, middle, horizontal);
    HorizontalFree(column.Own, column.Around, middle, horizontal, height);
    middle[height] = rho;   // the reservoir above
    middle[-1] = middle[1]; // z = -1 is z = 1's image (or the reservoir for height 1)
    VerticalNear(column, middle, vertical);
    VerticalFree(middle, column.Out, vertical, height);
}
