#!/usr/bin/python3
"""The growth model written the way a NumPy user would write it, as a peer for timings.

Same lattice, same rule, same order of operations as frostbloom-run: the reset (every cell the
background vapour, the centre seeded with vapour 1), then per tick the classification,
diffusion, supply and freezing passes over whole arrays, and the grey levels of the picture.
With --dtype longdouble every operation is rounded in the 80-bit extended format, as the engine
rounds it, so the curve and the field come out the same; with --dtype float64 it is what most
scripts do, and it is not exact.

Prints the curve as "step,developed" lines, like the runner. Exit status 0 when done, 1 when a
tick fails (the message on standard error), 2 for a bad command line.
"""

import argparse
import sys
import time

import numpy as np

# Neighbour offsets (column, row) in the lattice's fixed order: orthogonal, then diagonal.
NEIGHBOURS = ((0, 1), (0, -1), (1, 0), (-1, 0), (1, 1), (1, -1), (-1, -1), (-1, 1))


class TickError(Exception):
    """A floating-point fault during a tick, with the engine's message."""


def seed_index(size):
    # Halves go to the even neighbour, as Python's round() does.
    return round(size / 2)


class Lattice:
    def __init__(self, cols, rows, beta, dtype):
        self.cols, self.rows, self.dtype = cols, rows, dtype
        one = dtype(1)
        self.orthogonal = one / dtype(12)
        self.diagonal = one / dtype(6)
        self.vapour = np.full((rows, cols), beta, dtype=dtype)
        self.frozen = np.zeros((rows, cols), dtype=bool)
        sy, sx = seed_index(rows), seed_index(cols)
        self.vapour[sy, sx] = one
        self.frozen[sy, sx] = True
        self.brightness = np.where(self.frozen, 255, 0).astype(np.int32)
        # On a lattice one cell wide or high some neighbours are the cell itself; those are skipped.
        self.diffusing = [
            (dx, dy, self.orthogonal if k < 4 else self.diagonal)
            for k, (dx, dy) in enumerate(NEIGHBOURS)
            if not ((dx == 0 or cols == 1) and (dy == 0 or rows == 1))
        ]

    def shifted(self, padded, dx, dy):
        """The value at (x + dx, y + dy) for every cell of a lattice padded by one wrapped cell."""
        return padded[1 + dy : 1 + dy + self.rows, 1 + dx : 1 + dx + self.cols]

    def tick(self, alpha):
        """One tick: growth step, freezing and grey pass; returns the developed count."""
        # Overflow is an error here, as in the engine, never a silent infinity.
        with np.errstate(over="raise", invalid="raise", divide="raise", under="ignore"):
            try:
                self._grow(alpha)
                return self._grey_pass()
            except FloatingPointError as error:
                overflow = "overflow" in str(error)
                raise TickError(
                    "Floating point overflow" if overflow else "Invalid floating point operation"
                ) from None

    def _grow(self, alpha):
        zero = self.dtype(0)
        # Classification: receptive when frozen or next to a frozen cell.
        frozen = np.pad(self.frozen, 1, mode="wrap")
        receptive = self.frozen.copy()
        for dx, dy in NEIGHBOURS:
            receptive |= self.shifted(frozen, dx, dy)
        free = np.where(receptive, zero, self.vapour)
        bound = np.where(receptive, self.vapour, zero)

        # Diffusion: the weighted differences summed in neighbour order, one rounding each.
        padded = np.pad(free, 1, mode="wrap")
        delta = np.zeros_like(free)
        term = np.empty_like(free)
        for dx, dy, weight in self.diffusing:
            np.subtract(self.shifted(padded, dx, dy), free, out=term)
            term *= weight
            delta += term

        # Supply, to receptive cells that hold vapour; then freezing.
        free = free + delta
        bound = np.where(bound > zero, self.dtype(alpha) + bound, bound)
        self.vapour = free + bound
        self.frozen |= self.vapour >= self.dtype(1)

    def _grey_pass(self):
        """The picture's grey levels, and the developed count."""
        scaled = np.where(self.frozen, self.vapour * 25, self.vapour * 125)
        rounded = np.rint(scaled)  # halves to even
        limit = self.dtype(2) ** 63
        if not np.all((rounded >= -limit) & (rounded < limit)):
            raise TickError("Invalid floating point operation")
        level = rounded.astype(np.int64)
        self.brightness = np.where(self.frozen, 255 - level, level).astype(np.int32)
        return int(np.count_nonzero(self.frozen))


def write_field(lattice, path):
    with open(path, "w", encoding="ascii") as out:
        for row in lattice.vapour:
            values = (np.format_float_scientific(v, precision=20, unique=False, exp_digits=2) for v in row)
            out.write(",".join(values) + "\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cols", type=int, default=101)
    parser.add_argument("--rows", type=int, default=101)
    parser.add_argument("--beta", default="0.3", help="background vapour (decimal text)")
    parser.add_argument("--alpha", default="0.002", help="supply (decimal text)")
    parser.add_argument("--steps", type=int, default=500)
    parser.add_argument("--dtype", choices=("longdouble", "float64"), default="longdouble")
    parser.add_argument("--field", help="write every cell's vapour after the last tick to FILE")
    parser.add_argument("--quiet", action="store_true", help="no curve on standard output")
    parser.add_argument("--time", action="store_true", help="seconds per tick on standard error")
    args = parser.parse_args(argv)
    if args.cols < 1 or args.rows < 1 or args.steps < 0:
        parser.error("--cols and --rows must be at least 1, --steps not negative")
    dtype = np.longdouble if args.dtype == "longdouble" else np.float64
    try:
        # NumPy reads a decimal text into the nearest value of the type.
        beta, alpha = dtype(args.beta), dtype(args.alpha)
    except ValueError as error:
        parser.error(str(error))

    lattice = Lattice(args.cols, args.rows, beta, dtype)
    lines = ["step,developed\n"]
    started = time.perf_counter()
    try:
        for step in range(1, args.steps + 1):
            lines.append(f"{step},{lattice.tick(alpha)}\n")
    except TickError as error:
        if not args.quiet:
            sys.stdout.write("".join(lines))
        print(f"step {len(lines)}: {error}", file=sys.stderr)
        return 1
    elapsed = time.perf_counter() - started
    if args.time and args.steps:
        print(f"{elapsed / args.steps:.6f} s per tick over {args.steps} ticks", file=sys.stderr)
    if not args.quiet:
        sys.stdout.write("".join(lines))
    if args.field:
        write_field(lattice, args.field)
    return 0


if __name__ == "__main__":
    sys.exit(main())
