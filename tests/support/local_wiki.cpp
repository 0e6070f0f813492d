#include "support/local_wiki.h"

#include <cstdio>
#include <thread>

#include "core/util/json_io.h"
#include "support/test_data.h"

namespace tw::test {

namespace {

TestResponse json_answer(const std::string& body) {
    return TestResponse{200, {{"Content-Type", "application/json"}}, body};
}

std::string generated_title(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Page %05d", i);
    return buf;
}

}  // namespace

LocalWiki::LocalWiki() : LocalWiki(Options{}) {}

LocalWiki::LocalWiki(Options options) : _options(options) {
    if (_options.generated_members == 0) {
        const auto pages = tw::parse_json(read_fixture("crawler/wiki/pages.json"));
        if (pages.ok())
            for (const auto& [title, text] : pages->items()) _texts[title] = text.get<std::string>();
        _texts["Long Chronicle"] = long_page_text();
    }
    _server = std::make_unique<HttpTestServer>([this](const RecordedRequest& r) { return _answer(r); });
}

std::string LocalWiki::long_page_text() {
    // 1100 sentences of 56 code points (one of them two bytes).
    std::string out;
    for (int i = 0; i < 1100; ++i) out += "The chronicle of the coast goes on and on, année after. ";
    return out;
}

void LocalWiki::set_unavailable(std::set<std::string> titles) {
    std::lock_guard lock(_unavailable_lock);
    _unavailable = std::move(titles);
}

TestResponse LocalWiki::_answer(const RecordedRequest& r) {
    {
        // The title of a page text asked for, or of a page itself.
        std::string title = r.query_value("prop") == "extracts" ? r.query_value("titles") : std::string{};
        if (r.path.rfind("/wiki/", 0) == 0) title = r.path.substr(6);
        for (char& c : title)
            if (c == '_') c = ' ';
        std::lock_guard lock(_unavailable_lock);
        if (_unavailable.contains(title)) return TestResponse{503, {}, "busy"};
    }
    if (r.path.rfind("/api.php?", 0) != 0) return TestResponse{404, {}, "not here"};
    if (r.query_value("list") == "categorymembers") {
        const std::string cat = r.query_value("cmtitle");
        const std::string token = r.query_value("cmcontinue");
        if (_options.generated_members > 0) {
            const int from = token.empty() ? 0 : std::stoi(token);
            const int to = std::min(_options.generated_members, from + _options.page_size);
            json members = json::array();
            for (int i = from; i < to; ++i)
                members.push_back(json{{"pageid", i + 1}, {"ns", 0}, {"title", generated_title(i + 1)}});
            json answer = {{"query", {{"categorymembers", members}}}};
            if (to < _options.generated_members) answer["continue"] = {{"cmcontinue", std::to_string(to)}};
            return json_answer(answer.dump());
        }
        if (cat == "Category:Greycoast")
            return json_answer(read_fixture(token.empty() ? "crawler/wiki/category_greycoast_1.json"
                                                          : "crawler/wiki/category_greycoast_2.json"));
        if (cat == "Category:Greycoast hamlets")
            return json_answer(read_fixture("crawler/wiki/category_greycoast_hamlets.json"));
        return json_answer(R"({"query":{"categorymembers":[]}})");
    }
    if (r.query_value("prop") == "categoryinfo" && _options.generated_members > 0) {
        const json page = {
            {"pageid", 9000},
            {"ns", 14},
            {"title", r.query_value("titles")},
            {"categoryinfo", {{"size", _options.generated_members}, {"pages", _options.generated_members}}}};
        return json_answer(json{{"query", {{"pages", {{"9000", page}}}}}}.dump());
    }
    if (r.query_value("prop") == "extracts") {
        ++_page_requests;
        if (_options.page_delay_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(_options.page_delay_ms));
        while (_options.hold && _options.hold->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::string title = r.query_value("titles");
        for (char& c : title)
            if (c == '_') c = ' ';
        std::string text;
        if (_options.generated_members > 0) {
            text = "Generated page " + title + ". " + std::string(380, 'x');
        } else if (auto it = _texts.find(title); it != _texts.end()) {
            text = it->second;
        } else {
            return json_answer(R"({"query":{"pages":{"-1":{"ns":0,"title":"missing","missing":""}}}})");
        }
        json page = {{"pageid", 1}, {"ns", 0}, {"title", title}, {"extract", text}};
        return json_answer(json{{"query", {{"pages", {{"1", page}}}}}}.dump());
    }
    return TestResponse{400, {}, "unknown request"};
}

}  // namespace tw::test
