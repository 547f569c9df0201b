// vantel-bridge: the program's commands without a window, one JSON line each.
#include <csignal>
#include <iostream>

#include "harness/headless.hpp"

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    return vantel::run_harness(std::cin, stdout);
}
