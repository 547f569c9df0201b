// vantel-bridge: the program's commands without a window, one JSON line each.
// With --describe it prints the description of the program's rows and seam,
// with --contract the page's typed contract written from them, and exits.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/command_table.hpp"
#include "base/malloc_tuning.hpp"
#include "harness/headless.hpp"

int main(int argc, char** argv) {
    vantel::tune_malloc();
    std::signal(SIGPIPE, SIG_IGN);
    bool describe = argc == 2 && std::strcmp(argv[1], "--describe") == 0;
    bool contract = argc == 2 && std::strcmp(argv[1], "--contract") == 0;
    if (describe || contract) {
        std::string text = describe ? vantel::description_text() : vantel::program_contract();
        bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ios::sync_with_stdio(false);
    return vantel::run_harness(std::cin, stdout);
}
