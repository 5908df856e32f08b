/*
 * Passes the command line to runTessarine() and returns its exit code.
 */
#include "app/startup_windows.h"

int main(int argc, char **argv) {
    return runTessarine(argc, argv);
}
