/*
 * Turns each JSON record of the engine's output into one or more events pushed through the sink,
 * in the record's order. handle_line parses a line and picks a handler by its "type" string; lines
 * that are not objects, lack a string type or have an unknown one are skipped. All handlers share
 * one reasoning id per run and the m_thinking flag: a reasoning record opens a thinking block
 * once, and a token, segment end or done record closes it first. "done" and "error" push their
 * last event and then the end signal on kEofChannel, after which handle_line returns false.
 */
#include "engine/translator.hpp"

#include "engine/json_text.hpp"
#include "engine/text.hpp"

namespace vantel {

namespace {

// A member read as text, or nothing when it is absent or of another kind.
const std::string* string_member(const json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

std::string string_or(const json& record, const char* key, const char* fallback) {
    const std::string* s = string_member(record, key);
    return s ? *s : std::string(fallback);
}

// A whole number from 0 to 2^64 - 1 written without fraction or exponent;
// anything else (negative, "5.0", a numeric string) reads as 0.
std::uint64_t count_member(const json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number_unsigned()) return 0;
    return it->get<std::uint64_t>();
}

// An object passes as it is; a string is parsed as JSON and, when it is not JSON, kept under
// "_raw" (args "ls -l" becomes {"_raw":"ls -l"}); a missing member or any other kind gives an
// empty object.
json tool_args(const json& record) {
    auto it = record.find("args");
    if (it == record.end()) return json::object();
    if (it->is_object()) return *it;
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        json parsed = parse_json_value(text);
        if (!parsed.is_discarded()) return parsed;
        return json{{"_raw", text}};
    }
    return json::object();
}

// A string whose trimmed text starts with { or [ is parsed; otherwise, or when parsing fails, the
// untrimmed string is kept. " {\"a\":1}\n" becomes the object {"a":1}, while "42" stays text. A
// non-string passes as it is, and a missing result gives "".
json tool_result(const json& record) {
    auto it = record.find("result");
    if (it == record.end()) return "";
    if (!it->is_string()) return *it;
    const auto& text = it->get_ref<const std::string&>();
    std::string_view trimmed = trim_unicode_space(text);
    if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
        json parsed = parse_json_value(trimmed);
        if (!parsed.is_discarded()) return parsed;
    }
    return *it;
}

}  // namespace

OutputTranslator::OutputTranslator(std::int64_t start_ms, SeqSource seq, EventSink sink)
    : m_reasoning_id("r-" + std::to_string(start_ms)), m_seq(std::move(seq)), m_sink(std::move(sink)) {}

void OutputTranslator::push(const json& event) { m_sink(kEventChannel, event); }

bool OutputTranslator::handle_line(std::string_view line) {
    json record = parse_json_value(line);
    if (!record.is_object()) return true;
    const std::string* type = string_member(record, "type");
    if (!type) return true;
    if (*type == "token") {
        on_token(record);
    } else if (*type == "reasoning") {
        on_reasoning(record);
    } else if (*type == "ready") {
        on_ready(record);
    } else if (*type == "segment_end") {
        on_segment_end();
    } else if (*type == "spinner") {
        on_spinner(record);
    } else if (*type == "tool") {
        on_tool(record);
    } else if (*type == "done") {
        on_done(record);
        return false;
    } else if (*type == "error") {
        on_error(record);
        return false;
    }
    return true;
}

// Only the end signal is pushed here, with no session end or error event before it.
void OutputTranslator::end_of_output() { m_sink(kEofChannel, nullptr); }

void OutputTranslator::close_thinking() {
    // With no open block nothing is pushed, so callers may close unconditionally.
    if (!m_thinking) return;
    json event = make_event(event_type::kThinkingEnd, m_seq);
    event["reasoning_id"] = m_reasoning_id;
    push(event);
    m_thinking = false;
}

void OutputTranslator::on_ready(const json& record) {
    json event = make_event(event_type::kSessionStart, m_seq);
    // A present "model" decides even when it is not a string (it then reads as "auto"); only its
    // absence lets "model_label" be used.
    std::string variant = record.contains("model") ? string_or(record, "model", "auto")
                                                   : string_or(record, "model_label", "auto");
    event["hud_config"] = json::object();
    event["session_id"] = kSessionId;
    event["variant"] = std::move(variant);
    push(event);
}

void OutputTranslator::on_token(const json& record) {
    // An answer token ends any open thinking block first, so the thinking end comes before the
    // answer text.
    close_thinking();
    json event = make_event(event_type::kAnswerDelta, m_seq);
    event["text_chunk"] = string_or(record, "delta", "");
    push(event);
}

void OutputTranslator::on_reasoning(const json& record) {
    if (!m_thinking) {
        json begin = make_event(event_type::kThinkingBegin, m_seq);
        begin["reasoning_id"] = m_reasoning_id;
        push(begin);
        m_thinking = true;
    }
    json event = make_event(event_type::kThinkingDelta, m_seq);
    event["reasoning_id"] = m_reasoning_id;
    event["text_chunk"] = string_or(record, "delta", "");
    push(event);
}

void OutputTranslator::on_segment_end() {
    close_thinking();
    json boundary = make_event(event_type::kAnswerBoundary, m_seq);
    boundary["reason"] = "segment";
    push(boundary);
    // After a segment the agent status is cleared with a null label.
    json status = make_event(event_type::kAgentStatus, m_seq);
    status["label"] = nullptr;
    push(status);
}

void OutputTranslator::on_spinner(const json& record) {
    json event = make_event(event_type::kAgentStatus, m_seq);
    const std::string* label = string_member(record, "label");
    event["label"] = label ? json(*label) : json(nullptr);
    push(event);
}

void OutputTranslator::on_tool(const json& record) {
    std::string name = string_or(record, "name", "tool");
    json args = tool_args(record);
    // The tool id takes its own number from the sequence before the invoke event takes its own;
    // both events carry the same id so they can be paired.
    std::string tool_id = "t-" + std::to_string(m_seq());
    std::uint64_t duration = count_member(record, "duration_ms");
    const std::string* status = string_member(record, "status");
    json result = tool_result(record);

    json invoke = make_event(event_type::kToolInvoke, m_seq);
    invoke["args"] = std::move(args);
    invoke["name"] = std::move(name);
    invoke["tool_id"] = tool_id;
    push(invoke);

    json done = make_event(event_type::kToolResult, m_seq);
    done["duration_ms"] = duration;
    done["result"] = std::move(result);
    // Only the exact status "fail" reports a failure; any other or missing status reads as "ok".
    done["status"] = status && *status == "fail" ? "fail" : "ok";
    done["tool_id"] = tool_id;
    push(done);
}

void OutputTranslator::on_done(const json& record) {
    std::uint64_t tokens = count_member(record, "tokens");
    std::uint64_t elapsed = count_member(record, "elapsed_ms");
    std::uint64_t ttft = count_member(record, "ttft_ms");
    close_thinking();

    json tick = make_event(event_type::kTelemetryTick, m_seq);
    tick["cost_usd"] = 0.0;
    // 500 tokens in 2000 ms give 250 tokens per second; an elapsed time of 0 gives 0 rather than a
    // division by zero.
    tick["tokens_per_sec"] =
        elapsed == 0 ? 0.0 : static_cast<double>(tokens) / static_cast<double>(elapsed) * 1000.0;
    tick["ttft_ms"] = static_cast<double>(ttft);
    tick["variant"] = "auto";
    push(tick);

    json end = make_event(event_type::kSessionEnd, m_seq);
    auto reasoning = record.find("reasoning_tokens");
    end["session_id"] = kSessionId;
    // "reasoning_tokens" is copied as it came, of any JSON kind, and is 0 only when absent.
    end["summary"] = json{{"elapsed_ms", elapsed},
                          {"reasoning_tokens", reasoning == record.end() ? json(0) : *reasoning},
                          {"tokens", tokens},
                          {"ttft_ms", ttft}};
    push(end);
    // The end signal comes after the session end, and no further event of this run follows it.
    m_sink(kEofChannel, nullptr);
}

void OutputTranslator::on_error(const json& record) {
    // An open thinking block is not closed here: the stream ends with this event.
    std::string code = string_or(record, "kind", "runtime");
    json event = make_event(event_type::kErrorSurface, m_seq);
    // Only the kind "input" is marked recoverable; a missing or non-string kind reads as
    // "runtime".
    event["recoverable"] = code == "input";
    event["veil_message"] = string_or(record, "message", "unknown");
    event["code"] = std::move(code);
    push(event);
    m_sink(kEofChannel, nullptr);
}

}  // namespace vantel
