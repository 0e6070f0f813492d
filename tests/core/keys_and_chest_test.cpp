// The project chest (bound, order, odd items, file states) and the API key
// vault (keys moving between the profile file and a secret store).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/config/app_config.h"
#include "core/config/key_store.h"
#include "core/config/profile_manager.h"
#include "core/config/project_chest.h"
#include "support/temp_home.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> chest_paths(const json& chest) {
    std::vector<std::string> out;
    for (const ChestItem& item : chest_items(chest)) out.push_back(item.path);
    return out;
}

}  // namespace

// --- project chest ---------------------------------------------------------------------

TEST(ProjectChest, KeepsTheNewestTwentyOldestFirstAndUpdatesInPlace) {
    json chest = json::array();
    for (int i = 0; i < 21; ++i) add_to_chest(chest, "/p/project" + std::to_string(i) + ".json", i, "t");
    const auto paths = chest_paths(chest);
    ASSERT_EQ(paths.size(), PROJECT_CHEST_LIMIT);
    EXPECT_EQ(paths.front(), "/p/project1.json");  // the oldest one left
    EXPECT_EQ(paths.back(), "/p/project20.json");

    // Adding a listed path again updates its count and keeps its place and date.
    add_to_chest(chest, "/p/project5.json", 99, "later");
    const auto items = chest_items(chest);
    ASSERT_EQ(items.size(), PROJECT_CHEST_LIMIT);
    EXPECT_EQ(items[4].path, "/p/project5.json");
    EXPECT_EQ(items[4].entry_count, 99);
    EXPECT_EQ(items[4].added, "t");

    EXPECT_TRUE(remove_from_chest(chest, "/p/project5.json"));
    EXPECT_FALSE(remove_from_chest(chest, "/p/project5.json"));
    EXPECT_EQ(chest_items(chest).size(), PROJECT_CHEST_LIMIT - 1);
}

TEST(ProjectChest, HandWrittenItemsAreReadWithoutFailing) {
    const json chest = json::parse(R"([
        {"path": "/a/one.json", "name": "one.json", "entry_count": 3},
        "not an item", {"name": "no path"}, {"path": ""}, {"path": 7},
        {"path": "/b/two.twproj"}
    ])");
    const auto items = chest_items(chest);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].name, "two.twproj");
    EXPECT_FALSE(items[1].entry_count.has_value());
    EXPECT_EQ(chest_row_text(items[1], ChestFileState::Ok), "📁 two.twproj (? entries)");
    EXPECT_EQ(chest_row_text(items[0], ChestFileState::Missing), "📁 one.json (3 entries)  ⚠ missing");
    EXPECT_TRUE(chest_items(json("not a list")).empty());

    json not_a_list = json::object();
    add_to_chest(not_a_list, "/c.json", 1, "t");
    EXPECT_EQ(chest_paths(not_a_list), std::vector<std::string>{"/c.json"});
}

TEST(ProjectChest, FileStatesAndReplacement) {
    test::TempHome home;
    const fs::path file = home.path() / "p.json";
    std::ofstream(file) << "{}";
    EXPECT_EQ(chest_file_state(file), ChestFileState::Ok);
    EXPECT_EQ(chest_file_state(home.path() / "gone.json"), ChestFileState::Missing);
    EXPECT_EQ(chest_file_state(home.path()), ChestFileState::NotAFile);
    EXPECT_TRUE(save_would_replace(file));
    EXPECT_FALSE(save_would_replace(home.path() / "new.json"));
    for (auto state : {ChestFileState::Missing, ChestFileState::Unreadable, ChestFileState::NotAFile})
        EXPECT_FALSE(chest_problem_text(state).empty());
    if (::geteuid() != 0) {  // root reads every file
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(chest_file_state(file), ChestFileState::Unreadable);
    }
}

// --- key vault -------------------------------------------------------------------------

namespace {

// A store that refuses writes for one account, as a keyring that is locked
// for one item would.
class PickyStore : public MemorySecretStore {
public:
    std::string refuse;
    Status write(const std::string& account, const std::string& secret, std::string* error) override {
        if (account == refuse) {
            if (error) *error = "refused";
            return Status::Failed;
        }
        return MemorySecretStore::write(account, secret, error);
    }
};

}  // namespace

TEST(KeyVault, KeysOfTheFileMoveIntoTheStoreAndLeaveTheFile) {
    MemorySecretStore store;
    KeyVault vault(&store);
    json profile = {{"keys", {{"openai", "sk-1"}, {"anthropic", "sk-2"}, {"empty", ""}}}};
    json keys = profile["keys"];
    EXPECT_TRUE(vault.load(keys, profile, "Ana"));
    EXPECT_EQ(store.secrets.at("Ana/openai"), "sk-1");
    EXPECT_EQ(store.secrets.at("Ana/anthropic"), "sk-2");

    vault.place(profile, keys, "Ana");
    EXPECT_TRUE(profile["keys"].empty());
    EXPECT_EQ(listed_keyring_ids(profile), (std::vector<std::string>{"openai", "anthropic"}));
    EXPECT_EQ(vault.location("openai", true, true), KeyLocation::Keyring);

    // The next run reads them back from the store alone.
    KeyVault next(&store);
    json fresh = profile["keys"];
    EXPECT_FALSE(next.load(fresh, profile, "Ana"));
    EXPECT_EQ(fresh["openai"], "sk-1");
    EXPECT_EQ(fresh["anthropic"], "sk-2");

    // A key changed in the map is written again; a key removed leaves the store.
    fresh["openai"] = "sk-new";
    fresh.erase("anthropic");
    next.place(profile, fresh, "Ana");
    EXPECT_EQ(store.secrets.at("Ana/openai"), "sk-new");
    EXPECT_FALSE(store.secrets.count("Ana/anthropic"));
    EXPECT_EQ(listed_keyring_ids(profile), std::vector<std::string>{"openai"});
}

TEST(KeyVault, AKeyTheStoreDidNotConfirmStaysInTheFile) {
    PickyStore store;
    store.refuse = "Ana/anthropic";
    KeyVault vault(&store);
    json profile = {{"keys", {{"openai", "sk-1"}, {"anthropic", "sk-2"}}}};
    json keys = profile["keys"];
    vault.load(keys, profile, "Ana");
    vault.place(profile, keys, "Ana");
    // After the refusal the vault stops asking, so later keys stay in the file too.
    EXPECT_EQ(profile["keys"], json({{"anthropic", "sk-2"}}));
    EXPECT_EQ(listed_keyring_ids(profile), std::vector<std::string>{"openai"});
    EXPECT_EQ(vault.location("anthropic", true, true), KeyLocation::ProfileFile);
}

TEST(KeyVault, WithoutAnAnsweringStoreKeysStayInTheFileAndListedOnesStayListed) {
    MemorySecretStore store;
    store.secrets["Ana/openai"] = "sk-kept";
    store.failing = true;
    KeyVault vault(&store);
    json profile = {{"keys", {{"gemini", "g-1"}}}, {KEYRING_KEYS_FIELD, {"openai"}}};
    json keys = profile["keys"];
    EXPECT_FALSE(vault.load(keys, profile, "Ana"));
    EXPECT_FALSE(keys.contains("openai"));
    EXPECT_EQ(vault.location("openai", false, true), KeyLocation::KeyringUnreadable);
    EXPECT_EQ(vault.location("gemini", true, true), KeyLocation::ProfileFile);

    vault.place(profile, keys, "Ana");
    EXPECT_EQ(profile["keys"], json({{"gemini", "g-1"}}));
    // The unreadable key is still named, so a later run with the service finds it.
    EXPECT_EQ(listed_keyring_ids(profile), std::vector<std::string>{"openai"});
    EXPECT_EQ(store.secrets.at("Ana/openai"), "sk-kept");
    EXPECT_EQ(store.writes, 0);
}

TEST(KeyVault, NoStoreRunOnlyAndForgetting) {
    KeyVault none;
    json profile = {{"keys", {{"openai", "sk-1"}}}};
    json keys = profile["keys"];
    EXPECT_FALSE(none.load(keys, profile, "Ana"));
    none.place(profile, keys, "Ana");
    EXPECT_EQ(profile["keys"], json({{"openai", "sk-1"}}));
    EXPECT_FALSE(profile.contains(KEYRING_KEYS_FIELD));
    EXPECT_EQ(none.location("openai", true, false), KeyLocation::RunOnly);
    EXPECT_EQ(none.location("openai", false, true), KeyLocation::None);

    MemorySecretStore store;
    store.secrets = {{"Ana/openai", "a"}, {"Ana/custom", "b"}, {"Bo/openai", "c"}};
    KeyVault vault(&store);
    EXPECT_EQ(vault.forget_profile("Ana", {"openai", "custom", "gemini"}), 2);
    EXPECT_EQ(store.secrets.size(), 1u);
}

TEST(KeyVault, SaveConfigWritesNoKeyIntoTheFileWhenTheStoreTakesIt) {
    test::TempHome home;
    ProfileManager pm(home.settings_dir());
    pm.set_ephemeral_mode(false);
    ASSERT_TRUE(pm.create_profile("Ana").ok());
    MemorySecretStore store;
    KeyVault vault(&store);
    Settings settings = load_settings(true, &*pm.load_profile("Ana"));
    settings.api_key = "sk-secret-123";
    settings.store_entered_fields();
    ASSERT_TRUE(save_settings(settings, pm, true, std::string("Ana"), &vault).ok());
    EXPECT_EQ(test::slurp(pm.profile_path("Ana")).find("sk-secret-123"), std::string::npos);
    EXPECT_EQ(store.secrets.at("Ana/openai"), "sk-secret-123");
    EXPECT_EQ(settings.keys["openai"], "sk-secret-123");  // the run keeps using it

    // Without a store the file keeps the key, readable by its owner only.
    store.failing = true;
    KeyVault failing(&store);
    settings.api_key = "sk-other";
    settings.store_entered_fields();
    ASSERT_TRUE(save_settings(settings, pm, true, std::string("Ana"), &failing).ok());
    EXPECT_NE(test::slurp(pm.profile_path("Ana")).find("sk-other"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(pm.profile_path("Ana").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
