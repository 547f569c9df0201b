// The page an outside window shows in place of one that could not be loaded:
// the program's own short page saying which address failed and why, with a
// button that tries again. Without it the window stays plain white.
#pragma once

#include <string>
#include <string_view>

namespace vantel {

// A whole HTML document for `uri` that failed with `reason` (a short
// sentence, WebKit's or the certificate check's). Both are escaped, and the
// address is shown without its query (a dashboard's carries its token).
std::string failure_page_html(std::string_view uri, std::string_view reason);

// The reason for an address WebKit would not load and showed a blank page
// for, reporting no failure: it does that for the ports it keeps away from
// the web (1, 25, 6000 and others), so the address's own port is named.
std::string refused_address_reason(std::string_view uri);

// The reason for a load that had no answer to show within `limit_ms`.
std::string no_answer_reason(long limit_ms);

}  // namespace vantel
