/*
 * Runs ProfileManager and the free settings functions against real files in a temporary home
 * folder, then checks both what the calls return and what is on disk. A manager starts in
 * ephemeral mode, so tests that need profile files turn that mode off before their first create or
 * save. Several tests write a file by hand, call the manager and compare the bytes afterwards,
 * which shows that a read or a refusal leaves the file alone. Others use a second manager on the
 * same folder to tell cached state from stored state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/profile_manager.h"
#include "core/util/fs.h"
#include "core/util/json_io.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// Points HOME at a fresh temporary folder for the life of the fixture.
class TempHome : public ::testing::Test {
protected:
    // The temporary home must be in place before a test body builds its ProfileManager, because a
    // default-built manager takes its folders from it. The optional lets the home be built here
    // and not together with the fixture.
    void SetUp() override {
        temp_.emplace();
        home = temp_->path();
        settings = home / ".tomewright";
        profiles = settings / "profiles";
    }
    void TearDown() override { temp_.reset(); }

    static std::string slurp(const fs::path& p) { return test::slurp(p); }
    // Binary mode writes the text byte for byte, so a later slurp can be compared exactly. The
    // stream is a temporary that closes at the end of the statement. It creates no folders: the
    // parent must exist already.
    static void spit(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so a
    // comparison with 0600 also fails when one of those is set. If stat fails, the expectation is
    // recorded and the zeroed struct gives mode 0.
    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    // Every path below the home folder, to show that nothing was written.
    std::set<std::string> tree() const {
        // Holds paths only, so a changed file with the same name goes unnoticed; a test that cares
        // about content has to compare it as well. The set makes the result independent of the
        // order in which the folder is walked.
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(home)) out.insert(e.path().string());
        return out;
    }

    fs::path home, settings, profiles;

private:
    std::optional<test::TempHome> temp_;
};

// Returns the names in the order the object holds them, so a comparison with DEFAULT_KEYS checks
// the order of the members as well as their presence.
std::vector<std::string> keys_of(const json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

const std::vector<std::string> DEFAULT_KEYS = {
    "name",      "icon",     "created",     "modified",       "theme",          "keys",        "models",
    "base_urls", "provider", "ai_settings", "crawl_settings", "ui_preferences", "entry_health"};

}  // namespace

using ProfileManagerTest = TempHome;

TEST_F(ProfileManagerTest, FirstEphemeralStartCreatesPrivateFoldersAndNoProfile) {
    // Building the manager is enough to create both folders; nothing else is called before the
    // checks below.
    ProfileManager pm;
    EXPECT_TRUE(pm.is_ephemeral());
    EXPECT_EQ(pm.profiles_dir(), profiles);
    ASSERT_TRUE(fs::is_directory(profiles));
    EXPECT_EQ(mode_of(settings), 0700u);
    EXPECT_EQ(mode_of(profiles), 0700u);
    EXPECT_TRUE(pm.list_profiles().empty());

    // Ephemeral mode: a created profile is current but never written.
    ASSERT_TRUE(pm.create_profile("Ana").ok());
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Ana"));
    // In this mode the save reports failure and does not pretend to have stored the record, so
    // callers can tell that nothing was kept.
    EXPECT_FALSE(pm.save_profile("Ana", pm.get_current_profile()));
    EXPECT_TRUE(fs::is_empty(profiles));
    EXPECT_FALSE(fs::exists(settings / "settings.json"));
}

TEST_F(ProfileManagerTest, CreatingAnaWritesEveryDefaultKeyOwnerOnly) {
    ProfileManager pm;
    // Without this switch the create below would succeed in memory only and the file checks would
    // fail.
    pm.set_ephemeral_mode(false);
    auto ana = pm.create_profile("Ana");
    ASSERT_TRUE(ana.ok()) << ana.error();
    const fs::path file = profiles / "Ana.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(mode_of(file), 0600u);

    auto parsed = parse_json(slurp(file));
    ASSERT_TRUE(parsed.ok());
    // Compares names and order with the list above, so a new default key has to be added there in
    // the same place.
    EXPECT_EQ(keys_of(*parsed), DEFAULT_KEYS);
    EXPECT_EQ((*parsed)["name"], "Ana");
    EXPECT_EQ((*parsed)["icon"], "sulfur");
    EXPECT_EQ((*parsed)["theme"], json::parse(R"({"color_scheme":"purple","dark_mode":true})"));
    EXPECT_EQ((*parsed)["ai_settings"]["context_size"], 8192);
    EXPECT_EQ((*parsed)["ui_preferences"]["hidden_tabs"], json::array());
    EXPECT_EQ((*parsed)["entry_health"]["danger_tokens"], 1000);
    EXPECT_EQ(slurp(file).substr(0, 4), "{\n  ");  // two-space indentation
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Ana"));
    EXPECT_EQ(pm.list_profiles(), std::vector<std::string>{"Ana"});

    // A second creation under the same name must not wipe the profile.
    spit(file, R"({"name":"Ana","keys":{"openai":"sk-keep"}})");
    // The text put in place by hand is shorter than any record the manager writes, so a rewrite
    // would show in the byte comparison even if the key survived.
    EXPECT_FALSE(pm.create_profile("Ana").ok());
    EXPECT_EQ(slurp(file), R"({"name":"Ana","keys":{"openai":"sk-keep"}})");
}

TEST_F(ProfileManagerTest, RefusedNamesNeverTouchTheFileSystem) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    // A real source is needed so that duplicating "Src" to a refused name fails because of the
    // target and not because the source is missing. Creating it also makes it current, which the
    // last check relies on.
    ASSERT_TRUE(pm.create_profile("Src").ok());
    spit(home / "outside.json", R"({"name":"outside"})");
    const auto before = tree();
    const std::string src_text = slurp(profiles / "Src.json");

    // The last name is built with an explicit length of 3, since a plain literal would end at the
    // NUL byte and become the acceptable name "a".
    const std::vector<std::string> refused = {
        "", ".", "..", "a/b", "..\\x", "../outside", std::string("a\0b", 3)};
    for (const auto& name : refused) {
        SCOPED_TRACE("name: " + name);
        EXPECT_FALSE(pm.load_profile(name).ok());
        EXPECT_FALSE(pm.save_profile(name, pm.get_current_profile()));
        EXPECT_FALSE(pm.create_profile(name).ok());
        EXPECT_FALSE(pm.delete_profile(name));
        EXPECT_FALSE(pm.duplicate_profile("Src", name).ok());
        // Here the source is refused while "Copy" is a fine name, so a Copy.json in the tree
        // afterwards would show that the target was written too early.
        EXPECT_FALSE(pm.duplicate_profile(name, "Copy").ok());
    }
    // The tree covers added and removed paths, and the text comparison covers a rewrite of
    // Src.json in place.
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(slurp(profiles / "Src.json"), src_text);
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Src"));
}

// The refusals that used to come back as a bare false or none now say why.
TEST_F(ProfileManagerTest, FailedWritesSayWhy) {
    ProfileManager pm;
    EXPECT_EQ(pm.save_profile("Ana", json::object()).error(), "An ephemeral run saves no profile");
    pm.set_ephemeral_mode(false);
    ASSERT_TRUE(pm.create_profile("A").ok());
    ASSERT_TRUE(pm.create_profile("B").ok());

    struct Row {
        const char* what;
        std::string error;
        std::string expected;  // the whole message, or its start when it ends in ": "
    };
    // The calls run while this list is being built, from top to bottom, so all of them are done
    // before the loop compares a message. A and B must exist by now, and no row may depend on the
    // outcome of a later one.
    const std::vector<Row> rows = {
        {"save under a refused name", pm.save_profile("a/b", json::object()).error(),
         "Invalid profile name: 'a/b'"},
        {"save a record that is not an object", pm.save_profile("A", json::array()).error(),
         "Profile 'A' is not a JSON object"},
        {"delete under a refused name", pm.delete_profile("..").error(), "Invalid profile name: '..'"},
        {"duplicate onto an existing profile", pm.duplicate_profile("A", "B").error(),
         "A profile named 'B' already exists"},
        {"duplicate a missing profile", pm.duplicate_profile("Missing", "D").error(),
         "No profile named 'Missing'"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.error, row.expected) << row.what;

    // A folder where the file should go: the write fails and says which file.
    fs::create_directory(profiles / "C.json");
    auto blocked = pm.save_profile("C", json::object());
    ASSERT_FALSE(blocked.ok());
    // rfind with position 0 matches only at the start, which makes this a prefix test. The reason
    // after the colon is left open.
    EXPECT_EQ(blocked.error().rfind("Cannot save profile 'C': ", 0), 0u) << blocked.error();

    // With a plain file at the settings path the folder can be neither used nor created, so the
    // write has to fail.
    fs::remove_all(settings);
    spit(settings, "a file where the settings folder should be");
    auto settings_write = pm.save_global_settings(json::object());
    ASSERT_FALSE(settings_write.ok());
    EXPECT_EQ(settings_write.error().rfind("Cannot write the settings file: ", 0), 0u)
        << settings_write.error();
}

TEST_F(ProfileManagerTest, LoadMergesMissingDefaultsWithoutWriting) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    // The theme has one of its two members and whole groups such as ui_preferences are absent, so
    // the merge has to work at the top level and inside a group.
    const std::string text =
        R"({"name":"Old","theme":{"color_scheme":"blue"},"keys":{"openai":"sk-1"},"notes":[{"title":"n"}]})";
    spit(profiles / "Old.json", text);

    auto loaded = pm.load_profile("Old");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const json& p = *loaded;
    for (const auto& key : DEFAULT_KEYS) EXPECT_TRUE(p.contains(key)) << key;
    // "blue" comes from the file and dark_mode from the defaults: a stored value wins, and only
    // the gaps are filled.
    EXPECT_EQ(p["theme"], json::parse(R"({"color_scheme":"blue","dark_mode":true})"));
    EXPECT_EQ(p["ui_preferences"]["show_status_log"], true);
    EXPECT_EQ(p["keys"], json::parse(R"({"openai":"sk-1"})"));
    EXPECT_EQ(p["notes"][0]["title"], "n");  // keys of its own are kept
    EXPECT_EQ(p["name"], "Old");
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Old"));
    EXPECT_EQ(pm.get_current_profile(), p);
    EXPECT_EQ(slurp(profiles / "Old.json"), text);  // reading writes nothing

    // A missing profile reads as a fresh default and changes nothing.
    auto missing = pm.load_profile("Nobody");
    // Success alone does not mean that the profile exists. The name "Default" instead of "Nobody"
    // shows that the record is a fresh one.
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ((*missing)["name"], "Default");
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Old"));
    EXPECT_FALSE(fs::exists(profiles / "Nobody.json"));
}

TEST_F(ProfileManagerTest, DamagedProfileIsAnErrorAndLeftAsIs) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    ASSERT_TRUE(pm.create_profile("Good").ok());
    // The inputs are a cut-off object, an array, an empty file, a bare string and arrays nested
    // 300 deep. The array and the string are valid JSON, so parsing without error is not enough:
    // the top level must be an object.
    const std::vector<std::string> damaged = {"{\"name\": \"Bad\", ", "[1, 2]", "", "\"text\"",
                                              std::string(300, '[') + std::string(300, ']')};
    for (const auto& text : damaged) {
        SCOPED_TRACE(text.substr(0, 20));
        spit(profiles / "Bad.json", text);
        auto r = pm.load_profile("Bad");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("Bad"), std::string::npos) << r.error();
        EXPECT_EQ(slurp(profiles / "Bad.json"), text);
        EXPECT_EQ(pm.current_profile(), std::optional<std::string>("Good"));
    }
}

TEST_F(ProfileManagerTest, NonAsciiNameIsEscapedOnDiskAndReadsBack) {
    const std::string name = "Jos\xC3\xA9";  // José
    {
        // The scope ends this manager before the next one starts, so the record read below has to
        // come from the file and not from a cache.
        ProfileManager pm;
        pm.set_ephemeral_mode(false);
        json p = *pm.create_profile(name);
        p["notes"] = json::array({json{{"title", "caf\xC3\xA9 \xF0\x9F\x90\xB1"}}});
        ASSERT_TRUE(pm.save_profile(name, p));
    }
    const std::string text = slurp(profiles / (name + ".json"));
    // The two bytes C3 A9 are U+00E9 and become one escape. The cat is U+1F431, beyond 16 bits, so
    // it needs the surrogate pair d83d dc31.
    EXPECT_NE(text.find("Jos\\u00e9"), std::string::npos);
    EXPECT_NE(text.find("\\ud83d\\udc31"), std::string::npos);
    // Reading as unsigned char matters: where plain char is signed, bytes from 0x80 up would turn
    // into negative numbers.
    for (unsigned char c : text) ASSERT_LT(c, 0x80u) << "non-ASCII byte in the file";

    // This manager stays ephemeral, which shows that listing and loading work in that mode.
    ProfileManager again;
    EXPECT_EQ(again.list_profiles(), std::vector<std::string>{name});
    auto loaded = again.load_profile(name);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ((*loaded)["name"], name);
    EXPECT_EQ((*loaded)["notes"][0]["title"], "caf\xC3\xA9 \xF0\x9F\x90\xB1");
}

TEST_F(ProfileManagerTest, ListSortsByCharacterCodeAndSkipsOtherFiles) {
    // The manager has to come first, because building it creates the folder that spit writes into.
    ProfileManager pm;
    for (const char* f : {"beta.json", "alpha.json", "Zed.json", "notes.txt", ".json", "x.json.bak"})
        spit(profiles / f, "{}");
    // "Z" is 0x5A and "a" is 0x61, so Zed comes before alpha. A bare ".json" leaves no name, and
    // "x.json.bak" has another ending.
    EXPECT_EQ(pm.list_profiles(), (std::vector<std::string>{"Zed", "alpha", "beta"}));
    fs::remove_all(profiles);
    EXPECT_TRUE(pm.list_profiles().empty());
}

TEST_F(ProfileManagerTest, TwoWindowsOnOneProfileNeverSaveOverEachOther) {
    // Two managers on one home stand for two running windows. Each remembers for itself which
    // version of the file it last read or wrote.
    ProfileManager first, second;
    first.set_ephemeral_mode(false);
    second.set_ephemeral_mode(false);
    ASSERT_TRUE(first.create_profile("Ana").ok());
    // A claim warns but does not lock: the second manager fails to claim Ana and can still load
    // and save it below. Claiming "Other" shows that the profile need not exist.
    EXPECT_TRUE(first.claim_profile("Ana"));
    EXPECT_FALSE(second.claim_profile("Ana"));  // told at its start
    EXPECT_TRUE(second.claim_profile("Other"));

    // Both must load before either saves. That way they start from the same version, and the
    // second one's save leaves the first one behind.
    json theirs = *second.load_profile("Ana");
    json mine = *first.load_profile("Ana");
    theirs["custom_prompt"] = "Theirs.";
    ASSERT_TRUE(second.save_profile("Ana", theirs).ok());
    mine["custom_prompt"] = "Mine.";
    auto refused = first.save_profile("Ana", mine);
    ASSERT_FALSE(refused.ok());
    // The brief is what lets a caller tell this conflict from other failed saves.
    EXPECT_EQ(refused.error_info().brief, CHANGED_ON_DISK);
    EXPECT_EQ((*parse_json(slurp(profiles / "Ana.json")))["custom_prompt"], "Theirs.");
    // Read again, the first one saves; the second one is now behind.
    mine = *first.load_profile("Ana");
    mine["custom_prompt"] = "Mine.";
    EXPECT_TRUE(first.save_profile("Ana", mine).ok());
    EXPECT_FALSE(second.save_profile("Ana", theirs).ok());
    EXPECT_EQ(mode_of(profiles / "Ana.json"), 0600u);
    // Claims are held on Ana and Other at this point, yet the list shows just the profile that was
    // saved.
    EXPECT_EQ(first.list_profiles(), std::vector<std::string>{"Ana"});

    // The claim goes with its manager.
    {
        ProfileManager gone;
        gone.set_ephemeral_mode(false);
        ASSERT_TRUE(gone.claim_profile("Bo"));
        EXPECT_FALSE(second.claim_profile("Bo"));
    }
    EXPECT_TRUE(second.claim_profile("Bo"));
}

TEST_F(ProfileManagerTest, SaveDeleteAndDuplicate) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    json a = *pm.create_profile("A");
    a["custom_prompt"] = "Write tersely.";
    // An old stamp makes the check independent of the clock: the save must replace it, with no
    // need to wait for a new second.
    a["modified"] = "2000-01-01T00:00:00";
    ASSERT_TRUE(pm.save_profile("A", a));
    auto on_disk = parse_json(slurp(profiles / "A.json"));
    EXPECT_EQ((*on_disk)["custom_prompt"], "Write tersely.");
    EXPECT_NE((*on_disk)["modified"], "2000-01-01T00:00:00");
    EXPECT_EQ(mode_of(profiles / "A.json"), 0600u);

    // Makes B current while A stays cached, so the duplicate below can be seen to leave the
    // current profile alone.
    ASSERT_TRUE(pm.create_profile("B").ok());
    // A is cached: the copy takes its record, gets its own name, is written
    // but neither cached as current nor made current.
    auto copy = pm.duplicate_profile("A", "C");
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ((*copy)["name"], "C");
    EXPECT_EQ((*copy)["custom_prompt"], "Write tersely.");
    EXPECT_EQ(pm.current_profile(), std::optional<std::string>("B"));
    EXPECT_EQ((*parse_json(slurp(profiles / "C.json")))["name"], "C");

    // The target exists: refused, the existing file stays.
    const std::string b_text = slurp(profiles / "B.json");
    EXPECT_FALSE(pm.duplicate_profile("A", "B").ok());
    EXPECT_EQ(slurp(profiles / "B.json"), b_text);
    EXPECT_FALSE(pm.duplicate_profile("Missing", "D").ok());

    // An uncached source is loaded without changing the current profile.
    ProfileManager fresh;
    fresh.set_ephemeral_mode(false);
    ASSERT_TRUE(fresh.load_profile("B").ok());
    ASSERT_TRUE(fresh.duplicate_profile("A", "E").ok());
    EXPECT_EQ(fresh.current_profile(), std::optional<std::string>("B"));

    EXPECT_TRUE(pm.delete_profile("A"));
    EXPECT_FALSE(fs::exists(profiles / "A.json"));
    EXPECT_TRUE(pm.delete_profile("A"));  // already gone: nothing to do
    // E was written by the other manager, so the list must come from the folder and not from what
    // pm did itself.
    EXPECT_EQ(pm.list_profiles(), (std::vector<std::string>{"B", "C", "E"}));
}

TEST_F(ProfileManagerTest, GlobalSettingsDefaultsAndReadModifyWrite) {
    ProfileManager pm;
    const fs::path file = settings / "settings.json";
    const json defaults = json::parse(
        R"({"last_profile":null,"startup_mode":"ask","recent_projects":[],"window_geometry":"1250x900"})");

    // With no file the two readers differ: the manager answers with defaults, the startup function
    // with an empty object.
    EXPECT_EQ(pm.load_global_settings(), defaults);
    EXPECT_EQ(load_startup_settings(), json::object());

    // A cut-off object, a valid array and raw control bytes all count as unusable, and each reader
    // falls back to the same answer as for a missing file.
    for (const std::string bad : {"{\"startup_mode\": ", "[\"persistent\"]", "\x01\x02"}) {
        spit(file, bad);
        EXPECT_EQ(pm.load_global_settings(), defaults);
        EXPECT_EQ(load_startup_settings(), json::object());
        EXPECT_EQ(slurp(file), bad);  // reading never rewrites
    }

    // A file that parses comes back as it is, with no defaults merged in.
    spit(file, R"({"startup_mode":"persistent","accent_color":"#ff00aa"})");
    EXPECT_EQ(pm.load_global_settings(),
              json::parse(R"({"startup_mode":"persistent","accent_color":"#ff00aa"})"));

    // Each update reads the file, changes the record and writes it back, so the members put there
    // by hand have to survive both calls. The manager is still ephemeral here: that mode holds
    // back profiles, not global settings.
    ASSERT_TRUE(update_global_settings(pm, [](json& s) {
        s["last_mode"] = "persistent";
        s["last_profile"] = "Ana";
    }));
    ASSERT_TRUE(update_startup_settings([](json& s) { s["tutorial_shown_Ana"] = true; }));
    EXPECT_EQ(pm.load_global_settings(), json::parse(R"({"startup_mode":"persistent","accent_color":"#ff00aa",
                              "last_mode":"persistent","last_profile":"Ana",
                              "tutorial_shown_Ana":true})"));
    EXPECT_EQ(slurp(file).substr(0, 4), "{\n  ");
}

TEST_F(ProfileManagerTest, SettingsWritersCreateTheFolder) {
    // Two missing levels below home, so the save has to create the parents as well as the folder
    // itself.
    fs::path elsewhere = home / "deep" / "cfg";
    ProfileManager pm(elsewhere);
    // Removes whatever building the manager may have created, so the folder checked below is the
    // work of the save.
    fs::remove_all(elsewhere);
    ASSERT_TRUE(pm.save_global_settings(json{{"startup_mode", "ephemeral"}}));
    EXPECT_EQ(pm.load_global_settings()["startup_mode"], "ephemeral");
    EXPECT_EQ(mode_of(elsewhere), 0700u);

    fs::remove_all(settings);
    ASSERT_TRUE(save_startup_settings(json{{"tutorial_never_show", true}}));
    EXPECT_EQ(load_startup_settings(), json::parse(R"({"tutorial_never_show":true})"));
}
