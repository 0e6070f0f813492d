// tomewright-cli over files: faults of reading, importing and writing seen
// from the command line (exit codes, files left behind, notices).

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/util/json_io.h"
#include "support/cli_runner.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using tw::json;

using tw::test::cli_path;
using tw::test::CliRun;
using tw::test::run_cli;

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own home_ and
// no files from another. file() and run() share that folder: the bare names passed to the CLI are
// the ones file() has just written there.
class FilesCli : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running, so a build without the CLI reports
    // skipped tests rather than failures.
    void SetUp() override {
        cli_ = cli_path();
        if (!fs::exists(cli_)) GTEST_SKIP() << "tomewright-cli not built";
    }

    // The stream is a temporary destroyed at the end of its statement, so the bytes are flushed
    // and the file closed before a CLI run can read it. Binary mode keeps line ends and invalid
    // UTF-8 exactly as given. A second call with the same name replaces the contents.
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path p = home_.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    CliRun run(const std::vector<std::string>& args) { return run_cli(args, home_.path()); }

    tw::test::TempHome home_;
    fs::path cli_;
};

}  // namespace

TEST_F(FilesCli, NumbersBeyondADoubleAreReadErrorsNotAborts) {
    // 1e400 is above the largest double, about 1.8e308. Of the four lines the header is no message
    // and the "Lost." line is dropped, which leaves two; index 1 must therefore be "Hi.", showing
    // that reading went on past the bad line.
    file("chat.jsonl",
         "{\"user_name\":\"Ann\",\"character_name\":\"Rook\"}\n"
         "{\"name\":\"Rook\",\"mes\":\"Hello.\"}\n"
         "{\"name\":\"Ann\",\"mes\":\"Lost.\",\"gen_id\":1e400}\n"
         "{\"name\":\"Ann\",\"mes\":\"Hi.\"}\n");
    CliRun chat = run({"chat", "chat.jsonl"});
    ASSERT_EQ(chat.status, 0) << chat.err;
    auto out = tw::parse_json(chat.out);
    // Must be an ASSERT: the next line dereferences out, which needs a parsed value.
    ASSERT_TRUE(out.ok()) << chat.out;
    ASSERT_EQ((*out)["messages"].size(), 2u);
    EXPECT_EQ((*out)["messages"][1]["text"], "Hi.");

    // The two books cover both container shapes, entries as an object and as an array, and both
    // signs of overflow.
    for (const char* book : {R"({"entries": {"0": {"key": ["a"], "content": "x", "order": 1e309}}})",
                             R"({"entries": [{"keys": ["a"], "content": "x", "priority": -1e400}]})"}) {
        SCOPED_TRACE(book);
        file("book.json", book);
        CliRun r = run({"export", "book.json", "--format", "YAML", "-o", "out.yaml", "--no-archive"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("number out of range"), std::string::npos) << r.err;
        r = run({"import", "book.json", "--into", "p.twproj"});
        EXPECT_EQ(r.status, 1) << r.err;
    }
}

TEST_F(FilesCli, ImportThatAddsNothingFailsAndWritesNothing) {
    file("empty.csv", "name,content\nA,\n");
    file("other.csv", "Title,Text\nA,B\n");
    file("broken.json", "{\"entries\": [");
    file("odd.json", "[1, 2]");
    // The inputs fail in different ways: a row with empty content, headers other than name and
    // content, JSON cut short, valid JSON of the wrong shape, and a file that was never created.
    // The last case gives two failing inputs at once.
    const std::vector<std::vector<std::string>> failing = {{"empty.csv"},    {"other.csv"},
                                                           {"broken.json"},  {"odd.json"},
                                                           {"missing.json"}, {"empty.csv", "broken.json"}};
    for (const auto& inputs : failing) {
        SCOPED_TRACE(inputs.front());
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        args.insert(args.end(), {"--into", "new.twproj"});
        const CliRun r = run(args);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(r.err.empty());
        // The cases share this target name, so a project left behind by one would also fail the
        // cases after it.
        EXPECT_FALSE(fs::exists(home_.path() / "new.twproj"));
    }

    // An existing project is left as it was.
    file("good.csv", "Name,Triggers,Content\r\nVell,\"vell, harbour\",A town.\r\n");
    ASSERT_EQ(run({"import", "good.csv", "--into", "p.twproj"}).status, 0);
    // The whole file is kept for a byte comparison, so a save that only changed layout or order
    // would show up too.
    const std::string before = tw::test::slurp(home_.path() / "p.twproj");
    EXPECT_NE(run({"import", "empty.csv", "--into", "p.twproj"}).status, 0);
    EXPECT_EQ(tw::test::slurp(home_.path() / "p.twproj"), before);

    // The same file again: its entries are there already, so nothing is
    // written and nothing fails; --on-existing add adds them again.
    const CliRun again = run({"import", "good.csv", "--into", "p.twproj"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find(
                  "good.csv: 0 entries (0 new, 1 already in the lorebook (0 changed): 0 updated, 1 skipped)"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(tw::test::slurp(home_.path() / "p.twproj"), before);
    // Only the value "merge" differs from a form of the command that works, so status 2 marks a
    // bad argument, apart from the 1 given for failing inputs.
    EXPECT_EQ(run({"import", "good.csv", "--into", "p.twproj", "--on-existing", "merge"}).status, 2);

    // Part of the inputs failing keeps what the others added, and says so.
    const CliRun mixed =
        run({"import", "good.csv", "broken.json", "--into", "p.twproj", "--on-existing", "add"});
    // "add" is needed for the next check: by default good.csv would be skipped as already present,
    // and the file would stay equal to before even if its part had been kept.
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(tw::test::slurp(home_.path() / "p.twproj"), before);
}

TEST_F(FilesCli, OwnCsvExportImportsBack) {
    file("good.csv", "name,keys,content\nVell,\"vell, harbour\",A town.\nRook,rook,A bird.\n");
    ASSERT_EQ(run({"import", "good.csv", "--into", "p.twproj"}).status, 0);
    for (const char* schema : {"SillyTavern V2", "NovelAI", "Oobabooga", "AgnAI", "Plain JSON"}) {
        SCOPED_TRACE(schema);
        // Without this, the second schema would import into the project of the first, find both
        // entries there and report 0 entries instead of 2. In the first round there is nothing to
        // remove, which fs::remove accepts.
        fs::remove(home_.path() / "back.twproj");
        CliRun r =
            run({"export", "p.twproj", "--schema", schema, "--format", "CSV", "-o", "x.csv", "--no-archive"});
        ASSERT_EQ(r.status, 0) << r.err;
        r = run({"import", "x.csv", "--into", "back.twproj"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("x.csv: 2 entries"), std::string::npos) << r.out;
    }
}

TEST_F(FilesCli, ReplacedInvalidUtf8IsNoticedOncePerFile) {
    // Three bad bytes: C3 opens a two-byte sequence but a newline follows, and FF and FE never
    // occur in UTF-8. The literal is split after \xFF because the B of the next row is a hex digit
    // and would be read as part of the escape.
    file("bad.csv",
         "name,content\nA,caf\xC3\n\xFF"
         "B,x\xFE\n");
    file("chat.txt", "Ann: hi\xFF\nBob: ho\nAnn: bye\n");
    file("doc.txt", "Some \x80\x81 text");
    file("good.csv", "name,content\nA,fine\n");
    // Order matters: the second case reads the p.twproj that the first one writes.
    const struct {
        std::vector<std::string> args;
        std::string notice;
    } cases[] = {
        {{"import", "bad.csv", "--into", "p.twproj"},
         "⚠ bad.csv: 3 invalid UTF-8 bytes replaced with U+FFFD\n"},
        {{"project", "info", "p.twproj"}, ""},  // saved valid
        {{"chat", "chat.txt"}, "⚠ chat.txt: 1 invalid UTF-8 byte replaced with U+FFFD\n"},
        {{"read", "doc.txt"}, "⚠ doc.txt: 2 invalid UTF-8 bytes replaced with U+FFFD\n"},
        {{"import", "good.csv", "--into", "q.twproj"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares all of stderr, so a repeated notice fails, and an empty notice means that
        // nothing at all may be printed there.
        EXPECT_EQ(r.err, c.notice);
    }
    // A project file with invalid bytes in its texts.
    file("raw.twproj",
         "{\"version\": 1, \"entries\": {\"0\": {\"comment\": \"N\xFF\xFE\"}}, \"next_uid\": 1}");
    const CliRun info = run({"project", "info", "raw.twproj"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "⚠ raw.twproj: 2 invalid UTF-8 bytes replaced with U+FFFD\n");
}

TEST_F(FilesCli, FailedArchiveIsSaidAndKeepsTheExport) {
    file("good.csv", "name,content\nVell,A town.\n");
    ASSERT_EQ(run({"import", "good.csv", "--into", "p.twproj"}).status, 0);
    // A file where the archive folder belongs: the copy cannot be made.
    file("tws_archives", "not a folder");
    // Run without --no-archive, so that the archive step is really tried. Its failure is a warning
    // only: the status stays 0.
    CliRun r = run({"export", "p.twproj", "--format", "JSON", "-o", "out.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(home_.path() / "out.json"));
    EXPECT_NE(r.err.find("⚠ Archive failed: "), std::string::npos) << r.err;

    fs::remove(home_.path() / "tws_archives");
    r = run({"export", "p.twproj", "--format", "JSON", "-o", "out.json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Archive failed"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(home_.path() / "tws_archives"));
}

TEST_F(FilesCli, ParallelImportsIntoOneProjectLoseNoEntry) {
    // 20 lorebooks of 50 entries each, imported at once into one project:
    // every import either lands whole or fails with an error, never succeeds
    // while another one's entries go missing.
    constexpr int BOOKS = 20, PER_BOOK = 50;
    for (int b = 0; b < BOOKS; ++b) {
        json book = {{"entries", json::object()}};
        for (int i = 0; i < PER_BOOK; ++i) {
            const std::string name = "book" + std::to_string(b) + "-entry" + std::to_string(i);
            // Uids 0 to 49 repeat in all the books while names such as book3-entry7 are unique. An
            // import that let equal uids overwrite each other would end with 50 entries, not 1000.
            book["entries"][std::to_string(i)] = {
                {"uid", i}, {"key", {name}}, {"comment", name}, {"content", "About " + name}};
        }
        file("lore" + std::to_string(b) + ".json", book.dump());
    }
    // Sized before the threads start, so each one writes to its own element and no lock is needed.
    std::vector<CliRun> runs(BOOKS);
    std::vector<std::thread> threads;
    for (int b = 0; b < BOOKS; ++b) {
        // Each run in a folder of its own, where the runner keeps its streams.
        const fs::path dir = home_.path() / ("run" + std::to_string(b));
        fs::create_directories(dir);
        // b and dir are captured by value because they change or end with the loop pass; runs is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, b, dir] {
            runs[b] =
                run_cli({"import", "../lore" + std::to_string(b) + ".json", "--into", "../p.twproj"}, dir);
        });
    }
    for (auto& t : threads) t.join();

    int succeeded = 0;
    for (int b = 0; b < BOOKS; ++b) {
        SCOPED_TRACE(b);
        if (runs[b].status == 0) ++succeeded;
        else EXPECT_FALSE(runs[b].err.empty());
    }
    const json project = json::parse(tw::test::slurp(home_.path() / "p.twproj"));
    // With all 20 succeeding this is 20 * 50 = 1000. If one save overwrote another's, 20 would
    // still report success but only 950 entries would be found.
    EXPECT_EQ(project["entries"].size(), static_cast<std::size_t>(succeeded * PER_BOOK));
    // Imports of a few entries wait their turn rather than fail.
    EXPECT_EQ(succeeded, BOOKS);
    EXPECT_FALSE(fs::exists(home_.path() / ".p.twproj.lock"));
}

TEST_F(FilesCli, PipesAreRefusedAsInputsAndAsTargets) {
    // Nobody writes to the pipe: a reader that opened it for reading would
    // wait for ever, and a writer would replace it with a plain file.
    const fs::path pipe = home_.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    file("good.csv", "name,content\nVell,A town.\n");
    ASSERT_EQ(run({"import", "good.csv", "--into", "p.twproj"}).status, 0);
    // The first three use the pipe as a source, the last two as a target. The export needs the
    // p.twproj imported above, so that the pipe is its only obstacle.
    const std::vector<std::vector<std::string>> refused = {
        {"read", "pipe.json"},
        {"chat", "pipe.json"},
        {"import", "pipe.json", "--into", "new.twproj"},
        {"import", "good.csv", "--into", "pipe.json"},
        {"export", "p.twproj", "--no-archive", "-o", "pipe.json"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.front() + " " + args[1]);
        const CliRun r = run(args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
        // A save that writes a new file and renames it over the target would turn the pipe into a
        // regular file.
        EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    }
    EXPECT_FALSE(fs::exists(home_.path() / "new.twproj"));
}

TEST_F(FilesCli, SavesGoThroughLinksAndKeepModes) {
    file("good.csv", "name,content\nVell,A town.\n");
    file("more.csv", "name,content\nOrm,A river.\n");
    fs::create_directories(home_.path() / "synced");
    ASSERT_EQ(run({"import", "good.csv", "--into", "synced/p.twproj"}).status, 0);
    // A relative link target is resolved from the folder holding the link, here the home folder.
    fs::create_symlink("synced/p.twproj", home_.path() / "p.twproj");
    // Set after the first import, so the mode has to survive a later save rather than come from
    // creating the file.
    ASSERT_EQ(::chmod((home_.path() / "synced" / "p.twproj").c_str(), 0600), 0);

    CliRun r = run({"import", "more.csv", "--into", "p.twproj"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(home_.path() / "p.twproj"));
    // Read by its real path, to show that the second entry reached the linked file: 1 from
    // good.csv plus 1 from more.csv.
    const json project = json::parse(tw::test::slurp(home_.path() / "synced" / "p.twproj"));
    EXPECT_EQ(project["entries"].size(), 2u);
    struct stat st {};
    ASSERT_EQ(::stat((home_.path() / "synced" / "p.twproj").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // An export through a link, onto a read-only file.
    file("target.json", "old");
    fs::create_symlink("target.json", home_.path() / "out.json");
    r = run({"export", "p.twproj", "--no-archive", "-o", "out.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(home_.path() / "out.json"));
    EXPECT_NE(tw::test::slurp(home_.path() / "target.json"), "old");
    file("locked.json", "kept");
    // Renaming over a file needs write permission on its folder, not on the file, so 0444 alone
    // would not stop such a save; the refusal has to come from a check of the mode.
    ASSERT_EQ(::chmod((home_.path() / "locked.json").c_str(), 0444), 0);
    r = run({"export", "p.twproj", "--no-archive", "-o", "locked.json"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(tw::test::slurp(home_.path() / "locked.json"), "kept");
}
