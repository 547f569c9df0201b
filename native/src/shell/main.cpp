// draxe-vantel: the operator's console window.
#include <cstring>

#include "base/malloc_tuning.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
    vantel::tune_malloc();
    vantel::ShellOptions options;
    // The one argument the program knows: WebKitWebDriver starts it with
    // "--automation". Anything else is ignored.
    options.automation = argc == 2 && std::strcmp(argv[1], "--automation") == 0;
    return vantel::run(std::move(options));
}
