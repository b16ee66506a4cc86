// The least a C++ program linked with oneTBB takes to start and end: what frostbloom-run's own
// start-up is measured against.
#include <oneapi/tbb/info.h>

int main() {
    return oneapi::tbb::info::default_concurrency() > 0 ? 0 : 1;
}
