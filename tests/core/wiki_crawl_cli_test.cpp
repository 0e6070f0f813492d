// `tomewright-cli wiki crawl --into`: pages crawled into a project against a
// local wiki, the summary, bad projects, and Ctrl+C.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/formats/project_file.h"
#include "core/util/json_io.h"
#include "support/cli_runner.h"
#include "support/http_test_server.h"
#include "support/local_wiki.h"
#include "support/temp_home.h"

// Declared by hand because POSIX leaves that to the program; the interrupt test hands it to
// posix_spawn as the child's environment.
extern char** environ;

using tw::json;
using tw::test::LocalWiki;

namespace {

namespace fs = std::filesystem;

// Runs the built command-line program as a separate process. Each test gets its own fixture, and
// so its own temporary home and project file, while several crawls within one test write to the
// same project and build on each other's entries.
class WikiCrawlCli : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a build without the program
        // reports skipped tests instead of failures.
        if (!fs::exists(tw::test::cli_path())) GTEST_SKIP() << "tomewright-cli not built";
    }
    // Crawls the titles into the fixture's project and returns the exit status and both output
    // streams. An empty on_existing leaves the option off, which is how the tests reach the
    // program's default for pages already in the project.
    tw::test::CliRun crawl(const LocalWiki& wiki, const std::vector<std::string>& titles,
                           const std::string& workers, const std::string& on_existing = "") {
        std::vector<std::string> args = {"wiki", "crawl",     "--base", wiki.root(), "--delay",
                                         "0",    "--workers", workers,  "--into",    project().string()};
        if (!on_existing.empty()) args.insert(args.end(), {"--on-existing", on_existing});
        args.insert(args.end(), titles.begin(), titles.end());
        return tw::test::run_cli(args, home_.path());
    }
    fs::path project() const { return home_.path() / "book.twproj"; }

    tw::test::TempHome home_;
};

}  // namespace

// Of the four titles two become entries: "Broken Lamp" fails and "Tiny Stub" is skipped. The crawl
// is repeated into the same project with four workers, so the entry total goes from 2 to 4 while
// the other counts stay the same.
TEST_F(WikiCrawlCli, AddsPagesInOrderWithOneAndFourWorkers) {
    LocalWiki wiki;
    const std::vector<std::string> titles = {"Captain Ysolde (character)", "Broken Lamp", "Tiny Stub",
                                             "Greywater City"};
    for (const std::string workers : {"1", "4"}) {
        const auto run = crawl(wiki, titles, workers, "add");  // the second run adds them again
        ASSERT_EQ(run.status, 0) << run.err;
        const int total = workers == "1" ? 2 : 4;
        EXPECT_EQ(json::parse(run.out),
                  (json{{"crawled", 2}, {"failed", 1}, {"skipped", 1}, {"entries", total}}))
            << run.out;
    }
    const auto data = tw::load_project_file(project());
    ASSERT_TRUE(data.ok()) << data.error();
    // Uids follow the page order in both runs, whatever order the workers finished in.
    std::vector<std::string> names;
    for (auto uid : data->entries.uids()) names.push_back(data->entries.at(uid)["comment"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Captain Ysolde (character)", "Greywater City",
                                               "Captain Ysolde (character)", "Greywater City"}));
    EXPECT_EQ(data->entries.uids(), (std::vector<tw::Uid>{0, 1, 2, 3}));
    // Uid 1 is the second page of the first run. Its key is the title in small letters, and its
    // source address has the spaces turned into underscores.
    const json& e = data->entries.at(1);
    EXPECT_EQ(e["key"], json::array({"greywater city"}));
    EXPECT_EQ(e["_provenance"]["source_url"], wiki.root() + "/wiki/Greywater_City");
    EXPECT_EQ(e["_provenance"]["extraction_method"], "mediawiki");
}

// Pages crawled into the project before are skipped by default, or crawled
// again to update their entries with --on-existing update.
TEST_F(WikiCrawlCli, PagesAlreadyInTheProjectAreSkippedOrUpdated) {
    LocalWiki wiki;
    const std::vector<std::string> titles = {"Captain Ysolde (character)", "Greywater City"};
    ASSERT_EQ(crawl(wiki, titles, "1").status, 0);
    const auto again = crawl(wiki, titles, "1");
    ASSERT_EQ(again.status, 0) << again.err;
    // Pages left out because the project has them are told on stderr only. The summary's "skipped"
    // stays 0, and "entries" is the project's total, not the number added by this run.
    EXPECT_NE(again.err.find("2 pages already in the project: skipped"), std::string::npos) << again.err;
    EXPECT_EQ(json::parse(again.out), (json{{"crawled", 0}, {"failed", 0}, {"skipped", 0}, {"entries", 2}}));

    // Updating fetches both pages again but writes to the entries they already have, so "crawled"
    // is 2 and the total is still 2.
    const auto updated = crawl(wiki, titles, "1", "update");
    ASSERT_EQ(updated.status, 0) << updated.err;
    EXPECT_EQ(json::parse(updated.out),
              (json{{"crawled", 2}, {"failed", 0}, {"skipped", 0}, {"entries", 2}}));
    EXPECT_NE(updated.err.find("Updated: Greywater City"), std::string::npos) << updated.err;
    // An unknown policy is refused with exit status 2, distinct from the 1 given for a project
    // that can't be read.
    EXPECT_EQ(tw::test::run_cli({"wiki", "crawl", "--base", wiki.root(), "--into", project().string(),
                                 "--on-existing", "merge", "Greywater City"},
                                home_.path())
                  .status,
              2);
}

// Each failed page is told on stderr with its reason, in page order; the
// pages that came through are saved and the exit says success.
TEST_F(WikiCrawlCli, FailedPagesAreToldWithTheirReason) {
    LocalWiki wiki;
    wiki.set_unavailable({"Tide Sword"});
    // With four workers the pages may finish in any order, which is what makes the order of the
    // warnings worth checking.
    const auto run = crawl(wiki, {"Tide Sword", "Greywater City", "Broken Lamp"}, "4");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out), (json{{"crawled", 1}, {"failed", 2}, {"skipped", 0}, {"entries", 1}}));
    const std::string sword = "[warn] Crawl failed: Tide Sword (" + wiki.root() +
                              "/wiki/Tide_Sword): HTTP 503 Service Unavailable\n";
    const std::string lamp =
        "[warn] Crawl failed: Broken Lamp (" + wiki.root() + "/wiki/Broken_Lamp): HTTP 404 Not Found\n";
    const auto at_sword = run.err.find(sword);
    // This has to stop the test on a miss, because the position found is where the next search
    // starts. Looking for the second warning from there on proves that it follows the first.
    ASSERT_NE(at_sword, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(lamp, at_sword), std::string::npos) << run.err;
}

TEST_F(WikiCrawlCli, RefusesAProjectItCannotRead) {
    LocalWiki wiki;
    { std::ofstream(project()) << "{ not json"; }
    // The project has to be read before any page is fetched: the run fails with status 1, leaves
    // the broken file as it was, and the wiki counts no page request.
    const auto run = crawl(wiki, {"Greywater City"}, "1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Cannot open project"), std::string::npos) << run.err;
    EXPECT_EQ(tw::test::slurp(project()), "{ not json");
    EXPECT_EQ(wiki.page_requests(), 0);
}

// Ctrl+C in the middle of a crawl must still save the pages already fetched, print the summary and
// exit with 130. The program is spawned directly here, because the test needs its process id to
// signal it while it runs. One worker keeps the pages strictly one after another, which the lower
// bound on the crawled count relies on.
TEST_F(WikiCrawlCli, InterruptSavesWhatWasCrawledAndPrintsTheSummary) {
    LocalWiki wiki({40, 500, 150});
    std::vector<std::string> args = {tw::test::cli_path().string(),
                                     "wiki",
                                     "crawl",
                                     "--base",
                                     wiki.root(),
                                     "--delay",
                                     "0",
                                     "--workers",
                                     "1",
                                     "--into",
                                     project().string()};
    for (int i = 1; i <= 40; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Page %05d", i);
        args.push_back(buf);
    }
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = home_.path() / "out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdout goes to a file that can be read once the child has ended, and stderr is dropped so
    // that the file holds nothing but the summary.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    while (wiki.page_requests() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must end by its own exit, not be killed by the signal, or nothing would have been
    // saved. 130 is the shell convention of 128 plus the signal number, 2 for SIGINT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);

    const json summary = json::parse(tw::test::slurp(out));
    const auto data = tw::load_project_file(project());
    ASSERT_TRUE(data.ok()) << data.error();
    // The signal was sent once the wiki had seen four page requests. A single worker asks for the
    // fourth page only after finishing three, so at least 3 are crawled, and fewer than 40 shows
    // that the crawl really was cut short.
    EXPECT_GE(summary["crawled"].get<int>(), 3);
    EXPECT_LT(summary["crawled"].get<int>(), 40);
    EXPECT_EQ(summary["failed"], 0);
    // The project started out empty, so the summary's total, the entries on disk and the crawled
    // count must all agree.
    EXPECT_EQ(summary["entries"].get<std::size_t>(), data->entries.size());
    EXPECT_EQ(data->entries.size(), summary["crawled"].get<std::size_t>());
    EXPECT_EQ(data->entries.at(0)["comment"], "Page 00001");
}

// Three ways for a fetch to bring no text, each with its own reason on stderr and exit status 1.
TEST(WikiFetchCli, SaysWhyNoTextCame) {
    if (!fs::exists(tw::test::cli_path())) GTEST_SKIP() << "tomewright-cli not built";
    tw::test::TempHome home;
    tw::test::HttpTestServer server([](const tw::test::RecordedRequest& r) {
        tw::test::TestResponse out;
        // A match at position 0 makes this a test for the start of the path. The page redirects to
        // itself, so following it never reaches any content.
        if (r.path.rfind("/loop", 0) == 0) {
            out.status = 302;
            out.headers = {{"Location", "/loop"}};
        } else if (r.path.rfind("/missing", 0) == 0) {
            out.status = 404;
        } else {
            out.headers = {{"Content-Type", "text/html"}};
            // A valid HTML page with an empty body: the request itself works, and only the
            // extraction comes back with nothing.
            out.body = "<html><body></body></html>";
        }
        return out;
    });
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/loop", "redirect"},
        {"/missing", "404"},
        {"/empty", "no text"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const auto run =
            tw::test::run_cli({"wiki", "fetch", server.base_url() + path, "--delay", "0"}, home.path());
        EXPECT_EQ(run.status, 1);
        // The message must open stderr, so nothing else may be printed before it.
        EXPECT_EQ(run.err.rfind("wiki: no text obtained: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    }
}
