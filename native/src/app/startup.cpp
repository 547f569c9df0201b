/*
 * Builds the shared state at start. The three engine states are registered first, then the
 * database is opened once the data folder is known. A failure comes back as a message rather than
 * an exception.
 */
#include "app/startup.hpp"

#include "base/identity.hpp"
#include "db/db_state.hpp"
#include "engine/ostrel_state.hpp"
#include "engine/ws_state.hpp"
#include "pty/pty_state.hpp"

namespace vantel {

void register_states(StateRegistry& states) {
    states.manage(std::make_shared<WsState>());
    states.manage(std::make_shared<PtyState>());
    states.manage(std::make_shared<OstrelState>());
}

std::string setup_hook(StateRegistry& states, const PathOrError& app_data_dir) {
    if (!app_data_dir.error.empty()) return "resolve app_data_dir: " + app_data_dir.error;
    auto opened = DbState::open(app_data_dir.path / "vantel.db");
    if (auto* error = std::get_if<std::string>(&opened)) return "open vantel.db: " + *error;
    states.manage(std::get<std::shared_ptr<DbState>>(opened));
    return {};
}

PathOrError app_folder_under(const char* base, const char* what) {
    // A null or empty base gives an error naming `what`, and so does a relative one.
    if (base == nullptr || *base == '\0') return {{}, std::string("no ") + what + " folder"};
    std::filesystem::path path(base);
    if (!path.is_absolute()) return {{}, std::string(what) + " folder is not absolute: " + base};
    return {path / kIdentifier, {}};
}

}  // namespace vantel
