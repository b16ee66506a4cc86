#pragma once

#include <cstdint>

// binary64 row kernels of Reiter's model on the machine's vector unit: AVX2 intrinsics where the
// processor has them, else GCC's vector types in the clone chosen when the program starts; the
// same bits as the scalar step on any machine.

// Reiter's model on the vector lanes, cells first to end of a row of the given parity, no column
// wrapping. The split: receptive when the cell or a neighbour is ice (rows of ice flags above, at
// and below), and the diffusing part u, 0 on receptive cells.
void ReiterSplitSpanDouble(std::int32_t parity, const std::uint8_t* iceUp,
                           const std::uint8_t* iceMid, const std::uint8_t* iceDown, const double* s,
                           double* u, std::uint8_t* receptive, std::int32_t first,
                           std::int32_t end);
// The growth: each cell's new value from the u of its row and the rows above and below, with its
// ice flag; adds the ice cells to ice, tells whether any value's bits changed, and returns the
// largest magnitude among the new values (infinite or NaN when one is).
double ReiterGrowSpanDouble(std::int32_t parity, const double* up, const double* mid,
                            const double* down, const double* s, const std::uint8_t* receptive,
                            double* next, std::uint8_t* nextIce, double halfAlpha, double gamma,
                            std::int32_t first, std::int32_t end, std::int32_t& ice, bool& changed);

// Whether the kernels below run on this processor (they need AVX2).
bool ReiterRowsInLanes();
// The ice flags (1 for ice, else 0) of cells first to end of a row of values.
void ReiterIceSpanDouble(const double* s, std::uint8_t* ice, std::int32_t first, std::int32_t end);
// ReiterGrowSpanDouble without the ice flags: the new ice is only counted; receptive null where
// no cell of the span is receptive. The cells up to three
// beyond end of up, mid, down and receptive are read, and their results thrown away.
double ReiterGrowValuesDouble(std::int32_t parity, const double* up, const double* mid,
                              const double* down, const double* s, const std::uint8_t* receptive,
                              double* next, double halfAlpha, double gamma, std::int32_t first,
                              std::int32_t end, std::int32_t& ice, bool& changed);

// A row of a tick that keeps the receptive flags, cut into spans of columns: cells [First,
// HotFirst) and [HotEnd, End) have no receptive cell among themselves and their neighbours, and
// none of them can turn to ice; cells [HotFirst, HotEnd) may.
struct TReiterRowCut {
    std::int32_t First = 0;
    std::int32_t HotFirst = 0;
    std::int32_t HotEnd = 0;
    std::int32_t End = 0;
};
// Each cell's new value, from the values s (rows above, at and below) outside the hot span and
// from the rows of u inside it, with the flags of the row's cells; ice counts the hot span's ice
// and changed tells whether any value's bits changed. The cells up to three beyond End of every
// row are read, and beyond End of next written with the values they hold.
void ReiterGrowCutDouble(std::int32_t parity, const double* const (&s)[3],
                         const double* const (&u)[3], const std::uint8_t* receptive, double* next,
                         double halfAlpha, double gamma, const TReiterRowCut& cut,
                         std::int32_t& ice, bool& changed);
// u of cells first to end of a row: 0 where the flag is, else the value; the cells up to three
// beyond end are read and written too.
void ReiterFreeSpanDouble(const double* s, const std::uint8_t* receptive, double* u,
                          std::int32_t first, std::int32_t end);
