/*
 * Checks how profile JSON and settings panel values become the in-memory configuration map, and
 * how changes to that map get back into profile files. Most tests take the same path: create a
 * profile, build the map with build_config, change it through save_config or write_profile_key,
 * then look at the map, the file on disk or both. Each test works in its own temporary home. The
 * status log is shared by the whole process, so the fixture empties it before each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/config/app_config.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

class AppConfigTest : public ::testing::Test {
protected:
    // The temporary home has to exist before a test body constructs a ProfileManager, since the
    // tests expect its files under this folder. Clearing the log keeps records of earlier tests
    // from satisfying logged().
    void SetUp() override {
        temp_.emplace();
        home = temp_->path();
        profiles = home / ".tomewright" / "profiles";
        STATUS_LOG().clear();
    }
    void TearDown() override { temp_.reset(); }

    static std::string slurp(const fs::path& p) { return test::slurp(p); }
    // Reads the file directly instead of asking a ProfileManager, so an expectation sees what was
    // really written. A parse failure fails the test but returns null JSON, because a failed
    // result must not be dereferenced.
    json profile_file(const std::string& name) const {
        auto parsed = parse_json(slurp(profiles / (name + ".json")));
        EXPECT_TRUE(parsed.ok()) << name;
        return parsed.ok() ? *parsed : json();
    }
    // rfind with position 0 can match only at the start, which makes this a prefix test; the error
    // detail that follows may vary.
    static bool logged(const std::string& level, const std::string& message_start) {
        for (const auto& r : STATUS_LOG().records())
            if (r.level == level && r.message.rfind(message_start, 0) == 0) return true;
        return false;
    }

    fs::path home, profiles;

private:
    // Optional so that the home is created in SetUp and removed in TearDown, not tied to the
    // fixture's own lifetime.
    std::optional<test::TempHome> temp_;
};

// Sets only the four fields given. The rest stay as SettingsPanelValues initialises them, which
// the tests of unset values depend on.
SettingsPanelValues panel(const std::string& key_id, const std::string& key, const std::string& model = "",
                          const std::string& provider = "OpenAI") {
    SettingsPanelValues v;
    v.fields_key_id = key_id;
    v.api_key = key;
    v.model = model;
    v.provider_name = provider;
    return v;
}

}  // namespace

TEST_F(AppConfigTest, EphemeralMapHoldsOnlyTheRunValues) {
    const json expected = json::parse(R"({"keys":{},"models":{},"base_urls":{},"provider":"OpenAI",
        "ai_settings":{},"ui_preferences":{},"theme":{"color_scheme":"purple"},"avatar":"icon:kitty"})");
    json profile = make_default_profile();
    // Neither value may reach the map: with the first argument false, the profile is ignored even
    // though it is passed.
    profile["notes"] = json::array({"n"});
    profile["timeout"] = 90;
    EXPECT_EQ(build_config(false, &profile), expected);
    EXPECT_EQ(build_config(true, nullptr), expected);  // persistent, but no profile
}

TEST_F(AppConfigTest, PersistentMapComesFromTheProfile) {
    json profile = make_default_profile();
    profile["keys"] = {{"openai", "sk-1"}};
    profile["timeout"] = 90;
    profile["rules_acked"] = false;
    profile["sound_volume"] = 20;
    profile["session_stats"] = {{"total_crawls", 4}};
    profile["notes"] = "not a list";  // damaged: the default is used

    const json c = build_config(true, &profile);
    EXPECT_EQ(c["keys"], profile["keys"]);
    EXPECT_EQ(c["theme"], profile["theme"]);
    EXPECT_EQ(c["ai_settings"], profile["ai_settings"]);
    EXPECT_EQ(c["notes"], json::array());
    EXPECT_EQ(c["project_chest"], json::array());
    // The starting avatar depends on the mode: this emoji comes from the default profile, while
    // the ephemeral map starts with "icon:kitty".
    EXPECT_EQ(c["avatar"], "🐱");
    EXPECT_EQ(c["timeout"], 90);
    EXPECT_EQ(c["rules_acked"], false);
    EXPECT_EQ(c["sound_volume"], 20);
    EXPECT_EQ(c["session_stats"]["total_crawls"], 4);
    // Optional settings are copied only when the profile has them. The four set above arrive in
    // the map; these stay absent instead of getting a default, so readers of the map must allow
    // for that.
    for (const char* absent : {"call_cap", "fallback_model", "crawl_threads", "custom_prompt",
                               "dev_note_seen", "disclaimer_acked", "font_size", "sound_enabled"})
        EXPECT_FALSE(c.contains(absent)) << absent;

    json bare = json::object();  // every key missing
    const json d = build_config(true, &bare);
    EXPECT_EQ(d["provider"], "OpenAI");
    EXPECT_EQ(d["theme"], json::parse(R"({"color_scheme":"purple"})"));
    EXPECT_EQ(d["keys"], json::object());
}

TEST_F(AppConfigTest, SaveConfigRoundTripsThroughTheProfileFile) {
    {
        // The inner scope destroys this manager before the second one is made, so the values
        // checked below can only have come from the file.
        ProfileManager pm;
        pm.set_ephemeral_mode(false);
        json profile = *pm.create_profile("P");
        json config = build_config(true, &profile);
        // These two are set in the map alone, not in the panel values, and must still reach the
        // file when the panel is saved.
        config["sound_enabled"] = true;
        config["font_size"] = 13;

        SettingsPanelValues v = panel("openai", "sk-open", "gpt-x");
        v.base_url = "http://not-custom";  // only the custom provider's address is kept
        v.timeout = 90;
        v.call_cap = 5;
        v.crawl_threads = 3;
        v.fallback_model = "";
        ASSERT_TRUE(save_config(config, v, pm, true, std::string("P")).ok());

        // Another provider's fields, then an empty key field for OpenAI.
        SettingsPanelValues custom = panel("custom", "sk-local", "llama", "Custom");
        custom.base_url = "http://127.0.0.1:5001/v1";
        ASSERT_TRUE(save_config(config, custom, pm, true, std::string("P")).ok());
        // Empty key and model fields mean "unchanged": "sk-open" and "gpt-x" must survive this
        // save. The last two saves also leave the timeout, call cap and thread count unset, yet
        // 90, 5 and 3 from the first save remain.
        ASSERT_TRUE(save_config(config, panel("openai", "", "", "OpenAI"), pm, true, std::string("P")).ok());
    }

    ProfileManager pm;  // a restart
    pm.set_ephemeral_mode(false);
    auto profile = pm.load_profile("P");
    ASSERT_TRUE(profile.ok());
    const json c = build_config(true, &*profile);
    EXPECT_EQ(c["timeout"], 90);
    EXPECT_EQ(c["call_cap"], 5);
    EXPECT_EQ(c["crawl_threads"], 3);
    EXPECT_EQ(c["fallback_model"], "");
    EXPECT_EQ(c["keys"], json::parse(R"({"openai":"sk-open","custom":"sk-local"})"));
    EXPECT_EQ(c["models"], json::parse(R"({"openai":"gpt-x","custom":"llama"})"));
    EXPECT_EQ(c["base_urls"], json::parse(R"({"custom":"http://127.0.0.1:5001/v1"})"));
    EXPECT_EQ(c["provider"], "OpenAI");
    EXPECT_EQ(c["avatar"], "🐱");
    EXPECT_EQ(c["notes"], json::array());
    EXPECT_EQ(c["sound_enabled"], true);
    EXPECT_EQ(c["font_size"], 13);
}

TEST_F(AppConfigTest, SaveConfigDefaultsAndEphemeralRuns) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    json profile = *pm.create_profile("P");
    json config = build_config(true, &profile);
    ASSERT_TRUE(save_config(config, panel("openai", "k"), pm, true, std::string("P")).ok());
    const json saved = profile_file("P");
    // With no numbers from the panel, the save fills in 60, 0 and 1. session_stats gets no such
    // default and stays out of the file.
    EXPECT_EQ(saved["timeout"], 60);
    EXPECT_EQ(saved["call_cap"], 0);
    EXPECT_EQ(saved["crawl_threads"], 1);
    EXPECT_EQ(saved["fallback_model"], "");
    EXPECT_EQ(saved["project_chest"], json::array());
    EXPECT_FALSE(saved.contains("session_stats"));

    // An ephemeral run keeps everything in the map and writes no profile.
    ProfileManager eph;
    // Removes P.json from the first half, so that the is_empty check at the end notices any file
    // the ephemeral run writes.
    fs::remove_all(profiles);
    fs::create_directories(profiles);
    json e = build_config(false, nullptr);
    SettingsPanelValues v = panel("anthropic", "sk-ant", "claude", "Anthropic");
    v.timeout = 30;
    ASSERT_TRUE(save_config(e, v, eph, false, std::nullopt).ok());
    EXPECT_EQ(e["keys"]["anthropic"], "sk-ant");
    EXPECT_EQ(e["provider"], "Anthropic");
    EXPECT_EQ(e["timeout"], 30);
    // False here means that nothing was stored in a profile; the map is updated all the same, as
    // the next line shows.
    EXPECT_FALSE(write_profile_key(e, eph, false, std::nullopt, "avatar", "icon:owl"));
    EXPECT_EQ(e["avatar"], "icon:owl");
    EXPECT_TRUE(fs::is_empty(profiles));
}

TEST_F(AppConfigTest, FailedProfileWriteIsReportedAndLogged) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    json profile = *pm.create_profile("P");
    json config = build_config(true, &profile);
    // A non-empty folder where the file should go makes the write fail.
    fs::remove(profiles / "P.json");
    // create_directories cannot replace an existing file, which is why P.json is deleted first.
    fs::create_directories(profiles / "P.json" / "blocker");

    // A failed write is returned and logged but does not roll back the map, so the running session
    // keeps the new key.
    auto r = save_config(config, panel("openai", "sk-new"), pm, true, std::string("P"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(logged("error", "Config save error: "));
    EXPECT_EQ(config["keys"]["openai"], "sk-new");  // the map keeps what was set
    EXPECT_FALSE(write_profile_key(config, pm, true, std::string("P"), "rules_acked", true));
    EXPECT_EQ(config["rules_acked"], true);
}

// A provider is cleaned when its key equals the active provider's non-empty key. In the first case
// deepseek shares "K" with openai and goes, along with its equal model "m", while xai keeps "L".
// In the second, two keys go but deepseek's model "d" stays because it differs from "m". Two empty
// keys do not count as equal.
TEST_F(AppConfigTest, CleanupRemovesKeysCopiedFromTheActiveProvider) {
    struct Case {
        const char* name;
        const char* config;
        // Counts providers, not members: a key removed together with its model adds 1.
        int removed;
        const char* keys_after;
        const char* models_after;
    };
    const Case cases[] = {
        {"equal key and model",
         R"({"keys":{"openai":"K","deepseek":"K","xai":"L"},"models":{"openai":"m","deepseek":"m"}})", 1,
         R"({"openai":"K","xai":"L"})", R"({"openai":"m"})"},
        {"own model kept",
         R"({"keys":{"openai":"K","deepseek":"K","gemini":"K"},"models":{"openai":"m","deepseek":"d"}})", 2,
         R"({"openai":"K"})", R"({"openai":"m","deepseek":"d"})"},
        {"no active key", R"({"keys":{"openai":"","deepseek":""},"models":{}})", 0,
         R"({"openai":"","deepseek":""})", R"({})"},
        {"active key absent", R"({"keys":{"deepseek":"K","xai":"K"},"models":{}})", 0,
         R"({"deepseek":"K","xai":"K"})", R"({})"},
        {"no keys", R"({"keys":{},"models":{"deepseek":"m"}})", 0, R"({})", R"({"deepseek":"m"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json config = json::parse(c.config);
        EXPECT_EQ(cleanup_contaminated_config(config, "openai"), c.removed);
        EXPECT_EQ(config["keys"], json::parse(c.keys_after));
        EXPECT_EQ(config["models"], json::parse(c.models_after));
    }

    // There is no "models" member here, and the cleanup must cope with that.
    json config = json::parse(R"({"keys":{"openai":"K","deepseek":"K"}})");
    EXPECT_EQ(cleanup_contaminated_config_logged(config, "openai"), 1);
    EXPECT_TRUE(logged("info", "🧹 Cleaned 1 contaminated provider entries"));
    STATUS_LOG().clear();
    // The first call already changed the map, so a repeat finds nothing and must not log a
    // "Cleaned 0" line.
    EXPECT_EQ(cleanup_contaminated_config_logged(config, "openai"), 0);
    EXPECT_TRUE(STATUS_LOG().records().empty());
}

TEST_F(AppConfigTest, AfterASwitchDirectWritesGoToTheNewProfileOnly) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);

    json b = *pm.create_profile("B");
    json config_b = build_config(true, &b);
    ASSERT_TRUE(write_profile_key(config_b, pm, true, std::string("B"), "notes",
                                  json::array({json{{"title", "b1"}}})));

    json a = *pm.create_profile("A");
    json config = build_config(true, &a);
    ASSERT_TRUE(
        write_profile_key(config, pm, true, std::string("A"), "notes", json::array({json{{"title", "a1"}}})));

    // The switch: save the current profile, load the other, rebuild the map.
    ASSERT_TRUE(save_config(config, panel("openai", "sk-a"), pm, true, std::string("A")).ok());
    // Taken after A's last legitimate save; comparing the full text later reveals any further
    // write to A, even one that changes only formatting.
    const std::string a_text = slurp(profiles / "A.json");
    auto loaded = pm.load_profile("B");
    ASSERT_TRUE(loaded.ok());
    // Replaces the whole map, so values of A such as "sk-a" are gone before anything is written to
    // B.
    config = build_config(true, &*loaded);

    // write_profile_key stores the complete value under the key and does not append, so the
    // existing notes are copied and extended first.
    json notes = config["notes"];
    notes.push_back(json{{"title", "b2"}});
    ASSERT_TRUE(write_profile_key(config, pm, true, std::string("B"), "notes", notes));

    EXPECT_EQ(profile_file("B")["notes"], json::parse(R"([{"title":"b1"},{"title":"b2"}])"));
    EXPECT_EQ(slurp(profiles / "A.json"), a_text);
    EXPECT_EQ(profile_file("A")["notes"], json::parse(R"([{"title":"a1"}])"));
    EXPECT_FALSE(profile_file("B")["keys"].contains("openai"));
}
