/*
 * Tests the JSON reader and writer, the project file format and the backup folder, each through
 * real text and files. The JSON tests hold the project's own code against the library's results,
 * and the later tests then use that output as their reference. Tests that compare stamps or file
 * names pin the clock first. The crash tests fork children that save in a loop and are killed at
 * varied moments, after which the parent checks what is left on disk. The backup tests cover
 * naming, listing, restoring and pruning.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/formats/backups.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/util/clock.h"
#include "core/util/fs.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// 2025-03-01 14:05:09 UTC
Clock::time_point pinned_time() { return Clock::time_point(std::chrono::seconds(1740837909)); }

// Fixes both the moment and the time zone, so a stamp reads 14:05:09 on a machine in any zone.
// tzset makes the C library take up the new TZ value. Create it before the first call that stamps
// a time.
class PinnedClock {
public:
    PinnedClock() {
        setenv("TZ", "UTC", 1);
        tzset();
        Clock::set_override([] { return pinned_time(); });
    }
    // Runs even when a failed ASSERT leaves the test early, so later tests get the real clock
    // back. TZ stays at UTC.
    ~PinnedClock() { Clock::clear_override(); }
};

// Starts from a default entry, so the result has the complete set of default members and only
// these two differ.
Entry named(const std::string& name, const std::string& content) {
    Entry e = make_default_entry();
    e["comment"] = name;
    e["content"] = content;
    return e;
}

json varied_document() {
    return json::parse(R"({
      "text": "caf\u00e9 \u2014 \ud83d\ude00 \"q\" back\\slash \/ tab\t nl\n cr\r bell\u0007 del\u007f",
      "numbers": [0, -1, 18446744073709551615, -9223372036854775808, 1.5, 1e100, -0.25, 3.0],
      "empty": {"a": [], "b": {}, "c": ""},
      "flags": [true, false, null],
      "nested": [[1, [2, {"x": [ ]}]], {"deep": {"deeper": ["y"]}}]
    })");
}

}  // namespace

TEST(JsonText, WriterMatchesTheLibraryDumpInBothForms) {
    const json doc = varied_document();
    EXPECT_EQ(formats::to_json_text(doc, true), dump_own_json(doc));
    EXPECT_EQ(formats::to_json_text(doc, false), dump_utf8_json(doc));
    EXPECT_EQ(formats::to_json_text(doc, false, -1), doc.dump());
}

TEST(JsonText, ReaderMatchesTheLibraryParser) {
    const std::string text = dump_utf8_json(varied_document());
    auto ours = parse_json(text);
    ASSERT_TRUE(ours.ok()) << ours.error();
    EXPECT_EQ(*ours, json::parse(text));
    // Equality treats 3 and 3.0 as the same number, so the dumps are compared too: they differ
    // when a number was read as the wrong kind.
    EXPECT_EQ(ours->dump(), json::parse(text).dump());
    EXPECT_EQ(formats::to_json_text(*ours, true), dump_own_json(varied_document()));
}

TEST(JsonText, ReaderRepairsTextAndKeepsFirstPlaceOfRepeatedNames) {
    auto r = parse_json("{\"a\": \"x\xff\xfey\", \"b\": \"\\ud800z\", \"a\": 2, \"c\": \"\\udc00\"}");
    ASSERT_TRUE(r.ok()) << r.error();
    // The last value wins while the member stays where its name first appeared.
    EXPECT_EQ((*r)["a"], 2);
    EXPECT_EQ(r->begin().key(), "a");
    EXPECT_EQ((*r)["b"], "\xEF\xBF\xBDz");
    EXPECT_EQ((*r)["c"], "\xEF\xBF\xBD");
    // Large objects use an index for repeated names; the result is the same.
    std::string big = "{";
    for (int i = 0; i < 200; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    big += "\"k5\": -5}";
    auto b = parse_json(big);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b->size(), 200u);
    EXPECT_EQ((*b)["k5"], -5);
    EXPECT_EQ(std::next(b->begin(), 5).key(), "k5");
}

TEST(JsonText, ReaderRefusesTextAfterANulByte) {
    using namespace std::string_literals;
    // The s suffix keeps the length of each literal; without it the string would end at the NUL.
    // In the middle two, the part before the NUL is a complete document, so a reader that stopped
    // there would wrongly accept it.
    for (const std::string& text : {"2\t\0"s, "{}\0{\"a\": 1}"s, "[1]\0garbage"s, "[\"a\0b\"]"s}) {
        auto r = parse_json(text);
        ASSERT_FALSE(r.ok()) << testing::PrintToString(text);
        EXPECT_NE(r.error().find("Invalid JSON"), std::string::npos) << r.error();
    }
}

TEST(JsonText, ReaderRefusesBadInputWithClearErrors) {
    // 100,000 levels must be refused by the depth limit; a parser that recursed without one could
    // run out of stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each text goes with a piece of the message it must cause. "[01]" shows how errors follow
    // from the grammar: 0 is already a whole number, so the 1 stands where a comma or bracket is
    // due.
    const struct {
        std::string text;
        std::string expect;
    } cases[] = {
        {"", "unexpected end of input"},        {"   \n ", "unexpected end of input"},
        {"{\"a\": 1", "expected ',' or '}'"},   {"{\"a\": \"unterminated", "unterminated string"},
        {"[1, 2", "expected ',' or ']'"},       {"{\"a\": 1} x", "unexpected text after the end"},
        {"{'a': 1}", "expected a member name"}, {"\x89PNG\r\n\x1a\n\0\0", "unexpected character"},
        {"[01]", "expected ',' or ']'"},        {"[1e999]", "number out of range"},
        {"[tru]", "invalid literal"},           {"[\"a\x01\"]", "control character"},
        {"[\"\\x\"]", "invalid escape"},        {deep, "nested more than 256 levels"},
    };
    for (const auto& c : cases) {
        auto r = parse_json(c.text);
        ASSERT_FALSE(r.ok()) << c.text.substr(0, 40);
        EXPECT_NE(r.error().find(c.expect), std::string::npos) << r.error();
    }
    // Positions count from 1. On the third line two spaces, "b", the colon and a space fill
    // columns 1 to 7, so the question mark is in column 8.
    auto pos = parse_json("{\n  \"a\": 1,\n  \"b\": ?\n}");
    ASSERT_FALSE(pos.ok());
    EXPECT_NE(pos.error().find("line 3, column 8"), std::string::npos) << pos.error();
}

TEST(JsonText, NumbersBeyondADoubleFailAndTinyOnesReadAsZero) {
    // The largest double is about 1.8e308, so 1e309 no longer fits. The last text has no exponent
    // at all: it is an integer written out with hundreds of digits, which must meet the same
    // refusal.
    for (const char* text : {R"({"order": 1e309})", "[-1e309]", "[1E+400]", "[12e99999999999999999999]",
                             "[100000000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "000000000000000000000000000000000000000000000000000000000000000000000000000"
                             "00000000000000000000]"}) {
        SCOPED_TRACE(text);
        // The placeholder error is what the checks below see if the parse throws and the
        // assignment never happens.
        Result<json> r = make_error("not run");
        EXPECT_NO_THROW(r = parse_json(text));
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("number out of range"), std::string::npos) << r.error();
    }
    // The first number is 1e-401 and the third 1e-333, both below the smallest positive double of
    // about 4.9e-324. They round to zero, which is no error, unlike overflow.
    const std::string tiny = "[0." + std::string(400, '0') + "1, -1e-400, 0.001e-330, 1e-400000000000]";
    auto r = parse_json(tiny);
    ASSERT_TRUE(r.ok()) << r.error();
    for (const auto& v : *r) EXPECT_EQ(v.get<double>(), 0.0) << v.dump();
    // -0.0 equals 0.0, so the loop above cannot see a lost minus sign; only the sign bit shows it.
    EXPECT_TRUE(std::signbit((*r)[1].get<double>()));
}

// A child process reads `text` under an address-space limit a little above
// what it uses already; true when the read succeeded.
bool reads_within_address_space(const std::string& text, std::size_t headroom) {
    // The limit is set in a child because it could not easily be undone here, and running out of
    // memory must not bring down the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The first number in statm is the total size of the address space in pages, the same
        // quantity that RLIMIT_AS limits. With 4096-byte pages, 50,000 pages give 204,800,000
        // bytes, to which the headroom is added.
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + headroom;
        const rlimit rl{limit, limit};
        // The child leaves through _exit, so it runs none of the exit handlers and flushes none of
        // the buffers copied from the parent. The codes tell the outcomes apart: 3 for no limit
        // set, 2 for an exception, 1 for a refused text or a wrong count.
        if (::setrlimit(RLIMIT_AS, &rl) != 0) ::_exit(3);
        try {
            auto r = parse_json(text);
            ::_exit(r.ok() && (*r)["entries"].size() == 100001 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal did not exit normally and counts as a failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(JsonText, SmallObjectsAfterALargeSiblingReserveOnlyWhatTheTextHolds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    // One object of 4096 members, then a hundred thousand empty ones: about
    // 340 KB of text that must not need gigabytes.
    std::string text = "{\"entries\": [{";
    // If each empty object reserved room for as many members as its large sibling, 100,000 times
    // 4096 would come to 409,600,000 members, far beyond the 256 MiB of headroom used below.
    for (int i = 0; i < 4096; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    text += "}";
    for (int i = 0; i < 100000; ++i) text += ",{}";
    text += "]}";
    EXPECT_TRUE(reads_within_address_space(text, 256u << 20));
    // Objects with a member take the hint of their large sibling at most once.
    std::string few = "{\"entries\": [{";
    for (int i = 0; i < 4096; ++i) few += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    few += "}";
    // Even i gives an object with one member and odd i an empty one, 50,000 of each. With the
    // large one in front that makes the 100,001 entries the child counts.
    for (int i = 0; i < 100000; ++i) few += i % 2 ? ",{}" : ",{\"\":0}";
    few += "]}";
    EXPECT_TRUE(reads_within_address_space(few, 256u << 20));
#endif
}

TEST(ProjectFile, SavesDecimalKeysAndOpensIntegerUids) {
    // Has to come before the save, because saved_at is part of the text compared below.
    PinnedClock clock;
    test::TempHome home;
    ProjectData p;
    // The gaps between 0, 3 and 7 show that uids are stored as they are and not renumbered.
    for (Uid uid : {0, 3, 7}) p.entries.set(uid, named("Name \u00e9 " + std::to_string(uid), "c"));
    p.next_uid = 8;
    p.trash_bin = json::array({json{{"comment", "gone"}, {"_original_uid", 5}, {"_trashed_at", "x"}}});
    p.entry_history[3] = json::array({json{
        {"comment", "old"}, {"content", "v1"}, {"key", json::array()}, {"saved_at", "2025-01-01T00:00:00"}}});
    const fs::path path = home.path() / "lore.twproj";
    ASSERT_TRUE(save_project_file(path, p).ok());

    const std::string text = test::slurp(path);
    // Built member by member in the order the file must have, since the whole text is compared and
    // not just the parsed values.
    json expected = json::object();
    expected["version"] = "1.0";
    expected["entries"] = json::object();
    p.entries.for_each([&](Uid uid, const Entry& e) { expected["entries"][std::to_string(uid)] = e; });
    expected["next_uid"] = 8;
    expected["saved_at"] = iso_time(pinned_time());
    expected["trash_bin"] = p.trash_bin;
    expected["entry_history"] = json{{"3", p.entry_history[3]}};
    EXPECT_EQ(text, dump_own_json(expected));
    EXPECT_NE(text.find("Name \\u00e9 0"), std::string::npos);

    auto back = load_project_file(path);
    ASSERT_TRUE(back.ok()) << back.error();
    // The keys were written as the strings "0", "3" and "7" and must come back as integers in the
    // same order.
    EXPECT_EQ(back->entries.uids(), (std::vector<Uid>{0, 3, 7}));
    EXPECT_EQ(back->entries, p.entries);
    EXPECT_EQ(back->next_uid, 8);
    EXPECT_EQ(back->trash_bin, p.trash_bin);
    ASSERT_EQ(back->entry_history.count(3), 1u);
    EXPECT_EQ(back->entry_history[3], p.entry_history[3]);
}

TEST(ProjectFile, NextUidComesFromTheFileOrTheLargestKey) {
    // The result is the stored value or the largest key plus one, whichever is greater: 12 gives
    // 13 even when the file says 5, while a stored 40 stays 40. A string or a negative number
    // counts as no stored value, so key 1 gives 2.
    const struct {
        const char* text;
        Uid next_uid;
    } cases[] = {
        {R"({"entries": {"12": {}, "4": {}}})", 13},
        {R"({"entries": {}})", 0},
        {R"({})", 0},
        {R"({"entries": {"2": {}}, "next_uid": 40})", 40},
        // A stored value at or below a key would overwrite that entry later.
        {R"({"entries": {"12": {}}, "next_uid": 5})", 13},
        {R"({"entries": {"1": {}}, "next_uid": "9"})", 2},
        {R"({"entries": {"1": {}}, "next_uid": -4})", 2},
    };
    for (const auto& c : cases) {
        auto p = parse_project_text(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << p.error();
        EXPECT_EQ(p->next_uid, c.next_uid) << c.text;
        // None of the texts has these members, so the reader must supply an empty list and an
        // empty history by itself.
        EXPECT_TRUE(p->trash_bin.is_array());
        EXPECT_TRUE(p->entry_history.empty());
    }
}

TEST(ProjectFile, BadFilesFailAsAWhole) {
    // In the first text entry "0" is fine and only "x1" is wrong, yet nothing may be loaded: a
    // partly read project could be saved again and lose the rest.
    const struct {
        std::string text;
        std::string expect;
    } cases[] = {
        {R"({"entries": {"0": {}, "x1": {}}})", "\"x1\" is not a decimal number"},
        {R"({"entries": {"-1": {}}})", "not a decimal number"},
        {R"({"entries": {"": {}}})", "not a decimal number"},
        {R"({"entries": {"0": "text"}})", "Entry 0 is not an object"},
        {R"({"entries": [{"content": "x"}]})", "\"entries\" is not an object"},
        {R"([{"entries": {}}])", "top level is not a JSON object"},
        {R"({"entries": {}, "trash_bin": {}})", "\"trash_bin\" is not a list"},
        {R"({"entries": {}, "entry_history": {"a": []}})", "History key \"a\""},
        {R"({"entries": {"0": {"content": "trunc)", "Invalid JSON"},
        {"", "Invalid JSON"},
    };
    for (const auto& c : cases) {
        auto p = parse_project_text(c.text);
        ASSERT_FALSE(p.ok()) << c.text;
        EXPECT_NE(p.error().find(c.expect), std::string::npos) << p.error();
    }
}

TEST(ProjectFile, HugeFileIsRefusedBeforeReading) {
    test::TempHome home;
    const fs::path path = home.path() / "huge.twproj";
    { std::ofstream out(path); }
    fs::resize_file(path, 1024ull * 1024 * 1024);  // sparse: no disk space used
    // The content is all zero bytes, which would fail as JSON too. The message about the size
    // shows that the length was checked first.
    auto p = load_project_file(path);
    ASSERT_FALSE(p.ok());
    EXPECT_NE(p.error().find("too large"), std::string::npos) << p.error();
    EXPECT_NE(p.error().find("256 MB"), std::string::npos) << p.error();
}

TEST(ProjectFile, KilledSaveLeavesTheOldOrTheNewFile) {
    test::TempHome home;
    const fs::path path = home.path() / "p.twproj";
    // The two versions differ in names and in content length, 400 against 500 characters, so a
    // mixture of them would equal neither.
    ProjectData old_p, new_p;
    Uid n1 = 0, n2 = 0;
    for (int i = 0; i < 2000; ++i) {
        add_entry(old_p.entries, n1, named("old", std::string(400, 'o')));
        add_entry(new_p.entries, n2, named("new", std::string(500, 'n')));
    }
    old_p.next_uid = n1;
    new_p.next_uid = n2;
    // A complete file must exist before the first kill; otherwise a child killed early could leave
    // nothing to load.
    ASSERT_TRUE(save_project_file(path, old_p).ok());
    // The delays grow from 3 to 52 milliseconds, so the kills fall at different points of a save.
    // Nothing in a child can catch SIGKILL, so it gets no chance to tidy up.
    for (int round = 0; round < 8; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {  // killed mid-save: the outcomes are never read
                (void)save_project_file(path, (round % 2) ? old_p : new_p);
                (void)save_project_file(path, (round % 2) ? new_p : old_p);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + 7 * round));
        kill(child, SIGKILL);
        // Waits until the child is really gone, so no writer is active while the file is read.
        waitpid(child, nullptr, 0);
        auto back = load_project_file(path);
        ASSERT_TRUE(back.ok()) << "round " << round << ": " << back.error();
        EXPECT_TRUE(back->entries == old_p.entries || back->entries == new_p.entries);
    }
}

namespace {

// Picks names that start with a dot, the target's name and ".tmp-", such as ".p.twproj.tmp-1-2-3".
// Sorted, because a folder is listed in no fixed order.
std::vector<std::string> temporaries_of(const fs::path& dir, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("." + name + ".tmp-", 0) == 0) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ProjectFile, SaveRemovesTemporariesOfKilledSavesButNotOfLiveOnes) {
    test::TempHome home;
    const fs::path path = home.path() / "p.twproj";
    ProjectData p;
    Uid n = 0;
    // A large project makes each save take longer, which raises the chance that a kill falls
    // inside one.
    for (int i = 0; i < 3000; ++i) add_entry(p.entries, n, named("e", std::string(600, 'x')));
    p.next_uid = n;

    // Saves killed at random moments leave their temporary files.
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (;;) (void)save_project_file(path, p);  // killed mid-save: never read
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 9 * round));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // The kills above may all miss a save, so this file guarantees at least one leftover to
    // remove. The next one belongs to another target and must stay.
    std::ofstream(home.path() / ".p.twproj.tmp-1-2-3") << "stale";
    std::ofstream(home.path() / ".other.twproj.tmp-1-2-3") << "another target's";

    // A live writer holds the lock on its temporary file.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const fs::path live = home.path() / ".p.twproj.tmp-4-5-6";
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    // The writer must close its own copy of done[1]. As long as any process has that end open, its
    // read below never sees the end of the pipe and it would wait forever.
    if (writer == 0) {
        ::close(done[1]);
        ::close(ready[0]);
        // O_EXCL makes the open fail if the file is already there. The lock lasts until the writer
        // exits and its descriptor closes.
        const int fd = ::open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        char c = 'r';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        if (::read(done[0], &c, 1) < 0) ::_exit(1);  // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    // The parent has closed its copy of ready[1], so if the writer dies early this read returns 0
    // and the test fails instead of hanging.
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    ASSERT_TRUE(save_project_file(path, p).ok());
    // Just the locked file may remain: those of the killed saves, the stale one and the one of
    // this very save must be gone.
    EXPECT_EQ(temporaries_of(home.path(), "p.twproj"), std::vector<std::string>{live.filename().string()});
    EXPECT_TRUE(fs::exists(home.path() / ".other.twproj.tmp-1-2-3"));
    auto back = load_project_file(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->entries.size(), 3000u);

    ::close(done[1]);
    ::close(ready[0]);
    // Closing done[1] ended the writer's read. Its exit has to be waited for before the next save,
    // because the lock is released only then.
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(save_project_file(path, p).ok());  // now nobody holds it
    EXPECT_TRUE(temporaries_of(home.path(), "p.twproj").empty());
}

TEST(Backups, NameFieldsAndReplacementInTheSameSecond) {
    PinnedClock clock;
    test::TempHome home;
    EXPECT_EQ(backup_file_name(pinned_time()), "backup_20250301_140509.json");
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, named("A", "a"));
    const fs::path dir = home.settings_dir() / "backups";
    auto first = save_backup(dir, book, next, std::nullopt);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->filename(), "backup_20250301_140509.json");
    // The order of the members is checked as well, and "profile" must be present as null when no
    // profile was given.
    json doc = json::parse(test::slurp(*first));
    std::vector<std::string> names;
    for (auto it = doc.begin(); it != doc.end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"version", "entries", "next_uid", "saved_at", "profile"}));
    EXPECT_TRUE(doc["profile"].is_null());

    add_entry(book, next, named("B", "b"));
    auto second = save_backup(dir, book, next, std::string("Writer \u00e9"));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(list_backups(dir).size(), 1u);  // same second: replaced
    // The accented letter must be escaped in the file, so the test looks for the backslash form
    // and not for UTF-8 bytes.
    EXPECT_NE(test::slurp(*second).find("\"profile\": \"Writer \\u00e9\""), std::string::npos);
    auto back = load_backup_file(*second);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->entries, book);
    // Two entries were added from 0 on, so the next free uid is 2.
    EXPECT_EQ(back->next_uid, 2);
}

TEST(Backups, FilesThatCannotBeRestoredAreErrors) {
    // Restoring replaces the whole lorebook: anything that is not a backup's
    // entries must be refused, never read as an empty lorebook.
    test::TempHome home;
    const fs::path path = home.path() / "backup_bad.json";
    // Some of these are broken JSON; others parse but have no entries, have entries of the wrong
    // kind, or hold a bad key or value. "{}" matters most: it is a valid object and still no empty
    // lorebook.
    for (const char* text : {"", "{\"entries\": {", "[]", "{}", "{\"version\": 1}", "{\"entries\": []}",
                             "{\"entries\": {\"x\": {}}}", "{\"entries\": {\"1\": 5}}"}) {
        // Each round replaces the file's whole content, so nothing of a longer text before it is
        // left over.
        std::ofstream(path, std::ios::trunc) << text;
        const auto r = load_backup_file(path);
        EXPECT_FALSE(r.ok()) << text;
        if (!r.ok()) {
            EXPECT_FALSE(r.error().empty());
        }
    }
    EXPECT_FALSE(load_backup_file(home.path() / "missing.json").ok());
    std::ofstream(path, std::ios::trunc) << "{\"entries\": {}}";
    EXPECT_TRUE(load_backup_file(path).ok());  // an empty lorebook, said so
}

TEST(Backups, ListShowsTheTwentyNewestJsonFiles) {
    test::TempHome home;
    const fs::path dir = home.path() / "backups";
    EXPECT_TRUE(list_backups(dir).empty());  // missing folder
    fs::create_directories(dir);
    // The day is padded to two digits, so the order of the names is the order of the dates. Of
    // days 1 to 25 the newest twenty are 25 down to 6.
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "backup_202501%02d_120000.json", i + 1);
        std::ofstream(dir / name) << "{}";
    }
    std::ofstream(dir / "notes.txt") << "x";
    const auto names = list_backups(dir);
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "backup_20250125_120000.json");
    EXPECT_EQ(names.back(), "backup_20250106_120000.json");
}

// Old automatic backups go, the newest kept: only the profile's own, only
// files named as backups; everything else in the folder stays.
TEST(Backups, PruningKeepsTheNewestOfTheProfileAndTouchesNothingElse) {
    tw::test::TempHome home;
    const fs::path dir = home.path() / "backups";
    fs::create_directories(dir);
    Lorebook book;
    Uid next = 0;
    add_entry(book, next, make_default_entry());
    // Every backup gets the same "t" as its saved time, so that field says nothing about which one
    // is older.
    auto write = [&](const std::string& name, const std::optional<std::string>& profile) {
        std::ofstream(dir / name, std::ios::binary) << backup_text(book, next, profile, "t");
    };
    for (int day = 1; day <= 6; ++day) {
        char name[40];
        std::snprintf(name, sizeof name, "backup_202601%02d_120000.json", day);
        // Odd days belong to Ana and even days to Bo, so each has three backups, mixed by date.
        write(name, day % 2 ? std::optional<std::string>("Ana") : std::optional<std::string>("Bo"));
    }
    write("backup_20250101_000000.json", std::nullopt);  // a backup of no profile
    write("notes.json", std::string("Ana"));             // not a backup's name
    write("backup_2026.json", std::string("Ana"));
    std::ofstream(dir / "backup_20240101_000000.json") << "not a backup at all";

    // The result is an optional inside an optional. The outer one is empty when the file cannot be
    // read as a backup; the inner one is empty when it is a backup that belongs to no profile.
    EXPECT_EQ(backup_profile(dir / "backup_20260101_120000.json"),
              std::optional<std::optional<std::string>>("Ana"));
    EXPECT_EQ(backup_profile(dir / "backup_20250101_000000.json"),
              std::optional<std::optional<std::string>>(std::optional<std::string>{}));
    EXPECT_FALSE(backup_profile(dir / "backup_20240101_000000.json"));

    // notes.json and backup_2026.json name Ana too, but their names do not fit the pattern, so
    // they neither count towards the two kept nor get removed.
    EXPECT_EQ(prune_backups(dir, std::string("Ana"), 2), 1u);  // Ana's days 1, 3, 5: day 1 goes
    EXPECT_FALSE(fs::exists(dir / "backup_20260101_120000.json"));
    for (const char* kept :
         {"backup_20260103_120000.json", "backup_20260105_120000.json", "backup_20260102_120000.json",
          "backup_20260104_120000.json", "backup_20260106_120000.json", "backup_20250101_000000.json",
          "notes.json", "backup_2026.json", "backup_20240101_000000.json"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;
    // A second run finds just two of Ana's backups and removes nothing.
    EXPECT_EQ(prune_backups(dir, std::string("Ana"), 2), 0u);
    // Keeping 0 removes all that match. The result is 1 and not 2, because the unreadable file
    // does not count as a backup without a profile.
    EXPECT_EQ(prune_backups(dir, std::nullopt, 0), 1u);  // the backup of no profile
}
