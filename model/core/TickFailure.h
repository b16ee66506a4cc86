#pragma once

#include "FloatErrors.h"

#include <cstdint>
#include <optional>
#include <string>

// A cell of a crystal by its place: column, row and, on a lattice of layers, the layer.
struct TCellPlace {
    std::int32_t Column = 0;
    std::int32_t Row = 0;
    std::int32_t Layer = 0;

    bool operator==(const TCellPlace&) const = default;
};

// A tick whose arithmetic failed: the model's own error (Reason, the words the window shows),
// the tick's number and, where the model can tell, the first cell in its order of work whose
// arithmetic failed. Its message names all three, as "tick 4, row 3, column 4: Floating point
// overflow" ("layer 2, " before the row on a lattice of layers; no cell when none is known).
class ETickFailure : public EMathError {
public:
    ETickFailure(const EMathError& cause, std::int64_t tick, std::optional<TCellPlace> cell,
                 bool layered);

    const std::string& Reason() const { return reason_; }
    std::int64_t Tick() const { return tick_; }
    const std::optional<TCellPlace>& Cell() const { return cell_; }
    bool Layered() const { return layered_; }

private:
    std::string reason_;
    std::int64_t tick_;
    std::optional<TCellPlace> cell_;
    bool layered_;
};
