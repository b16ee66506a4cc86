#include "Runner.h"

int main(int argc, char** argv) {
    return TRunner::Main(argc, argv);
}
