/*
 * Writes JSON compactly with bad UTF-8 replaced, and turns a caught exception into a failure
 * reply.
 */
#include "base/reply.hpp"

namespace vantel {

std::string to_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string to_text(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Rethrowing recovers the exception's type: a std::exception gives its what() text, anything else
// the fixed text.
Reply internal_error(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return Reply::failure(std::string("internal error: ") + e.what());
    } catch (...) {
        return Reply::failure("internal error");
    }
}

}  // namespace vantel
