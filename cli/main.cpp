#include "Runner.h"

int main(int argc, char** argv) {
    return Runner::Main(argc, argv);
}
