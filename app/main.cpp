#include "ProgramStart.h"

int main(int /*argc*/, char* argv[]) {
    return RunFrostbloom(argv[0]);
}
