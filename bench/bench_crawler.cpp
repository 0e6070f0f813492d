// Crawler benchmarks: markup cleaning throughput on real pages, the cost of
// hostile 1 MB pages relative to a real page of the same size, the text
// utilities on 62 KB and 624 KB of text side by side, and the parallel
// crawl's pacing against a local server.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/crawler/crawl_engine.h"
#include "core/crawler/html_clean.h"
#include "core/crawler/text_utils.h"
#include "core/util/fs.h"
#include "support/http_test_server.h"
#include "core/util/memory_policy.h"

using namespace tw::crawler;
using Clock = std::chrono::steady_clock;

namespace {

// Median wall time of fn in seconds. The times are sorted and the middle one taken, so with 9 runs
// the fifth smallest counts and a few disturbed runs do not move the figure. runs must be at least
// 1, because the middle element is read without a check.
double seconds_of(const std::function<void()>& fn, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];  // median
}

// Median CPU time of this thread: on a shared machine it leaves out the time
// other processes hold the core, which would otherwise swell the longer runs.
double cpu_seconds_of(const std::function<void()>& fn, int runs) {
    // This clock counts the calling thread alone, so work that fn handed to another thread would
    // not show in the figure. Both parts are joined into seconds: 2 s and 500,000,000 ns become
    // 2.5.
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double t0 = now();
        fn();
        times.push_back(now() - t0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The real recordings when present ($TOMEWRIGHT_CORPUS, else ../shared/corpus
// beside the checkout); empty otherwise.
std::string corpus_dir() {
    // With an error code, is_directory reports a failed lookup as false instead of throwing.
    std::error_code ec;
    // A variable that is set but names no directory gives an empty result and does not fall back
    // to the default place. A variable set to nothing counts as unset.
    if (const char* env = std::getenv("TOMEWRIGHT_CORPUS"); env && *env) {
        return std::filesystem::is_directory(env, ec) ? std::string(env) : std::string{};
    }
    const std::string dir = std::string(TW_SOURCE_DIR) + "/../shared/corpus";
    return std::filesystem::is_directory(dir, ec) ? dir : std::string{};
}

// A file that cannot be read and an empty file look the same to the callers, which treat both as
// missing.
std::string read_or_empty(const std::string& path) {
    auto r = tw::read_file(path);
    return r.ok() ? *r : std::string{};
}

// Repeats unit and cuts the result to exactly size bytes, in the middle of a unit if need be:
// "<!--x" to 12 bytes grows to 15 and is cut to "<!--x<!--x<!". An empty unit must return early,
// since the loop would never reach the size.
std::string repeat_to(const std::string& unit, std::size_t size) {
    std::string s;
    if (unit.empty()) return s;
    // The loop overshoots by less than one unit, so this room is enough to avoid a reallocation.
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    s.resize(size);
    return s;
}

// Article-like prose with definitions, glossary lines, headings and a few
// non-ASCII characters, repeated to `size` bytes (cut on a character).
std::string article_text(std::size_t size) {
    // The space after the last hex escape matters: a hex digit straight after it would be read as
    // part of the escape.
    const std::string unit =
        "Gandalf is a wizard of great renown who wandered the western lands for many long years. "
        "The Shire lies in the north-west of Middle-earth, a quiet country of farms and gentle hills. "
        "Elrond was the lord of Rivendell and a keeper of old lore.\n"
        "Mithril - a silver metal lighter than feathers and harder than steel\n"
        "Palantir: one of the seeing stones made by the Noldor in the West\n"
        "## Biography\nBorn in the Third Age, he travelled widely and spoke with kings and beggars "
        "alike, and many tales are told of his deeds \xE2\x80\x94 some true, some not. Caf\xC3\xA9 owners "
        "in Bree remember him fondly.\n\n";
    std::string s = repeat_to(unit, size);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    // The loop above has removed the trailing continuation bytes, so a lead byte left at the end
    // has lost its character and goes too. A character that ended exactly at the cut is dropped
    // the same way, so the text can be up to 3 bytes short of size.
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    return s;
}

// Each text utility on a small and a ten times larger text: a linear one
// takes about ten times as long on the larger.
void text_utilities() {
    const std::string small = article_text(62 * 1000);
    const std::string large = article_text(624 * 1000);
    // The lambdas give functions with different parameters one common shape and discard their
    // results.
    const std::pair<const char*, std::function<void(const std::string&)>> cases[] = {
        {"extract_glossary_terms", [](const std::string& t) { extract_glossary_terms(t); }},
        {"detect_article_structure", [](const std::string& t) { detect_article_structure(t); }},
        {"extract_section", [](const std::string& t) { extract_section(t, "Biography"); }},
        {"smart_key_generation",
         [](const std::string& t) { smart_key_generation("Gandalf the Grey (wizard)", t); }},
        {"summarize_description_safe", [](const std::string& t) { summarize_description_safe(t); }},
        {"clean_html_content", [](const std::string& t) { clean_html_content(t); }},
    };
    std::printf("\ntext utilities (CPU time): %zu bytes and %zu bytes of text\n", small.size(), large.size());
    for (const auto& [name, fn] : cases) {
        // The smaller text gets more runs because its times are shorter. A utility with quadratic
        // cost would show a ratio near 100 instead of 10.
        const double ts = cpu_seconds_of([&] { fn(small); }, 7);
        const double tl = cpu_seconds_of([&] { fn(large); }, 5);
        std::printf("  %-28s %9.2f ms %9.2f ms  ratio %5.1f (linear: about 10)\n", name, ts * 1e3, tl * 1e3,
                    tl / ts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    tw::use_memory_policy();
    // "--text" runs only the text utilities.
    if (argc > 1 && std::string(argv[1]) == "--text") {
        // This leaves before the recordings are looked up, so the text utilities can run without a
        // page on disk.
        text_utilities();
        return 0;
    }
    // Real recorded pages when the recordings are present, else our own small
    // fixture pages (the figures are then only indicative).
    std::string base = corpus_dir();
    // The order matters: the first page is also the one repeated to 1 MB as the yardstick for the
    // hostile inputs.
    std::vector<std::string> pages = {"wiki_html/wikipedia_full_page_mw-parser-output.html",
                                      "fiction_sites/royalroad_fiction_page_Worth_the_Candle.html",
                                      "fiction_sites/ao3_full_page_work17793689_chapter1_multichapter.html",
                                      "fandom/fandom_page_Wookieepedia_Dark_Horse_Comics_scrapbook.html"};
    // The base directory and the page list have to change together, since the fixtures use other
    // relative paths.
    if (base.empty()) {
        base = std::string(TW_SOURCE_DIR) + "/tests/fixtures/crawler";
        pages = {"html/mediawiki_article.html", "fiction/royalroad_fiction.html",
                 "fiction/ao3_multichapter.html", "html/fandom_article.html"};
        std::printf("recorded pages not found (set TOMEWRIGHT_CORPUS); using the test fixtures\n");
    }
    std::printf("clean_html_content throughput on pages\n");
    for (const auto& p : pages) {
        const std::string html = read_or_empty(base + "/" + p);
        // A missing page costs just its own row here. If it is the first one, the comparison
        // further down cannot run and the program ends with status 1.
        if (html.empty()) {
            std::printf("  %-70s missing\n", p.c_str());
            continue;
        }
        const double t = seconds_of([&] { clean_html_content(html); }, 9);
        // Throughput is in millions of bytes per second: 500,000 bytes in 0.002 s give 250 MB/s.
        std::printf("  %-70s %8zu bytes  %7.1f MB/s\n", p.c_str(), html.size(), html.size() / t / 1e6);
    }

    // The real page and the hostile inputs share this size of 1,048,576 bytes, so their times can
    // be divided directly.
    const std::size_t kSize = 1u << 20;
    const std::string real = repeat_to(read_or_empty(base + "/" + pages[0]), kSize);
    if (real.empty()) {
        std::fprintf(stderr, "bench_crawler: no page to compare the hostile inputs with\n");
        return 1;
    }
    const double real_t = seconds_of([&] { clean_html_content(real); }, 9);
    std::printf("\nhostile 1 MB inputs: time / time of a real 1 MB page (%.2f ms)\n", real_t * 1e3);
    std::string digits;
    // Adds "[", "[7", "[77" and so on up to 39 digits, then starts again with none, so the runs
    // keep changing length. The last piece is not cut, which can leave the text up to 39 bytes
    // over the size.
    for (int i = 0; digits.size() < kSize; ++i) digits += "[" + std::string(i % 40, '7');
    const std::pair<const char*, std::string> hostile[] = {
        {"unclosed <script", repeat_to("<script>x", kSize)},
        {"unclosed <style", repeat_to("<style>x", kSize)},
        {"unclosed <!--", repeat_to("<!--x", kSize)},
        {"unclosed <h2", repeat_to("<h2>x", kSize)},
        {"unclosed <a", repeat_to("<a href=x>y", kSize)},
        {"unclosed <nav/<aside/<footer", repeat_to("<nav><aside><footer>", kSize)},
        {"unclosed <sup class=reference", repeat_to("<sup class=\"reference\">1", kSize)},
        {"unclosed <span class=mw-editsection", repeat_to("<span class=\"mw-editsection\">e", kSize)},
        {"tags without >", repeat_to("<div class=\"a", kSize)},
        {"nested <div>", repeat_to("<div>", kSize)},
        {"nested <li><br/>", repeat_to("<li><br/></p>", kSize)},
        {"runs of [ and digits", digits},
        {"only [", std::string(kSize, '[')},
        {"white space and line feeds", repeat_to(" \t\n\n\n", kSize)},
    };
    double worst = 0;
    for (const auto& [name, input] : hostile) {
        const double t = seconds_of([&] { clean_html_content(input); }, 5);
        // Dividing by the real page's time on the same machine takes most of the machine's speed
        // out of the figure.
        worst = std::max(worst, t / real_t);
        std::printf("  %-40s %6.2f ms  ratio %.2f\n", name, t * 1e3, t / real_t);
    }
    // The goal is printed for the reader; missing it does not change the exit status.
    std::printf("  worst ratio %.2f (goal: at most 2)\n", worst);

    text_utilities();

    // Parallel crawl: 200 pages, each answer after 20 ms, delay 0.05 s, 4 workers.
    tw::test::HttpTestServer server([](const tw::test::RecordedRequest& r) {
        tw::test::TestResponse resp;
        resp.delay_ms = 20;
        // A prefix test: paths under /api.php get a 404, still after the 20 ms delay, which leaves
        // the HTML pages below as the one source of text.
        if (r.path.rfind("/api.php", 0) == 0) {
            resp.status = 404;
            return resp;
        }
        resp.body = "<main><p>Body of " + r.path + "</p></main>";
        return resp;
    });
    CrawlRequest req;
    req.wiki_root = server.base_url();
    // The delay is meant to set the pace, not the server: at one request a page, 4 workers waiting
    // 20 ms each could fetch 200 pages in about 1 s, while 200 delays of 0.05 s add up to 10 s.
    req.delay = 0.05;
    req.parallel = true;
    req.workers = 4;
    for (int i = 0; i < 200; ++i)
        req.pages.push_back({"Page " + std::to_string(i), std::nullopt, "", "", true});
    const auto t0 = Clock::now();
    const auto results = run_crawl(req);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::size_t ok = 0;
    // Adds 1 for a result that has text and 0 for one with no text or an empty one, so failed
    // pages show up as a count below 200.
    for (const auto& r : results) ok += r.text && !r.text->empty();
    std::printf("\nparallel crawl: 200 pages, 4 workers, delay 0.05 s, 20 ms answers\n");
    // A wall time of 10.5 s would print 1.050, which is 5 percent over the pure delay.
    std::printf("  wall %.2f s, %zu pages with text, wall / (200 x 0.05 s) = %.3f (goal: at most 1.1)\n",
                wall, ok, wall / (200 * 0.05));
    return 0;
}
