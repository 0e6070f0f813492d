// The front-end rules against SillyTavern's own World Info engine: one table
// of cases per rule (and some combined), each a world and chats whose
// expected activation lists, order included, were recorded from SillyTavern
// 1.19 (scripts/st_differential.sh --record). The worlds go in as a
// SillyTavern file does, through the lorebook import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats/import_lorebook.h"
#include "core/simulate/lore_simulator.h"
#include "support/test_data.h"

using namespace tw;

namespace {

// SillyTavern without a character reads {{char}} as this name.
constexpr const char* NO_CHARACTER = "SillyTavern System";

SimulatorOptions options_of(const json& args) {
    SimulatorOptions o;
    o.rules = SimulatorRules::FrontEnd;
    o.char_name = NO_CHARACTER;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        const std::string name = args[i].get<std::string>();
        const int value = std::stoi(args[i + 1].get<std::string>());
        if (name == "--scan-depth") o.scan_depth = value;
        else if (name == "--max-recursion") o.max_recursion = value;
        else if (name == "--budget") o.token_budget = value;
    }
    return o;
}

}  // namespace

TEST(SillyTavernActivation, RecordedCasesPerRule) {
    const json tables = json::parse(test::read_fixture("simulate/st_activation_cases.json"));
    ASSERT_TRUE(tables.is_array());
    ASSERT_FALSE(tables.empty());
    for (const auto& table : tables) {
        const std::string rule = table.at("rule").get<std::string>();
        Lorebook book;
        Uid next_uid = 0;
        auto imported = import_lorebook_text(table.at("world").dump(), "world.json", book, next_uid);
        ASSERT_TRUE(imported) << rule;
        for (const auto& run : table.at("runs")) {
            ASSERT_TRUE(run.contains("expected")) << rule << ": not recorded";
            std::vector<std::string> messages = run.at("messages").get<std::vector<std::string>>();
            const auto result =
                simulate_lore(book, messages, options_of(run.at("args")), seeded_percent_draw(1));
            // Entries are named "E<uid in the file>"; the import gives them
            // uids of its own.
            json got = json::array();
            for (const auto& a : result.activated) got.push_back(std::stoll(a.name.substr(1)));
            EXPECT_EQ(got, run.at("expected")) << rule << " / " << run.at("name").get<std::string>();
        }
    }
}
