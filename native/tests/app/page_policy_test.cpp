// Which addresses the program's own views may show.
#include <gtest/gtest.h>

#include "app/page_policy.hpp"

namespace vantel {
namespace {

TEST(PagePolicyTest, AssetPathsComeOnlyFromTheProgramsOrigin) {
    struct Case {
        const char* uri;
        const char* path;  // nullptr: not an own page
    };
    // The scheme and host are compared without regard to case, and the host must be exactly app,
    // so apps, app.evil and other do not qualify. The query and fragment are dropped from the
    // path, and a missing path becomes "/".
    const Case cases[] = {
        {"vantel://app/index.html", "/index.html"},
        {"vantel://app/", "/"},
        {"vantel://app", "/"},
        {"vantel://app/assets/x.js?v=1#top", "/assets/x.js"},
        {"VANTEL://APP/index.html", "/index.html"},
        {"vantel://apps/index.html", nullptr},
        {"vantel://app.evil/index.html", nullptr},
        {"vantel://other/index.html", nullptr},
        {"https://app/index.html", nullptr},
        {"about:blank", nullptr},
    };
    for (const auto& c : cases) {
        auto path = app_asset_path(c.uri);
        if (c.path) {
            ASSERT_TRUE(path.has_value()) << c.uri;
            EXPECT_EQ(*path, c.path) << c.uri;
        } else {
            EXPECT_FALSE(path.has_value()) << c.uri;
        }
        // is_app_page must agree with app_asset_path on every case.
        EXPECT_EQ(is_app_page(c.uri), c.path != nullptr) << c.uri;
    }
}

TEST(PagePolicyTest, TheMainViewNeverLeavesTheOrigin) {
    using S = NavigationStage;
    using V = NavigationVerdict;
    struct Case {
        const char* uri;
        S stage;
        bool top;
        V verdict;
    };
    // A program document in a frame is refused at the Response stage but allowed at the Action
    // stage, so that refusal rests on the loaded response. Web pages may load in a frame, but at
    // top level they open outside. file: addresses are refused at every stage, and mailto and tel
    // open outside.
    const Case cases[] = {
        {"vantel://app/index.html", S::Action, true, V::Allow},
        {"vantel://app/index.html", S::Response, true, V::Allow},
        // One of the program's documents inside a frame (an outside page framing it).
        {"vantel://app/index.html", S::Response, false, V::Refuse},
        {"vantel://app/", S::Response, false, V::Refuse},
        {"vantel://app/index.html", S::Action, false, V::Allow},
        {"https://farm.example/", S::Action, false, V::Allow},
        {"https://farm.example/", S::Response, false, V::Allow},
        {"https://example.com/", S::Response, true, V::OpenOutside},
        {"http://example.com/", S::Response, true, V::OpenOutside},
        {"file:///etc/passwd", S::Response, true, V::Refuse},
        {"file:///etc/passwd", S::Action, false, V::Refuse},
        {"mailto:ops@example.com", S::Action, true, V::OpenOutside},
        {"tel:+15550100", S::Action, false, V::OpenOutside},
        {"about:blank", S::Action, false, V::Allow},
        {"https://example.com/", S::NewWindow, false, V::OpenOutside},
        {"javascript:alert(1)", S::NewWindow, false, V::Refuse},
        {"ftp://example.com/", S::Action, false, V::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_navigation(c.uri, c.stage, c.top), c.verdict) << c.uri << " " << int(c.stage);
}

TEST(PagePolicyTest, FramedDocumentRequestsAreKnownByTheirDestination) {
    // The destination is matched without regard to case ("IFrame"). embed and object count as
    // framing, and an empty destination does not.
    const std::pair<const char*, bool> cases[] = {
        {"iframe", true}, {"frame", true}, {"IFrame", true}, {"embed", true}, {"object", true},
        {"document", false}, {"script", false}, {"image", false}, {"style", false}, {"", false},
    };
    for (const auto& [dest, framed] : cases) EXPECT_EQ(is_framed_document_request(dest), framed) << dest;
}

TEST(PagePolicyTest, OutsideWindowsHandNewWindowsToTheSystemOnAClick) {
    using V = NavigationVerdict;
    struct Case {
        const char* uri;
        bool gesture;
        V verdict;
    };
    // An outside window hands a new window to the system only for an http or https address that
    // comes with a user gesture; the scheme may be in any case. Everything else is refused, mailto
    // included, even with a gesture.
    const Case cases[] = {
        {"https://example.com/a", true, V::OpenOutside},
        {"HTTP://127.0.0.1:8080/x", true, V::OpenOutside},
        {"https://example.com/a", false, V::Refuse},
        {"http://127.0.0.1:8080/x", false, V::Refuse},
        {"mailto:ops@example.com", true, V::Refuse},
        {"file:///etc/passwd", true, V::Refuse},
        {"vantel://app/index.html", true, V::Refuse},
        {"javascript:alert(1)", true, V::Refuse},
        {"about:blank", true, V::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_outside_new_window(c.uri, c.gesture), c.verdict) << c.uri;
}

TEST(PagePolicyTest, OutsideWindowsStayOnWebPages) {
    using V = NavigationVerdict;
    // Navigation inside an outside window stays on web pages and about:blank. mailto goes to the
    // system, and the program's own pages, file: and javascript: are refused.
    const std::pair<const char*, V> cases[] = {
        {"https://example.com/", V::Allow},      {"http://127.0.0.1:8080/x", V::Allow},
        {"about:blank", V::Allow},               {"mailto:ops@example.com", V::OpenOutside},
        {"file:///etc/passwd", V::Refuse},       {"vantel://app/index.html", V::Refuse},
        {"javascript:alert(1)", V::Refuse},
    };
    for (const auto& [uri, verdict] : cases) EXPECT_EQ(classify_outside_navigation(uri), verdict) << uri;
}

// The main view's navigations and the outside windows' follow one rule for
// any address that is not one of the program's pages.
TEST(PagePolicyTest, TheMainViewsNavigationsAndOutsideWindowsShareOneRule) {
    using V = NavigationVerdict;
    // data: and blob: are allowed like web pages. An address with no scheme, an empty one, or one
    // under the program's own scheme with another host is refused.
    const std::pair<const char*, V> cases[] = {
        {"https://example.com/", V::Allow},
        {"HTTP://127.0.0.1:8080/x", V::Allow},
        {"about:blank", V::Allow},
        {"data:text/html,<p>x</p>", V::Allow},
        {"blob:https://example.com/5a1c", V::Allow},
        {"mailto:ops@example.com", V::OpenOutside},
        {"TEL:+15550100", V::OpenOutside},
        {"file:///etc/passwd", V::Refuse},
        {"javascript:alert(1)", V::Refuse},
        {"ftp://example.com/", V::Refuse},
        {"vantel://other/index.html", V::Refuse},
        {"no-scheme-at-all", V::Refuse},
        {"", V::Refuse},
    };
    for (const auto& [uri, verdict] : cases) {
        EXPECT_EQ(classify_outside_navigation(uri), verdict) << uri;
        // At the Action stage, whether the view is top-level makes no difference to these
        // addresses.
        for (bool top : {true, false})
            EXPECT_EQ(classify_navigation(uri, NavigationStage::Action, top), verdict) << uri << " top " << top;
    }
}

}  // namespace
}  // namespace vantel
