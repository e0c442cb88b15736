/*
 * Leaves the run to RunGuiTests(), whose result becomes the exit code.
 */
#include "guitestmain.h"

int main(int argc, char** argv) {
    return RunGuiTests(argc, argv);
}
