// The embeddability probe: fetches one page's response headers and decides
// from its X-Frame-Options and Content-Security-Policy frame-ancestors rules
// whether the program's page may show it in a frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/reply.hpp"

namespace vantel {

inline constexpr const char* kProbeUserAgent = "DraxeVantel/0.5 (compatible; embedding-probe)";

struct FramingVerdict {
    bool embeddable = true;
    std::string reason = "ok";
};

// Decides from the first values of the two framing headers, as raw bytes;
// absent headers are nullopt.
FramingVerdict decide_framing(const std::optional<std::string>& x_frame_options,
                              const std::optional<std::string>& content_security_policy);

// Header fields of one response, in arrival order, names lower-cased.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of the header `lower_name`, if the response has one.
std::optional<std::string> first_header(const HeaderList& headers, std::string_view lower_name);

// How long a probe may wait for an answer, both of its requests together. An
// outside window gives its page the same time to start showing.
inline constexpr long kProbeLimitMs = 15'000;

struct ProbeLimits {
    long total_ms = kProbeLimitMs;  // both requests together
};

// The error text of a probe that had no answer within `limit_ms`.
std::string probe_timeout_text(long limit_ms);

// Probes `url` (blocking: run it off the runtime's pool). Answers the
// `ProbeResult` record or the "client: " / "request: " error texts.
Reply probe_url(const std::string& url, const ProbeLimits& limits = {});

}  // namespace vantel
