#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/ai/providers.h"
#include "core/config/app_config.h"
#include "core/config/profile_manager.h"
#include "core/config/settings.h"
#include "core/helpers/logs.h"
#include "core/util/json_io.h"
#include "support/temp_home.h"
#include "support/test_data.h"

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

// The panel's state as a test sets it: the provider and its entered fields.
void enter(Settings& s, const std::string& provider, const std::string& key, const std::string& model = "",
           const std::string& base_url = "") {
    if (s.provider != provider) s.select_provider(provider);
    s.api_key = key;
    s.model = model;
    s.base_url = base_url;
}

bool same_settings(const Settings& a, const Settings& b) { return a.differing_fields(b).empty(); }

}  // namespace

TEST_F(AppConfigTest, EphemeralRunHoldsOnlyTheRunValues) {
    json profile = make_default_profile();
    profile["notes"] = json::array({"n"});
    profile["timeout"] = 90;
    const Settings e = load_settings(false, &profile);
    EXPECT_EQ(e.provider, "OpenAI");
    EXPECT_EQ(e.keys, json::object());
    EXPECT_EQ(e.theme, json::parse(R"({"color_scheme":"purple"})"));
    EXPECT_EQ(e.avatar, "icon:kitty");
    EXPECT_EQ(e.timeout, 60);
    EXPECT_EQ(e.notes, json::array());
    EXPECT_EQ(e.base_url, "https://api.openai.com");  // the field shows the catalogue's address
    EXPECT_FALSE(e.custom_prompt || e.rules_acked || e.sound_enabled || e.font_size);
    EXPECT_TRUE(same_settings(load_settings(true, nullptr), e));  // persistent, but no profile
}

TEST_F(AppConfigTest, PersistentSettingsComeFromTheProfile) {
    json profile = make_default_profile();
    profile["keys"] = {{"openai", "sk-1"}};
    profile["models"] = {{"openai", "gpt-1"}};
    profile["timeout"] = 90;
    profile["call_cap"] = 9000;         // beyond the control: held at its end
    profile["crawl_threads"] = "four";  // not a number: the default
    profile["requests_at_once"] = 12;   // beyond the control: held at its end
    profile["rules_acked"] = false;
    profile["sound_volume"] = 20;
    profile["session_stats"] = {{"total_crawls", 4}};
    profile["notes"] = "not a list";  // damaged: the default is used

    const Settings c = load_settings(true, &profile);
    EXPECT_EQ(c.keys, profile["keys"]);
    EXPECT_EQ(c.api_key, "sk-1");
    EXPECT_EQ(c.model, "gpt-1");
    EXPECT_EQ(c.theme, profile["theme"]);
    EXPECT_EQ(c.notes, json::array());
    EXPECT_EQ(c.project_chest, json::array());
    EXPECT_EQ(c.avatar, "🐱");
    EXPECT_EQ(c.timeout, 90);
    EXPECT_EQ(c.call_cap, CALL_CAP_MAX);
    EXPECT_EQ(c.crawl_threads, 1);
    EXPECT_EQ(c.batch_requests(), REQUESTS_AT_ONCE_MAX);
    EXPECT_EQ(c.rules_acked, false);
    EXPECT_EQ(c.sound_volume, 20);
    EXPECT_EQ(c.session_stats["total_crawls"], 4);
    EXPECT_FALSE(c.custom_prompt || c.dev_note_seen || c.disclaimer_acked || c.font_size || c.sound_enabled);

    json bare = json::object();  // every key missing
    const Settings d = load_settings(true, &bare);
    EXPECT_EQ(d.provider, "OpenAI");
    EXPECT_EQ(d.theme, json::parse(R"({"color_scheme":"purple"})"));
    EXPECT_EQ(d.keys, json::object());
    EXPECT_EQ(d.avatar, "🐱");
    EXPECT_FALSE(d.requests_at_once.has_value());
    EXPECT_EQ(d.editor_ai_settings().requests_at_once, 1);

    json odd = json::object({{"provider", "No Such AI"}});  // the provider box shows its first row
    EXPECT_EQ(load_settings(true, &odd).provider, ai::PROVIDERS().front().first);
}

TEST_F(AppConfigTest, SaveRoundTripsThroughTheProfileFile) {
    {
        ProfileManager pm;
        pm.set_ephemeral_mode(false);
        json profile = *pm.create_profile("P");
        Settings s = load_settings(true, &profile);
        s.sound_enabled = true;
        s.font_size = 13;

        enter(s, "OpenAI", "sk-open", "gpt-x", "http://not-custom");  // only the custom address is kept
        s.timeout = 90;
        s.call_cap = 5;
        s.crawl_threads = 3;
        s.fallback_model = "";
        s.store_entered_fields();
        ASSERT_TRUE(save_settings(s, pm, true, std::string("P")).ok());

        // Another provider's fields, then an empty key field for OpenAI.
        enter(s, ai::CUSTOM_PROVIDER, "sk-local", "llama", "http://127.0.0.1:5001/v1");
        s.store_entered_fields();
        ASSERT_TRUE(save_settings(s, pm, true, std::string("P")).ok());
        enter(s, "OpenAI", "", "");
        s.store_entered_fields();
        ASSERT_TRUE(save_settings(s, pm, true, std::string("P")).ok());
    }

    ProfileManager pm;  // a restart
    pm.set_ephemeral_mode(false);
    auto profile = pm.load_profile("P");
    ASSERT_TRUE(profile.ok());
    const Settings c = load_settings(true, &*profile);
    EXPECT_EQ(c.timeout, 90);
    EXPECT_EQ(c.call_cap, 5);
    EXPECT_EQ(c.crawl_threads, 3);
    EXPECT_EQ(c.fallback_model, "");
    EXPECT_EQ(c.keys, json::parse(R"({"openai":"sk-open","custom":"sk-local"})"));
    EXPECT_EQ(c.models, json::parse(R"({"openai":"gpt-x","custom":"llama"})"));
    EXPECT_EQ(c.base_urls, json::parse(R"({"custom":"http://127.0.0.1:5001/v1"})"));
    EXPECT_EQ(c.provider, "OpenAI");
    EXPECT_EQ(c.api_key, "sk-open");
    EXPECT_EQ(c.avatar, "🐱");
    EXPECT_EQ(c.notes, json::array());
    EXPECT_EQ(c.sound_enabled, true);
    EXPECT_EQ(c.font_size, 13);
}

// A profile holding every key the settings know and keys they do not (at the
// top and inside the records) is written back with the same content, in the
// same order, by the profile save and by each direct write; only `modified`
// moves.
TEST_F(AppConfigTest, EveryKnownKeyAndUnknownKeysSurviveLoadAndSave) {
    fs::create_directories(profiles);
    const std::string text = test::read_fixture("profiles/every_key.json");
    {
        std::ofstream out(profiles / "Full.json", std::ios::binary);
        out << text;
    }
    json original = *parse_json(text);
    original.erase("modified");
    for (const char* unknown : {"future_option", "window_layout"}) ASSERT_TRUE(original.contains(unknown));

    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    auto loaded = pm.load_profile("Full");
    ASSERT_TRUE(loaded.ok());
    Settings s = load_settings(true, &*loaded);
    EXPECT_EQ(s.provider, "Anthropic (Claude)");
    EXPECT_EQ(s.api_key, "sk-ant-fixture");
    s.store_entered_fields();  // the entered fields show the stored values: nothing changes
    auto written = [&] {
        json back = profile_file("Full");
        back.erase("modified");
        return back;
    };
    ASSERT_TRUE(save_settings(s, pm, true, std::string("Full")).ok());
    EXPECT_EQ(written(), original);
    for (const SettingsFieldInfo& info : settings_fields()) {
        SCOPED_TRACE(info.key ? info.key : "(run only)");
        ASSERT_TRUE(write_setting(s, info.field, pm, true, std::string("Full")).ok());
        EXPECT_EQ(written(), original);
    }

    // Every kept field changed comes back changed after a restart: each is
    // written and each is read.
    Settings next = s;
    next.select_provider("OpenAI");
    next.api_key = "sk-open-new";
    next.model = "gpt-new";
    next.timeout = 120;
    next.call_cap = 3;
    next.requests_at_once = 6;
    next.fallback_model = "gpt-spare";
    next.crawl_threads = 5;
    next.custom_prompt = "Other {content}";
    next.avatar = "🦉";
    next.theme["accent_name"] = "Rose";
    next.dev_note_seen = false;
    next.disclaimer_acked = false;
    next.rules_acked = true;
    next.sound_enabled = false;
    next.sound_volume = 80;
    next.font_family = "Noto Mono";
    next.font_size = 14;
    next.backups_kept = 30;
    next.activation_open = false;
    next.notes = json::array();
    next.project_chest = json::array();
    next.session_stats["total_exports"] = 9;
    next.store_entered_fields();
    ASSERT_TRUE(save_settings(next, pm, true, std::string("Full")).ok());
    for (const SettingsFieldInfo& info : settings_fields()) {
        if (info.save == SettingsSave::AtOnce) {
            ASSERT_TRUE(write_setting(next, info.field, pm, true, std::string("Full")).ok());
        }
    }
    ProfileManager restarted;
    restarted.set_ephemeral_mode(false);
    auto again = restarted.load_profile("Full");
    ASSERT_TRUE(again.ok());
    const Settings back = load_settings(true, &*again);
    for (const SettingsFieldInfo& info : settings_fields()) {
        if (info.save == SettingsSave::RunOnly) continue;
        SCOPED_TRACE(info.key);
        EXPECT_TRUE(back.same(next, info.field));
        // The field did change (the custom address stays as it was).
        if (info.field != SettingsField::BaseUrls) {
            EXPECT_FALSE(back.same(s, info.field));
        }
    }
    EXPECT_EQ((*again)["future_option"], original["future_option"]);
}

TEST_F(AppConfigTest, SaveDefaultsAndEphemeralRuns) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    json profile = *pm.create_profile("P");
    Settings s = load_settings(true, &profile);
    enter(s, "OpenAI", "k");
    s.store_entered_fields();
    ASSERT_TRUE(save_settings(s, pm, true, std::string("P")).ok());
    const json saved = profile_file("P");
    EXPECT_EQ(saved["timeout"], 60);
    EXPECT_EQ(saved["call_cap"], 0);
    EXPECT_EQ(saved["crawl_threads"], 1);
    EXPECT_EQ(saved["fallback_model"], "");
    EXPECT_EQ(saved["project_chest"], json::array());
    for (const char* unset :
         {"session_stats", "sound_enabled", "font_size", "custom_prompt", "rules_acked", "requests_at_once"})
        EXPECT_FALSE(saved.contains(unset)) << unset;

    // An ephemeral run keeps everything in the run and writes no profile.
    ProfileManager eph;
    fs::remove_all(profiles);
    fs::create_directories(profiles);
    Settings e = load_settings(false, nullptr);
    enter(e, "Anthropic (Claude)", "sk-ant", "claude");
    e.timeout = 30;
    e.store_entered_fields();
    ASSERT_TRUE(save_settings(e, eph, false, std::nullopt).ok());
    EXPECT_EQ(e.keys["anthropic"], "sk-ant");
    EXPECT_EQ(e.provider, "Anthropic (Claude)");
    e.avatar = "icon:owl";
    EXPECT_FALSE(write_setting(e, SettingsField::Avatar, eph, false, std::nullopt));
    EXPECT_TRUE(fs::is_empty(profiles));
}

TEST_F(AppConfigTest, FailedProfileWriteIsReportedAndLogged) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);
    json profile = *pm.create_profile("P");
    Settings s = load_settings(true, &profile);
    // A non-empty folder where the file should go makes the write fail.
    fs::remove(profiles / "P.json");
    fs::create_directories(profiles / "P.json" / "blocker");

    enter(s, "OpenAI", "sk-new");
    s.store_entered_fields();
    auto r = save_settings(s, pm, true, std::string("P"));
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(logged("error", "Config save error: "));
    EXPECT_EQ(s.keys["openai"], "sk-new");  // the run keeps what was set
    s.rules_acked = true;
    EXPECT_FALSE(write_setting(s, SettingsField::RulesAcked, pm, true, std::string("P")));
}

TEST_F(AppConfigTest, CleanupRemovesKeysCopiedFromTheActiveProvider) {
    struct Case {
        const char* name;
        const char* config;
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
        EXPECT_EQ(cleanup_contaminated_keys(config["keys"], config["models"], "openai"), c.removed);
        EXPECT_EQ(config["keys"], json::parse(c.keys_after));
        EXPECT_EQ(config["models"], json::parse(c.models_after));
    }

    // The settings clean up after the active provider and show what is left.
    Settings s;
    s.provider = "DeepSeek";
    s.keys = json::parse(R"({"openai":"K","deepseek":"K"})");
    EXPECT_EQ(s.cleanup_contaminated(), 1);
    EXPECT_EQ(s.keys, json::parse(R"({"deepseek":"K"})"));
    EXPECT_EQ(s.api_key, "K");
    EXPECT_TRUE(logged("info", "🧹 Cleaned 1 contaminated provider entries"));
    STATUS_LOG().clear();
    EXPECT_EQ(s.cleanup_contaminated(), 0);
    EXPECT_TRUE(STATUS_LOG().records().empty());
}

TEST_F(AppConfigTest, AfterASwitchDirectWritesGoToTheNewProfileOnly) {
    ProfileManager pm;
    pm.set_ephemeral_mode(false);

    json b = *pm.create_profile("B");
    Settings settings_b = load_settings(true, &b);
    settings_b.notes = json::array({json{{"title", "b1"}}});
    ASSERT_TRUE(write_setting(settings_b, SettingsField::Notes, pm, true, std::string("B")));

    json a = *pm.create_profile("A");
    Settings s = load_settings(true, &a);
    s.notes = json::array({json{{"title", "a1"}}});
    ASSERT_TRUE(write_setting(s, SettingsField::Notes, pm, true, std::string("A")));

    // The switch: save the current profile, load the other, read its settings.
    enter(s, "OpenAI", "sk-a");
    s.store_entered_fields();
    ASSERT_TRUE(save_settings(s, pm, true, std::string("A")).ok());
    const std::string a_text = slurp(profiles / "A.json");
    auto loaded = pm.load_profile("B");
    ASSERT_TRUE(loaded.ok());
    s = load_settings(true, &*loaded);

    json notes = s.notes;
    notes.push_back(json{{"title", "b2"}});
    s.notes = notes;
    ASSERT_TRUE(write_setting(s, SettingsField::Notes, pm, true, std::string("B")));

    EXPECT_EQ(profile_file("B")["notes"], json::parse(R"([{"title":"b1"},{"title":"b2"}])"));
    EXPECT_EQ(slurp(profiles / "A.json"), a_text);
    EXPECT_EQ(profile_file("A")["notes"], json::parse(R"([{"title":"a1"}])"));
    EXPECT_FALSE(profile_file("B")["keys"].contains("openai"));
}
