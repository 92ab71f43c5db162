/*
 * Wraps each tool's run_tool so an interrupt ends the run afterwards.
 */
#include "common/tool_main.hpp"

#include "common/interrupts.hpp"

int main(int argc, char** argv) {
    toolkit::watch_interrupts();
    int status = toolkit::run_tool(argc, argv);
    toolkit::end_if_interrupted();
    return status;
}
