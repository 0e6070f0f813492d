#include "core/ai/adapters.h"

#include <chrono>
#include <utility>
#include <vector>

#include "core/ai/providers.h"
#include "core/helpers/logs.h"
#include "core/net/http_client.h"
#include "core/util/json_numbers.h"
#include "core/util/utf8.h"

namespace tw::ai {

namespace {

constexpr std::size_t ERROR_BODY_CHARS = 500;
constexpr const char* REDACTED = "[REDACTED]";

// The parts of a wire format that differ between the three adapters.
struct WireFormat {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    json body;
    std::string log_provider;
    // Pulls the answer text out of the parsed answer; empty when missing.
    std::optional<std::string> (*answer_text)(const json&);
    // True when the answer says it stopped at the length limit.
    bool (*cut_off)(const json&);
    const char* usage_block;        // object holding the two token counts
    const char* prompt_tokens;      // name of the prompt count in it
    const char* completion_tokens;  // name of the completion count in it
};

void redact_json(json& value, const std::string& secret) {
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.find(secret) != std::string::npos) value = redact_secret(s, secret);
    } else if (value.is_array() || value.is_object()) {
        for (auto& child : value) redact_json(child, secret);
    }
}

json redacted(json value, const std::string& secret) {
    if (secret.size() >= 4) redact_json(value, secret);
    return value;
}

std::optional<std::int64_t> token_count(const json& answer, const char* block, const char* name) {
    if (!answer.is_object()) return std::nullopt;
    const auto b = answer.find(block);
    if (b == answer.end() || !b->is_object()) return std::nullopt;
    const auto v = b->find(name);
    if (v == b->end()) return std::nullopt;
    return json_int64(*v);
}

const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

const json* first_element(const json* list) {
    if (!list || !list->is_array() || list->empty()) return nullptr;
    return &(*list)[0];
}

std::optional<std::string> as_text(const json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::string> openai_text(const json& a) {
    const json* choice = first_element(member(a, "choices"));
    const json* message = choice ? member(*choice, "message") : nullptr;
    return as_text(message ? member(*message, "content") : nullptr);
}

std::optional<std::string> anthropic_text(const json& a) {
    const json* part = first_element(member(a, "content"));
    return as_text(part ? member(*part, "text") : nullptr);
}

std::optional<std::string> gemini_text(const json& a) {
    const json* candidate = first_element(member(a, "candidates"));
    const json* content = candidate ? member(*candidate, "content") : nullptr;
    const json* part = first_element(content ? member(*content, "parts") : nullptr);
    return as_text(part ? member(*part, "text") : nullptr);
}

bool text_is(const json* v, const char* expected) {
    return v && v->is_string() && v->get_ref<const std::string&>() == expected;
}

bool openai_cut_off(const json& a) {
    const json* choice = first_element(member(a, "choices"));
    return choice && text_is(member(*choice, "finish_reason"), "length");
}

bool anthropic_cut_off(const json& a) { return text_is(member(a, "stop_reason"), "max_tokens"); }

bool gemini_cut_off(const json& a) {
    const json* candidate = first_element(member(a, "candidates"));
    return candidate && text_is(member(*candidate, "finishReason"), "MAX_TOKENS");
}

json user_message(const std::string& prompt) {
    json m = json::object();
    m["role"] = "user";
    m["content"] = prompt;
    return json::array({m});
}

Result<AiAnswer> send_once(const AiRequest& req, const WireFormat& wire) {
    const std::string& key = req.api_key;
    auto clean = [&](const std::string& text) { return key.size() >= 4 ? redact_secret(text, key) : text; };

    net::HttpRequest http;
    http.method = "POST";
    http.url = normalise_base_url(req.base_url) + wire.path;
    http.headers = wire.headers;
    http.body = wire.body.dump(-1, ' ', true, json::error_handler_t::replace);
    http.connect_timeout_s = req.timeout;
    http.timeout_s = req.timeout;

    const auto started = std::chrono::steady_clock::now();
    auto elapsed_ms = [&] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count());
    };

    const auto sent = net::http_request(http);
    if (!sent.ok()) return make_error(clean(sent.error()));
    const net::HttpResponse& resp = sent.value();

    if (resp.status >= 400) {
        const std::int64_t latency = elapsed_ms();
        const std::string body = clean(make_valid_utf8(resp.body));
        const std::string head = utf8_prefix(body, ERROR_BODY_CHARS);
        const std::string status = std::to_string(resp.status);
        json extra = json::object();
        extra["request_body"] = redacted(wire.body, key);
        extra["response_body"] = body;
        extra["error"] = "HTTP " + status + ": " + head;
        API_LOG().log(wire.log_provider, req.model, 0, 0, latency, 0.0, extra);
        if (req.on_error_status) req.on_error_status(resp.status, resp.header("retry-after"));
        return make_error("API Error: HTTP " + status + "\n" + head);
    }

    if (trim(make_valid_utf8(resp.body)).empty()) {
        return make_error("Empty response from API (HTTP " + std::to_string(resp.status) + ")");
    }
    auto parsed = parse_json(resp.body);
    if (!parsed) return make_error(clean("Invalid JSON in API response: " + parsed.error()));
    const json& answer = parsed.value();
    const std::int64_t latency = elapsed_ms();

    std::optional<std::string> text = wire.answer_text(answer);
    if (!text) return make_error("API response has no answer text");

    AiAnswer out;
    out.text = std::move(*text);
    out.cut_off = wire.cut_off(answer);
    out.usage.prompt_tokens = token_count(answer, wire.usage_block, wire.prompt_tokens);
    out.usage.completion_tokens = token_count(answer, wire.usage_block, wire.completion_tokens);
    out.usage.latency_ms = latency;
    out.usage.cost = compute_cost(out.usage.prompt_tokens, out.usage.completion_tokens, req.input_cost_per_m,
                                  req.output_cost_per_m);

    json extra = json::object();
    extra["request_body"] = redacted(wire.body, key);
    extra["response_body"] = redacted(answer, key);
    API_LOG().log(wire.log_provider, req.model, out.usage.prompt_tokens.value_or(0),
                  out.usage.completion_tokens.value_or(0), latency, out.usage.cost, extra);
    if (req.on_success) req.on_success(out.usage);
    return out;
}

Result<AiAnswer> send(const AiRequest& req, const WireFormat& wire) {
    Result<AiAnswer> out = send_once(req, wire);
    if (!out && req.on_failure) req.on_failure(out.error());
    return out;
}

}  // namespace

json AiUsage::to_json() const {
    json j = json::object();
    j["prompt_tokens"] = prompt_tokens ? json(*prompt_tokens) : json(nullptr);
    j["completion_tokens"] = completion_tokens ? json(*completion_tokens) : json(nullptr);
    j["latency_ms"] = latency_ms;
    j["cost"] = cost;
    if (used_fallback) j["used_fallback"] = true;
    return j;
}

std::string redact_secret(const std::string& text, const std::string& secret) {
    if (secret.size() < 4) return text;
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(secret, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += REDACTED;
        pos = hit + secret.size();
    }
    if (pos == 0) return text;
    out.append(text, pos, std::string::npos);
    return out;
}

std::string normalise_base_url(const std::string& base_url) {
    std::size_t end = base_url.size();
    while (end > 0 && base_url[end - 1] == '/') --end;
    return base_url.substr(0, end);
}

Result<AiAnswer> call_openai_compatible(const AiRequest& req) {
    WireFormat wire;
    wire.path = "/v1/chat/completions";
    wire.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + req.api_key}};
    wire.body = json::object();
    wire.body["model"] = req.model;
    wire.body["messages"] = user_message(req.prompt);
    wire.body["max_tokens"] = req.max_tokens;
    if (req.temperature) wire.body["temperature"] = *req.temperature;
    wire.log_provider = req.base_url;
    wire.answer_text = &openai_text;
    wire.cut_off = &openai_cut_off;
    wire.usage_block = "usage";
    wire.prompt_tokens = "prompt_tokens";
    wire.completion_tokens = "completion_tokens";
    return send(req, wire);
}

Result<AiAnswer> call_anthropic(const AiRequest& req) {
    WireFormat wire;
    wire.path = "/v1/messages";
    wire.headers = {{"Content-Type", "application/json"},
                    {"x-api-key", req.api_key},
                    {"anthropic-version", "2023-06-01"}};
    wire.body = json::object();
    wire.body["model"] = req.model;
    wire.body["max_tokens"] = req.max_tokens;
    wire.body["messages"] = user_message(req.prompt);
    if (req.temperature) wire.body["temperature"] = *req.temperature;
    wire.log_provider = "Anthropic";
    wire.answer_text = &anthropic_text;
    wire.cut_off = &anthropic_cut_off;
    wire.usage_block = "usage";
    wire.prompt_tokens = "input_tokens";
    wire.completion_tokens = "output_tokens";
    return send(req, wire);
}

Result<AiAnswer> call_gemini(const AiRequest& req) {
    WireFormat wire;
    // The key travels in a header, never in the address (addresses end up in
    // logs, proxies and error texts).
    wire.path = "/v1beta/models/" + req.model + ":generateContent";
    wire.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", req.api_key}};
    json part = json::object();
    part["text"] = req.prompt;
    json content = json::object();
    content["parts"] = json::array({part});
    json config = json::object();
    config["maxOutputTokens"] = req.max_tokens;
    if (req.temperature) config["temperature"] = *req.temperature;
    wire.body = json::object();
    wire.body["contents"] = json::array({content});
    wire.body["generationConfig"] = config;
    wire.log_provider = "Gemini";
    wire.answer_text = &gemini_text;
    wire.cut_off = &gemini_cut_off;
    wire.usage_block = "usageMetadata";
    wire.prompt_tokens = "promptTokenCount";
    wire.completion_tokens = "candidatesTokenCount";
    return send(req, wire);
}

Result<AiAnswer> call_with_format(const std::string& format, const AiRequest& request) {
    if (format == "anthropic") return call_anthropic(request);
    if (format == "gemini") return call_gemini(request);
    return call_openai_compatible(request);
}

std::string provider_format(const std::string& provider) {
    const std::string& f = find_provider(provider).format;
    return f.empty() ? "openai" : f;
}

}  // namespace tw::ai
