#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

// Python's part in a run of ticks that go without the GIL: Ctrl-C between two ticks, and the
// progress callback, called as callback(done, total) after every every-th tick and once after the
// last. A callback that returns False stops the ticks; one that raises, or a signal, stops them
// and its exception is raised once they have stopped.
class TTickProgress {
public:
    TTickProgress(pybind11::object callback, std::int64_t total, std::int64_t every)
        : callback_(std::move(callback)), total_(total), every_(every) {}

    // Between ticks, done of them behind, without the GIL (it takes it): whether the ticks stop.
    // The state is whole here, so the callback may look at it.
    bool StopBetweenTicks(std::int64_t done);
    // With the GIL, once the ticks have stopped: raises the exception of a signal or of the
    // callback.
    void RaiseIfRaised() const;
    // With the GIL, after the ticks ended by themselves or by a failing tick: tells the callback
    // of the ticks it was not told of.
    void TellTheLast(std::int64_t done);

private:
    void Tell(std::int64_t done);

    pybind11::object callback_;
    std::int64_t total_;
    std::int64_t every_;
    bool raised_ = false;  // a signal or the callback raised
    bool stopped_ = false; // the callback returned False
    std::int64_t told_ = 0;
};
