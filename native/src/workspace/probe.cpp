#include "workspace/probe.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <curl/curl.h>

#include "base/identity.hpp"
#include "base/text.hpp"
#include "base/web_url.hpp"

namespace vantel {

namespace {

// A framing header counts only when it is plain visible ASCII; anything else is
// treated as if the server had not sent it.
std::optional<std::string> counted(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
    return ascii_lower(*value);
}

}  // namespace

FramingVerdict decide_framing(const std::optional<std::string>& x_frame_options,
                              const std::optional<std::string>& content_security_policy) {
    if (auto xfo = counted(x_frame_options)) {
        if (xfo->find("deny") != std::string::npos) return {false, "X-Frame-Options: DENY"};
        if (xfo->find("sameorigin") != std::string::npos) return {false, "X-Frame-Options: SAMEORIGIN"};
    }
    auto csp = counted(content_security_policy);
    if (!csp) return {};
    static constexpr std::string_view kDirective = "frame-ancestors";
    size_t at = csp->find(kDirective);
    if (at == std::string::npos) return {};
    std::string_view rest = std::string_view(*csp).substr(at + kDirective.size());
    std::string sources(trim_spaces_and_tabs(rest.substr(0, rest.find(';'))));
    bool blocked;
    if (sources.find("'none'") != std::string::npos)
        blocked = true;
    else
        blocked = sources.find('*') == std::string::npos && sources.find(kScheme) == std::string::npos &&
                  sources.find("localhost") == std::string::npos;
    if (!blocked) return {};
    return {false, "CSP frame-ancestors: " + sources};
}

std::optional<std::string> first_header(const HeaderList& headers, std::string_view lower_name) {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one request gathered: the headers of the latest response only, since
// the ones of redirects and interim answers must not decide.
struct Exchange {
    HeaderList headers;
    bool body_refused = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        exchange->headers.clear();
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0 &&
                                              line[0] != ' ' && line[0] != '\t') {
        std::string value(trim_spaces_and_tabs(line.substr(colon + 1)));
        exchange->headers.emplace_back(ascii_lower(line.substr(0, colon)), std::move(value));
    }
    return size * count;
}

// The body is never read: the first piece of it ends the transfer.
size_t on_body(char*, size_t, size_t, void* user) {
    static_cast<Exchange*>(user)->body_refused = true;
    return 0;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    ~EasyHandle() {
        if (curl) curl_easy_cleanup(curl);
    }
};

std::string curl_text(CURLcode code, const char* buffer) {
    return buffer[0] != '\0' ? std::string(buffer) : std::string(curl_easy_strerror(code));
}

}  // namespace

std::string probe_timeout_text(long limit_ms) {
    return "request: Operation timed out after " + seconds_text(limit_ms) + " without an answer";
}

Reply probe_url(const std::string& url, const ProbeLimits& limits) {
    // The client reads the address as a C string: a NUL would silently cut it
    // short and probe another page.
    if (url.find('\0') != std::string::npos) return Reply::failure("request: URL contains a NUL byte");
    init_curl_once();
    EasyHandle easy;
    if (!easy.curl) return Reply::failure("client: could not create an HTTP client");
    char error[CURL_ERROR_SIZE] = {0};
    Exchange exchange;

    CURLcode setup = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK) setup = curl_easy_setopt(easy.curl, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 5L);
    set(CURLOPT_USERAGENT, kProbeUserAgent);
    // Only web addresses are fetched, and a redirect cannot lead elsewhere.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_HEADERDATA, &exchange);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, &exchange);
    set(CURLOPT_URL, url.c_str());
    if (setup != CURLE_OK) return Reply::failure("client: " + curl_text(setup, error));

    // Both requests share one limit, so the operator never waits longer than
    // it, and a timeout says the wait that was had rather than each
    // request's share of it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.total_ms);
    auto time_left_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    };

    // Runs one request; true when a response is in hand.
    auto perform = [&](bool head, CURLcode& code) {
        exchange = {};
        error[0] = '\0';
        if (head)
            curl_easy_setopt(easy.curl, CURLOPT_NOBODY, 1L);
        else
            curl_easy_setopt(easy.curl, CURLOPT_HTTPGET, 1L);
        // The client reads a limit of 0 as none at all.
        curl_easy_setopt(easy.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(time_left_ms(), 1)));
        code = curl_easy_perform(easy.curl);
        return code == CURLE_OK || (code == CURLE_WRITE_ERROR && exchange.body_refused);
    };
    auto failure = [&](CURLcode code) {
        if (code == CURLE_OPERATION_TIMEDOUT) return Reply::failure(probe_timeout_text(limits.total_ms));
        return Reply::failure("request: " + curl_text(code, error));
    };
    auto status = [&] {
        long code = 0;
        curl_easy_getinfo(easy.curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    };

    CURLcode code = CURLE_OK;
    bool answered = perform(true, code);
    if (!answered || status() == 404 || status() == 405) {
        // A HEAD request that used up the limit leaves no time for a GET.
        if (code == CURLE_OPERATION_TIMEDOUT || time_left_ms() <= 0) return failure(CURLE_OPERATION_TIMEDOUT);
        if (!perform(false, code)) return failure(code);
    }

    char* effective = nullptr;
    curl_easy_getinfo(easy.curl, CURLINFO_EFFECTIVE_URL, &effective);
    std::string final_url = effective ? effective : url;
    if (auto parsed = parse_web_url(final_url); auto* web = std::get_if<WebUrl>(&parsed)) final_url = web->href;

    FramingVerdict verdict =
        decide_framing(first_header(exchange.headers, "x-frame-options"), first_header(exchange.headers, "content-security-policy"));
    ordered_json result;
    result["embeddable"] = verdict.embeddable;
    result["reason"] = verdict.reason;
    result["final_url"] = final_url;
    return Reply::success(result);
}

}  // namespace vantel
