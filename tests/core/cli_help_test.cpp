// Every tomewright-cli command and sub-command answers --help and -h with its
// usage on standard output; an option a command does not know is an error
// that names it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/cli_runner.h"

using tw::test::cli_path;
using tw::test::CliRun;
using tw::test::run_cli;

namespace {

namespace fs = std::filesystem;

// Runs the real program, so these tests cover argument parsing, exit status and the split between
// the two output streams together. They are skipped, not failed, when the program has not been
// built.
class CliHelp : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = cli_path();
        if (!fs::exists(cli_)) GTEST_SKIP() << "tomewright-cli not built";
        // The process id keeps test processes that run at the same time from sharing, and
        // deleting, one folder.
        dir_ = fs::temp_directory_path() / ("tw_cli_help_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The error_code form does not throw, so a failed clean-up cannot fail a test. TearDown
        // also runs after a skip, when dir_ is still empty.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    CliRun run(const std::vector<std::string>& args) { return run_cli(args, dir_, "", dir_); }

    fs::path cli_;
    fs::path dir_;
};

// Splits at spaces and drops empty pieces, so "" gives no words and stands for the bare program.
// For "ai ask" the first piece ends at 2 and the search resumes at 3; no further space is found,
// so the rest up to 6 is "ask" and the position moves to 7, which ends the loop.
std::vector<std::string> words(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t space = path.find(' ', pos);
        const std::size_t end = space == std::string::npos ? path.size() : space;
        if (end > pos) out.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace

TEST_F(CliHelp, EveryCommandAnswersHelpWithItsUsage) {
    // Kept by hand: a new command is covered only once its path is added here.
    const char* paths[] = {
        "",
        "ai",
        "ai ask",
        "ai summarize",
        "wiki",
        "wiki site-type",
        "wiki fetch",
        "wiki clean-html",
        "wiki infobox",
        "wiki link-status",
        "wiki classify",
        "wiki discover",
        "wiki crawl",
        "wiki text",
        "wiki text glossary",
        "wiki text structure",
        "wiki text keys",
        "wiki text describe",
        "chat",
        "read",
        "split-answer",
        "analyze",
        "import",
        "treatise",
        "export",
        "project",
        "project info",
    };
    for (const char* path : paths) {
        for (const char* flag : {"--help", "-h"}) {
            std::vector<std::string> args = words(path);
            args.push_back(flag);
            SCOPED_TRACE(std::string(path) + " " + flag);
            const CliRun r = run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
            // Includes the full path, so a sub-command that answers with its parent's usage fails.
            const std::string line = std::string("Usage: tomewright-cli ") + path;
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        }
    }
    // Help also comes after other arguments, and a "--" makes it a plain word.
    EXPECT_EQ(run({"wiki", "fetch", "https://example.org/wiki/A", "--delay", "1", "--help"}).status, 0);
    // After "--" the word --help is prompt text, so the command goes on to check its options and
    // stops at the missing model. Status 1 and that message prove that help was not shown.
    const CliRun prompt = run({"ai", "ask", "--provider", "OpenAI", "--", "--help"});
    EXPECT_EQ(prompt.status, 1);
    EXPECT_NE(prompt.err.find("--model is required"), std::string::npos) << prompt.err;
}

TEST_F(CliHelp, UnknownOptionsAreErrorsThatNameThem) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"ai", "--frobnicate"},
        {"ai", "ask", "--frobnicate"},
        {"ai", "summarize", "--provider", "OpenAI", "--frobnicate", "x"},
        {"wiki", "--frobnicate"},
        {"wiki", "fetch", "https://example.org/wiki/A", "--frobnicate"},
        {"wiki", "classify", "Dragon", "--depth", "2"},  // an option of another sub-command
        {"wiki", "text", "glossary", "--max", "3"},
        {"wiki", "text", "keys", "--frobnicate"},
        {"chat", "--frobnicate", "log.txt"},
        {"read", "doc.txt", "--frobnicate"},
        {"split-answer", "--frobnicate"},
        {"import", "a.json", "--frobnicate", "--into", "p.twproj"},
        {"export", "in.json", "--frobnicate", "-o", "out.json"},
        {"project", "info", "p.twproj", "--frobnicate"},
    };
    for (const auto& args : cases) {
        // Cases with --depth or --max contain no --frobnicate; there the message must name that
        // option instead.
        std::string expected = "--frobnicate";
        for (const auto& a : args)
            if (a == "--depth" || a == "--max") expected = a;
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CliRun r = run(args);
        EXPECT_NE(r.status, 0);
        // The refusal must go to the error stream alone, so a script reading standard output gets
        // nothing it could take for a result.
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("unknown option"), std::string::npos) << r.err;
    }
    // Nothing was written by the refused import.
    EXPECT_FALSE(fs::exists(dir_ / "p.twproj"));
}
