#include "app/startup_window.h"

int main(int argc, char **argv) {
    return runTessarine(argc, argv);
}
