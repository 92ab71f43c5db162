/*
 * The program's entry point hands argc and argv straight to driver_main.
 */
#include "core/steps.hpp"

int main(int argc, char** argv) {
    driver_main(argc, argv);
}
