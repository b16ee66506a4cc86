#include "GravnerModel.h"

#include "GravnerModelParts.h"

#include <algorithm>
#include <utility>

template <class Real> void TGravnerModel<Real>::RebuildLists() {
    const int other = 1 - current_;
    std::copy(a_[current_].begin(), a_[current_].end(), a_[other].begin());
    std::copy(b_[current_].begin(), b_[current_].end(), b_[other].begin());
    std::copy(c_[current_].begin(), c_[current_].end(), c_[other].begin());
    std::copy(d_[current_].begin(), d_[current_].end(), d_[other].begin());
    std::fill(scratch_.begin(), scratch_.end(), 0);
    for (TChunkLists& lists : chunkLists_) {
        lists.Boundary.clear();
        lists.Attached.clear();
    }
    listsValid_ = false;
    const std::uint8_t* a = a_[current_].data();
    int chunk = 0;
    for (std::int32_t y = 1; y + 1 < Rows(); ++y) {
        while (chunk + 1 < static_cast<int>(chunkLists_.size()) &&
               y >= chunkLists_[static_cast<std::size_t>(chunk)].End)
            ++chunk;
        TChunkLists& lists = chunkLists_[static_cast<std::size_t>(chunk)];
        for (std::int32_t x = 1; x + 1 < Cols(); ++x) {
            const std::size_t i = At(x, y);
            int n = 0;
            for (const std::ptrdiff_t offset : offsets_[y & 1])
                n += a[static_cast<std::ptrdiff_t>(i) + offset] != 0 ? 1 : 0;
            scratch_[i] = static_cast<std::uint8_t>(n);
            if (a[i] == 0 && n > 0) {
                // A boundary in no chunk's rows, or beyond its chunk's room, is left to the
                // passes over every cell.
                if (y < lists.First || y >= lists.End || lists.Boundary.size() == lists.Room)
                    return;
                lists.Boundary.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    listsValid_ = true;
}

template <class Real> bool TGravnerModel<Real>::ListTick() {
    const auto count = static_cast<int>(chunkLists_.size());
    workers_.Run(count, [&](int chunk) {
        TReport& report = chunkLists_[static_cast<std::size_t>(chunk)].Report;
        report = {};
        report.Overflow = !ListChunk(chunk, report);
    });
    std::int32_t attached = 0;
    bool end = false;
    for (const TChunkLists& lists : chunkLists_) {
        if (lists.Report.Overflow)
            return false;
        attached += lists.Report.Attached;
        end = end || lists.Report.End;
    }
    attachedCount_ += attached;
    reachedEnd_ = reachedEnd_ || end;
    current_ = 1 - current_;
    ++ticks_;
    return true;
}

template void TGravnerModel<double>::RebuildLists();
template void TGravnerModel<long double>::RebuildLists();
template bool TGravnerModel<double>::ListTick();
template bool TGravnerModel<long double>::ListTick();
