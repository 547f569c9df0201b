#include "workspace/sibling_token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/home.hpp"
#include "base/reply.hpp"
#include "base/text.hpp"

namespace vantel {

std::string console_settings_path(const std::string& home) {
    if (home.empty()) return kConsoleSettingsPath;
    if (home.back() == '/') return home + kConsoleSettingsPath;
    return home + "/" + kConsoleSettingsPath;
}

std::optional<std::string> console_token_from(const std::string& path) {
    // Non-blocking, so that a named pipe put in the file's place cannot hold
    // the call; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kConsoleSettingsLimit)) {
        ::close(fd);
        return std::nullopt;
    }
    // Read one byte past the limit, in case the file grew since it was looked at.
    std::string text(kConsoleSettingsLimit + 1, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    if (filled > kConsoleSettingsLimit) return std::nullopt;
    text.resize(filled);
    if (!is_valid_utf8(text)) return std::nullopt;

    json settings = json::parse(text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) return std::nullopt;
    auto token = settings.find("token");
    if (token == settings.end() || !token->is_string()) return std::nullopt;
    return token->get<std::string>();
}

std::string read_console_token() {
    auto home = home_text();
    if (!home) return {};
    return console_token_from(console_settings_path(*home)).value_or(std::string());
}

}  // namespace vantel
