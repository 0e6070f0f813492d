#include <gtest/gtest.h>

#include <chrono>

#include "core/ai/adapters.h"
#include "core/ai/providers.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "support/http_test_server.h"

using namespace tw::ai;
using tw::json;
using tw::test::HttpTestServer;
using tw::test::RecordedRequest;
using tw::test::TestResponse;

namespace {

const std::string kKey = "sk-test-SECRET-0123456789";

TestResponse json_response(const json& body, int status = 200) {
    TestResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body.dump();
    return r;
}

// A provider answer in each wire format, with or without a usage block.
json answer_for(const std::string& format, const std::string& text, bool usage = true) {
    if (format == "anthropic") {
        json a = {{"content", json::array({{{"type", "text"}, {"text", text}}})}};
        if (usage) a["usage"] = {{"input_tokens", 1200}, {"output_tokens", 300}};
        return a;
    }
    if (format == "gemini") {
        json a = {{"candidates", json::array({{{"content", {{"parts", json::array({{{"text", text}}})}}}}})}};
        if (usage) a["usageMetadata"] = {{"promptTokenCount", 1200}, {"candidatesTokenCount", 300}};
        return a;
    }
    json a = {{"choices", json::array({{{"message", {{"role", "assistant"}, {"content", text}}}}})}};
    if (usage) a["usage"] = {{"prompt_tokens", 1200}, {"completion_tokens", 300}};
    return a;
}

std::vector<std::string> member_names(const json& object) {
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it) names.push_back(it.key());
    return names;
}

AiRequest request_to(const std::string& base_url, std::string prompt = "Hello") {
    AiRequest r;
    r.api_key = kKey;
    r.model = "model-x";
    r.prompt = std::move(prompt);
    r.base_url = base_url;
    r.timeout = 10;
    return r;
}

bool mentions_key(const json& value) { return value.dump().find(kKey) != std::string::npos; }

class AiAdapters : public ::testing::Test {
protected:
    void SetUp() override { tw::API_LOG().clear(); }
};

}  // namespace

TEST_F(AiAdapters, EachFormatSendsItsWireShapeAndReadsItsAnswer) {
    struct Case {
        std::string format;
        std::string path;
        std::vector<std::string> body_members;
        std::string log_provider;  // "" means: the base URL as passed in
    };
    const std::vector<Case> cases = {
        {"openai", "/v1/chat/completions", {"model", "messages", "max_tokens"}, ""},
        {"anthropic", "/v1/messages", {"model", "max_tokens", "messages"}, "Anthropic"},
        {"gemini", "/v1beta/models/model-x:generateContent", {"contents", "generationConfig"}, "Gemini"},
    };
    const std::string prompt = "Résumé of Ōkami — 日本 🐺";
    const std::string answer = "  Ōkami answer ✨\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        tw::API_LOG().clear();
        HttpTestServer server(
            [&](const RecordedRequest&) { return json_response(answer_for(c.format, answer)); });
        AiRequest req = request_to(server.base_url() + "/", prompt);
        req.input_cost_per_m = 3.0;
        req.output_cost_per_m = 15.0;
        req.max_tokens = 777;
        auto result = call_with_format(c.format, req);
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(result->text, answer);  // not trimmed
        EXPECT_EQ(result->usage.prompt_tokens, 1200);
        EXPECT_EQ(result->usage.completion_tokens, 300);
        EXPECT_DOUBLE_EQ(result->usage.cost, 1200 / 1e6 * 3.0 + 300 / 1e6 * 15.0);

        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        const RecordedRequest& r = seen[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.header("content-type"), "application/json");
        EXPECT_TRUE(r.header("user-agent").empty());
        for (unsigned char ch : r.body) EXPECT_LT(ch, 0x80) << "non-ASCII must be \\u-escaped";
        const json body = json::parse(r.body);
        EXPECT_EQ(member_names(body), c.body_members);
        EXPECT_EQ(r.path.find(kKey), std::string::npos);
        if (c.format == "openai") {
            EXPECT_EQ(r.header("authorization"), "Bearer " + kKey);
            EXPECT_EQ(body["messages"], json::array({{{"role", "user"}, {"content", prompt}}}));
            EXPECT_EQ(member_names(body["messages"][0]), (std::vector<std::string>{"role", "content"}));
            EXPECT_EQ(body["max_tokens"], 777);
        } else if (c.format == "anthropic") {
            EXPECT_EQ(r.header("x-api-key"), kKey);
            EXPECT_EQ(r.header("anthropic-version"), "2023-06-01");
            EXPECT_TRUE(r.header("authorization").empty());
            EXPECT_EQ(body["messages"][0]["content"], prompt);
            EXPECT_EQ(body["max_tokens"], 777);
        } else {
            EXPECT_EQ(r.header("x-goog-api-key"), kKey);
            EXPECT_TRUE(r.header("authorization").empty());
            EXPECT_EQ(body["contents"][0]["parts"][0]["text"], prompt);
            EXPECT_EQ(body["generationConfig"], json({{"maxOutputTokens", 777}}));
        }
        EXPECT_FALSE(body.contains("temperature"));

        const auto calls = tw::API_LOG().calls();
        ASSERT_EQ(calls.size(), 1u);
        const json& rec = calls[0];
        EXPECT_EQ(rec["provider"], c.log_provider.empty() ? req.base_url : c.log_provider);
        EXPECT_EQ(rec["model"], "model-x");
        EXPECT_EQ(rec["total_tokens"], 1500);
        EXPECT_EQ(rec["request_body"], body);
        EXPECT_EQ(rec["response_body"], answer_for(c.format, answer));
        EXPECT_FALSE(mentions_key(rec));
    }
}

TEST_F(AiAdapters, TemperatureIsSentOnlyWhenGiven) {
    std::string format;
    HttpTestServer server([&](const RecordedRequest&) { return json_response(answer_for(format, "ok")); });
    for (std::string f : {"openai", "anthropic", "gemini"}) {
        format = f;
        AiRequest req = request_to(server.base_url());
        req.temperature = 0.3;
        ASSERT_TRUE(call_with_format(f, req).ok()) << f;
    }
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(json::parse(seen[0].body)["temperature"], 0.3);
    EXPECT_EQ(json::parse(seen[1].body)["temperature"], 0.3);
    EXPECT_EQ(json::parse(seen[2].body)["generationConfig"]["temperature"], 0.3);
    EXPECT_EQ(member_names(json::parse(seen[0].body)).back(), "temperature");
}

TEST_F(AiAdapters, BaseAddressesAndProviderRouting) {
    HttpTestServer server([](const RecordedRequest& r) {
        return json_response(answer_for(
            r.path.find("messages") != std::string::npos && r.path.find("chat") == std::string::npos
                ? "anthropic"
                : "openai",
            "ok"));
    });
    const std::string base = server.base_url();
    ASSERT_TRUE(call_openai_compatible(request_to(base + "///")).ok());
    ASSERT_TRUE(call_openai_compatible(request_to(base + "/api/")).ok());  // OpenRouter's root shape
    // An unknown provider name is served by the OpenAI-compatible format.
    ASSERT_TRUE(call_with_format(provider_format("No Such Provider"), request_to(base)).ok());
    ASSERT_TRUE(call_with_format(provider_format("Anthropic (Claude)"), request_to(base)).ok());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].path, "/v1/chat/completions");
    EXPECT_EQ(seen[1].path, "/api/v1/chat/completions");
    EXPECT_EQ(seen[2].path, "/v1/chat/completions");
    EXPECT_EQ(seen[3].path, "/v1/messages");
    EXPECT_EQ(find_provider("OpenRouter").base_url + "/v1/chat/completions",
              "https://openrouter.ai/api/v1/chat/completions");
}

TEST_F(AiAdapters, MissingUsageGivesEmptyCountsAndNoCost) {
    HttpTestServer server(
        [](const RecordedRequest&) { return json_response(answer_for("openai", "ok", false)); });
    AiRequest req = request_to(server.base_url());
    req.input_cost_per_m = 3.0;
    req.output_cost_per_m = 15.0;
    auto result = call_openai_compatible(req);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result->usage.prompt_tokens.has_value());
    EXPECT_FALSE(result->usage.completion_tokens.has_value());
    EXPECT_EQ(result->usage.cost, 0.0);
    EXPECT_TRUE(result->usage.to_json()["prompt_tokens"].is_null());
    const json rec = tw::API_LOG().calls().at(0);
    EXPECT_EQ(rec["prompt_tokens"], 0);
    EXPECT_EQ(rec["completion_tokens"], 0);
    EXPECT_EQ(rec["total_tokens"], 0);
}

TEST_F(AiAdapters, HttpErrorCutsBodyTo500CharactersAndRedactsTheKey) {
    // 600 characters, mostly two-byte ones, with the key echoed back at the start.
    const std::string long_body = "Invalid key " + kKey + ": " + std::string(600, 'x');
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += "é";
    for (const std::string& error_body : {long_body, wide}) {
        tw::API_LOG().clear();
        HttpTestServer server([&](const RecordedRequest&) {
            TestResponse r;
            r.status = 401;
            r.body = error_body;
            return r;
        });
        auto result = call_anthropic(request_to(server.base_url()));
        ASSERT_FALSE(result.ok());
        const std::string& msg = result.error();
        EXPECT_EQ(msg.rfind("API Error: HTTP 401\n", 0), 0u) << msg;
        EXPECT_EQ(msg.find(kKey), std::string::npos);
        const std::string shown = msg.substr(std::string("API Error: HTTP 401\n").size());
        EXPECT_EQ(tw::codepoint_count(shown), 500u);

        const auto calls = tw::API_LOG().calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(mentions_key(calls[0]));
        EXPECT_EQ(calls[0]["error"], "HTTP 401: " + shown);
        EXPECT_EQ(calls[0]["cost"], 0.0);
        EXPECT_EQ(calls[0]["total_tokens"], 0);
        EXPECT_EQ(tw::codepoint_count(calls[0]["response_body"].get<std::string>()),
                  tw::codepoint_count(redact_secret(error_body, kKey)));
        EXPECT_TRUE(calls[0]["request_body"].is_object());
    }
}

TEST_F(AiAdapters, MalformedAnswersAreErrorsWithoutLogRecords) {
    struct Case {
        const char* name;
        TestResponse response;
    };
    auto raw = [](std::string body) {
        TestResponse r;
        r.body = std::move(body);
        return r;
    };
    TestResponse truncated = json_response(answer_for("openai", std::string(2000, 'a')));
    truncated.truncate_body = true;
    TestResponse closed;
    closed.close_without_response = true;
    const std::vector<Case> cases = {
        {"not json", raw("<html>Bad gateway</html>")},
        {"empty body", raw("")},
        {"blank body", raw("  \n ")},
        {"no choices", json_response({{"id", "x"}})},
        {"empty choices", json_response({{"choices", json::array()}})},
        {"null content", json_response(json::parse(R"({"choices":[{"message":{"content":null}}]})"))},
        {"number content", json_response(json::parse(R"({"choices":[{"message":{"content":5}}]})"))},
        {"array answer", json_response(json::array({1, 2}))},
        {"cut off", truncated},
        {"closed", closed},
    };
    for (const auto& c : cases) {
        HttpTestServer server([&](const RecordedRequest&) { return c.response; });
        auto result = call_openai_compatible(request_to(server.base_url()));
        EXPECT_FALSE(result.ok()) << c.name;
        if (!result.ok()) {
            EXPECT_FALSE(result.error().empty()) << c.name;
            EXPECT_EQ(result.error().find(kKey), std::string::npos) << c.name;
        }
    }
    EXPECT_TRUE(tw::API_LOG().calls().empty());
}

TEST_F(AiAdapters, LargeAnswerIsReadWhole) {
    std::string big;
    while (big.size() < 5u * 1024 * 1024) big += "Ünïcödé lore line with plenty of words.\n";
    HttpTestServer server([&](const RecordedRequest&) { return json_response(answer_for("gemini", big)); });
    auto result = call_gemini(request_to(server.base_url()));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->text, big);
}

TEST_F(AiAdapters, HangingServerEndsAtTheTimeout) {
    HttpTestServer server([](const RecordedRequest&) {
        TestResponse r;
        r.hang = true;
        return r;
    });
    AiRequest req = request_to(server.base_url());
    req.timeout = 1;
    const auto start = std::chrono::steady_clock::now();
    auto result = call_openai_compatible(req);
    EXPECT_FALSE(result.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(tw::API_LOG().calls().empty());
}

TEST_F(AiAdapters, OnlyHttpAddressesAreRequested) {
    for (const char* base : {"", "ftp://127.0.0.1", "file:///tmp", "localhost:5001"}) {
        auto result = call_openai_compatible(request_to(base));
        EXPECT_FALSE(result.ok()) << base;
    }
}

TEST_F(AiAdapters, SuccessCallbackFiresOncePerAnsweredRequest) {
    int calls = 0;
    HttpTestServer server([](const RecordedRequest& r) {
        if (r.path.find("bad") != std::string::npos) return json_response({{"error", "x"}}, 500);
        return json_response(answer_for("gemini", "ok"));
    });
    AiRequest req = request_to(server.base_url());
    req.on_success = [&](const AiUsage& u) {
        ++calls;
        EXPECT_EQ(u.prompt_tokens, 1200);
    };
    EXPECT_TRUE(call_gemini(req).ok());
    req.model = "bad";
    EXPECT_FALSE(call_gemini(req).ok());
    EXPECT_EQ(calls, 1);
}

TEST(AiCatalogue, RowsPricesAndAddresses) {
    const auto& rows = PROVIDERS();
    ASSERT_EQ(rows.size(), 12u);
    const std::vector<std::string> names = {
        "OpenAI",           "Anthropic (Claude)", "Gemini",
        "DeepSeek",         "Grok (xAI)",         "OpenRouter",
        "Infermatic",       "Featherless",        "Custom (OpenAI-compatible)",
        "─── Local AI ───", "Kobold CPP (Local)", "Ollama (Local)"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, names[i]);
        const ProviderInfo& p = rows[i].second;
        EXPECT_TRUE(p.default_model.empty());
        if (i < 8) {
            EXPECT_EQ(p.base_url.rfind("https://", 0), 0u) << names[i];
            EXPECT_FALSE(p.models_url.value_or("").empty()) << names[i];
            EXPECT_FALSE(p.pricing_url.value_or("").empty()) << names[i];
            EXPECT_TRUE(p.input_cost_per_m.has_value());
            EXPECT_FALSE(p.is_local.has_value());
            const auto path_start = p.base_url.find('/', 8);
            if (names[i] == "OpenRouter") {
                EXPECT_EQ(p.base_url.substr(path_start), "/api");
                EXPECT_EQ(p.models_url, p.pricing_url);
            } else {
                EXPECT_EQ(path_start, std::string::npos) << names[i];
            }
        }
    }
    EXPECT_EQ(find_provider("Gemini").format, "gemini");
    EXPECT_EQ(find_provider("Anthropic (Claude)").format, "anthropic");
    EXPECT_EQ(find_provider("Grok (xAI)").key_id, "xai");
    EXPECT_TRUE(find_provider("─── Local AI ───").is_separator);
    EXPECT_EQ(find_provider("Kobold CPP (Local)").base_url, "http://localhost:5001");
    EXPECT_EQ(find_provider("Ollama (Local)").base_url, "http://localhost:11434");
    EXPECT_EQ(find_provider("Ollama (Local)").is_local, true);
    EXPECT_EQ(find_provider(CUSTOM_PROVIDER).is_local, false);
    EXPECT_EQ(find_provider(CUSTOM_PROVIDER).models_url, "");
    EXPECT_FALSE(find_provider(CUSTOM_PROVIDER).input_cost_per_m.has_value());
    EXPECT_TRUE(find_provider("Nope").key_id.empty());
    EXPECT_EQ(provider_format("Nope"), "openai");
}

TEST(AiCatalogue, CostEstimateAndShownBaseAddress) {
    EXPECT_NEAR(estimate_api_cost("OpenAI", 1000), 0.00033, 1e-12);
    EXPECT_EQ(estimate_api_cost(CUSTOM_PROVIDER, 1000), 0.0);
    EXPECT_EQ(estimate_api_cost("Ollama (Local)", 1000), 0.0);
    EXPECT_EQ(estimate_api_cost("Unknown", 1000), 0.0);
    // The estimated output is truncated to whole tokens: 3 × 0.3 = 0.9 -> 0.
    EXPECT_NEAR(estimate_api_cost("OpenAI", 3), 3 / 1e6 * 0.15, 1e-15);
    EXPECT_EQ(compute_cost(std::nullopt, 10, 0.0, 0.0), 0.0);

    const json config = {{"base_urls", {{"custom", "http://my-server:8000"}}}};
    EXPECT_EQ(base_url_to_show(CUSTOM_PROVIDER, config), "http://my-server:8000");
    EXPECT_EQ(base_url_to_show(CUSTOM_PROVIDER, json::object()), "");
    EXPECT_EQ(base_url_to_show("OpenAI", config), find_provider("OpenAI").base_url);
}

TEST(AiRedaction, ReplacesEveryOccurrenceButSparesTinyKeys) {
    EXPECT_EQ(redact_secret("a KEY123 b KEY123", "KEY123"), "a [REDACTED] b [REDACTED]");
    EXPECT_EQ(redact_secret("the x factor", "x"), "the x factor");
    EXPECT_EQ(normalise_base_url("http://h:1///"), "http://h:1");
}
