// Every place that reads JSON (project files, lorebook imports, chat lines,
// profiles and AI answers) follows the rules of the one reader: the same
// text gives the same string everywhere, or is refused everywhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/adapters.h"
#include "core/chat/chat_parser.h"
#include "core/config/profile_manager.h"
#include "core/formats/import_lorebook.h"
#include "core/formats/project_file.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// One kind of JSON text: `value` stands where a reader expects a string
// member named `name` and may add members after it; `before` and `after`
// wrap the whole document.
struct Case {
    std::string label;
    std::string value;
    std::optional<std::string> expect;  // the string read, or nothing when refused
    std::string before = {};
    std::string after = {};
};

const std::string REPLACEMENT = "\xEF\xBF\xBD";

std::vector<Case> cases() {
    using namespace std::string_literals;
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    return {
        {"plain", R"("Ash")", "Ash"},
        {"escapes", R"("tab\t\"q\" \u00e9 \/")", "tab\t\"q\" \xC3\xA9 /"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", R"("a\ud800b")", "a" + REPLACEMENT + "b"},
        {"lone low surrogate", R"("\udc00")", REPLACEMENT},
        {"high surrogate then a non-surrogate escape", R"("\ud800\u0041")", REPLACEMENT + "A"},
        {"invalid UTF-8 in a string", "\"a\xFF\xC0z\"", "a" + REPLACEMENT + REPLACEMENT + "z"},
        {"repeated name takes the last value", R"("first", "{name}": "second")", "second"},
        {"byte order mark", R"("Ash")", "Ash", "\xEF\xBB\xBF"},
        {"deep nesting within the limit",
         R"("Ash", "deep": )" + std::string(200, '[') + std::string(200, ']'), "Ash"},
        {"nesting beyond the limit", R"("Ash", "deep": )" + deep, std::nullopt},
        {"text after the value", R"("Ash")", std::nullopt, "", " x"},
        {"second value after the first", R"("Ash")", std::nullopt, "", " {}"},
        {"NUL byte in a string", "\"a\0b\""s, std::nullopt},
        {"raw control character in a string", "\"a\x01z\"", std::nullopt},
        {"invalid escape", R"("\x41")", std::nullopt},
        {"number beyond a double", R"("Ash", "n": 1e400)", std::nullopt},
        {"tiny number reads as zero", R"("Ash", "n": 1e-400)", "Ash"},
        {"single quotes", "'Ash'", std::nullopt},
        {"trailing comma", R"("Ash",)", std::nullopt},
    };
}

// The document of one case with the value under `name` inside `shape`,
// where "{value}" marks its place.
std::string document(const Case& c, const std::string& shape, const std::string& name) {
    std::string value = c.value;
    for (std::size_t at; (at = value.find("{name}")) != std::string::npos;) value.replace(at, 6, name);
    std::string doc = shape;
    doc.replace(doc.find("{value}"), 7, value);
    return c.before + doc + c.after;
}

// A reader under test: the string it read from the document, or nothing
// when it refused it.
struct EntryPoint {
    std::string label;
    std::function<std::optional<std::string>(const Case&)> read;
};

std::optional<std::string> read_project(const Case& c) {
    auto p =
        parse_project_text(document(c, R"({"entries": {"0": {"uid": 0, "content": {value}}}})", "content"));
    if (!p || p->entries.uids().size() != 1) return std::nullopt;
    return p->entries.at(0)["content"].get<std::string>();
}

std::optional<std::string> read_lorebook(const Case& c) {
    Lorebook book;
    Uid next_uid = 0;
    auto r = import_lorebook_text(
        document(c, R"({"entries": {"0": {"key": ["k"], "content": {value}}}})", "content"), "book", book,
        next_uid);
    if (!r || book.uids().size() != 1) return std::nullopt;
    return book.at(book.uids().front())["content"].get<std::string>();
}

std::optional<std::string> read_chat_line(const Case& c) {
    const auto chat =
        parse_sillytavern_jsonl(document(c, R"({"name": "Wren", "is_user": false, "mes": {value}})", "mes"));
    if (chat.messages.size() != 1) return std::nullopt;
    return chat.messages[0].text;
}

std::optional<std::string> read_profile(const Case& c) {
    test::TempHome home;
    ProfileManager manager(home.settings_dir());
    std::ofstream(manager.profile_path("P"), std::ios::binary)
        << document(c, R"({"name": "P", "note": {value}})", "note");
    auto p = manager.load_profile("P");
    if (!p) return std::nullopt;
    return (*p)["note"].get<std::string>();
}

std::optional<std::string> read_ai_answer(const Case& c) {
    const std::string body =
        document(c, R"({"choices": [{"message": {"role": "assistant", "content": {value}}}]})", "content");
    test::HttpTestServer server([&](const test::RecordedRequest&) {
        test::TestResponse r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = body;
        return r;
    });
    ai::AiRequest req;
    req.api_key = "sk-test";
    req.model = "model-x";
    req.prompt = "Hello";
    req.base_url = server.base_url();
    req.timeout = 10;
    auto answer = ai::call_openai_compatible(req);
    API_LOG().clear();
    if (!answer) return std::nullopt;
    return answer->text;
}

}  // namespace

TEST(JsonReaders, EveryEntryPointReadsTheSameTextTheSameWay) {
    const std::vector<EntryPoint> entry_points = {
        {"project file", read_project},      {"lorebook import", read_lorebook},
        {"chat JSONL line", read_chat_line}, {"profile", read_profile},
        {"AI answer", read_ai_answer},
    };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        // The reader itself, on a bare object holding the value.
        auto direct = parse_json(document(c, R"({"v": {value}})", "v"));
        ASSERT_EQ(direct.ok(), c.expect.has_value()) << (direct.ok() ? "accepted" : direct.error());
        if (direct.ok()) {
            EXPECT_EQ((*direct)["v"], *c.expect);
        }
        for (const auto& entry : entry_points) {
            SCOPED_TRACE(entry.label);
            EXPECT_EQ(entry.read(c), c.expect);
        }
    }
    STATUS_LOG().clear();
}
