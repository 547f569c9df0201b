// vantel-bridge: the program's commands without a window, one JSON line each.
// With --describe it prints the description of the program's rows and exits.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/malloc_tuning.hpp"
#include "harness/headless.hpp"

int main(int argc, char** argv) {
    vantel::tune_malloc();
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 2 && std::strcmp(argv[1], "--describe") == 0) {
        std::string text = vantel::description_text();
        bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return written && std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ios::sync_with_stdio(false);
    return vantel::run_harness(std::cin, stdout);
}
