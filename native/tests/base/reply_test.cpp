// The guard at a call's edge: whatever the work throws becomes the failure
// answer that says so, and the work's own answer passes untouched.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "base/reply.hpp"

namespace vantel {
namespace {

TEST(ReplyTest, AThrowBecomesTheInternalErrorAnswer) {
    struct Case {
        const char* what;
        std::function<Reply()> work;
        bool ok;
        std::string value;
    };
    const Case cases[] = {
        {"a result", [] { return Reply::success(json{{"a", 1}}); }, true, R"({"a":1})"},
        {"the work's own failure", [] { return Reply::failure("not found"); }, false, "not found"},
        {"a standard exception", []() -> Reply { throw std::runtime_error("boom"); }, false, "internal error: boom"},
        {"a derived one", []() -> Reply { throw std::out_of_range("index 3"); }, false, "internal error: index 3"},
        {"a thrown value of another kind", []() -> Reply { throw 42; }, false, "internal error"},
        {"a thrown text", []() -> Reply { throw "text"; }, false, "internal error"},
    };
    for (const auto& c : cases) {
        Reply reply = guarded_reply(c.work);
        EXPECT_EQ(reply.ok, c.ok) << c.what;
        EXPECT_EQ(reply.value, c.value) << c.what;
        // The same answer for an exception caught elsewhere and handed over.
        if (!c.ok && c.value.rfind("internal error", 0) == 0) {
            std::exception_ptr failure;
            try {
                c.work();
            } catch (...) {
                failure = std::current_exception();
            }
            Reply handed = internal_error(failure);
            EXPECT_FALSE(handed.ok) << c.what;
            EXPECT_EQ(handed.value, c.value) << c.what;
        }
    }
}

}  // namespace
}  // namespace vantel
