/*
 * Feeds literal answers to split_analysis_answer and compares the ParsedEntry list that comes
 * back, with its names, keys and contents, to the list expected. The last test goes one step
 * further: make_treatise_entry turns parsed entries into lorebook entries, and add_entry stores
 * them under running uids. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/documents/answer_splitter.h"
#include "core/model/lorebook.h"

using namespace tw;

namespace {

using Keys = std::vector<std::string>;

}  // namespace

namespace tw {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParsedEntry. From the unnamed namespace above it would not be found, and a failed comparison
// would print raw bytes.
void PrintTo(const ParsedEntry& e, std::ostream* os) {
    *os << "{name: \"" << e.name << "\", keys: [";
    for (const auto& k : e.keys) *os << "\"" << k << "\" ";
    *os << "], content: \"" << e.content << "\"}";
}
}  // namespace tw

TEST(AnswerSplitter, DelimitedBlocks) {
    const std::string answer =
        "Entries:\n"
        "===ENTRY===\n"
        "NAME: Simon Riley\n"
        "KEYS: Simon, Ghost, , Story, The Tower, a, Hero\n"
        "CONTENT:\n"
        "  A quiet soldier who never removes his mask.  \n"
        "=== ENTRY ===\n"
        "NAME:\n"
        "   The Old Mill\n"
        "KEYS: mill\n"
        "CONTENT: A ruined mill by the river, haunted by memories.\n"
        "===\tENTRY\n===\n"
        "NAME: Too short\nKEYS: x\nCONTENT: tiny\n"
        "===ENTRY===\n"
        "Free text block without any labels at all, long enough.\n"
        "===entry===\n";
    // Four delimiters cut the answer into five pieces. The "Entries:" line ahead of the first one
    // and the block with the content "tiny" give no entry, which leaves three.
    const auto entries = split_analysis_answer(answer, "Character Profile");
    ASSERT_EQ(entries.size(), 3u);
    // Of the seven pieces between the commas, the blank one, "Story" and "a" drop out; the other
    // four are lower-cased and keep their order.
    EXPECT_EQ(entries[0], (ParsedEntry{"Simon Riley", Keys{"simon", "ghost", "the tower", "hero"},
                                       "A quiet soldier who never removes his mask."}));
    // A value may start on the line after its label, as this name does, or on the same line, as
    // this content does.
    EXPECT_EQ(entries[1], (ParsedEntry{"The Old Mill", Keys{"mill"},
                                       "A ruined mill by the river, haunted by memories."}));
    // The lower-case delimiter is not a delimiter; the block keeps it.
    EXPECT_EQ(entries[2], (ParsedEntry{"Character Profile", Keys{},
                                       "Free text block without any labels at all, long "
                                       "enough.\n===entry==="}));
}

TEST(AnswerSplitter, LabelsAreMatchedOnlyInCapitalsAtTheStart) {
    // The first block counts although no delimiter stands before it. Its lower-case "keys:" line
    // is no label, so the content starts there, and the CONTENT: after it is plain text.
    const auto entries = split_analysis_answer(
        "NAME: Lone Entry\nkeys: not, a, label\nCONTENT: should stay with the keys line\n"
        "===ENTRY===\n   Intro line first\nNAME: Not a name line here\nbody body body",
        "Locations & Settings");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Lone Entry");
    EXPECT_TRUE(entries[0].keys.empty());
    EXPECT_EQ(entries[0].content, "keys: not, a, label\nCONTENT: should stay with the keys line");
    // The intro line comes first, so the NAME: below it is no longer at the start and the fallback
    // name is used.
    EXPECT_EQ(entries[1].name, "Locations & Settings");
    EXPECT_EQ(entries[1].content, "Intro line first\nNAME: Not a name line here\nbody body body");
}

TEST(AnswerSplitter, WholeAnswerFallback) {
    struct Case {
        const char* label;
        std::string answer;
        std::vector<ParsedEntry> want;
    };
    // When no block is long enough, the whole answer becomes one entry under the fallback name.
    // This path filters keys differently from the block path: "a" survives here but is dropped in
    // DelimitedBlocks. Only the first keys line is taken out, so in " keys: A:B\nKEYS: c" the
    // second one becomes the content.
    const std::vector<Case> cases = {
        {"free prose keeps a KEYS line inside its content",
         "The story follows a knight.\nKEYS: knight\nShe rides north.",
         {{"Character Profile", {}, "The story follows a knight.\nKEYS: knight\nShe rides north."}}},
        {"short pieces fall back to the whole answer, KEYS line taken out",
         "KEYS: hero, Story, a, Character\na few words",
         {{"Character Profile", Keys{"hero", "a"}, "a few words"}}},
        {"the first keys line in any case, even indented",
         " keys: A:B\nKEYS: c",
         {{"Character Profile", Keys{"a:b"}, "KEYS: c"}}},
        {"only delimiters and short blocks",
         "===ENTRY===\nNAME: A\n===ENTRY===",
         {{"Character Profile", {}, "===ENTRY===\nNAME: A\n===ENTRY==="}}},
        {"blank answer", " \n\t ", {}},
        {"empty answer", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(split_analysis_answer(c.answer, "Character Profile"), c.want);
    }
}

TEST(AnswerSplitter, HostileInputIsLinearAndValid) {
    // Long runs of "=" and blanks after a near delimiter must not be rescanned.
    std::string answer = "===ENTRY===\nNAME: X\nCONTENT: " + std::string(20, 'c');
    // Scanning 2 Mi blanks again from each of 2 Mi "=" would take about 4.4e12 steps, so a
    // quadratic matcher shows up here as a test that hangs.
    answer += std::string(2 * 1024 * 1024, '=') + std::string(2 * 1024 * 1024, ' ') + "ENTRX===";
    const auto entries = split_analysis_answer(answer, "F");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "X");

    // The lone lead byte C3 becomes one U+FFFD, while FF and FE become one each.
    const auto bad = split_analysis_answer("NAME: Caf\xC3\nCONTENT: bytes \xFF\xFE and more text", "F");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].name, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(bad[0].content, "bytes \xEF\xBF\xBD\xEF\xBF\xBD and more text");
}

TEST(AnswerSplitter, TreatiseEntryAndKeyFallback) {
    Lorebook book;
    // The entries land at 7, 8 and 9, which shows that add_entry moves next_uid on after each
    // insertion.
    Uid next_uid = 7;
    const ParsedEntry with_keys{"Simon & Ghost - Brotherhood", Keys{"simon", "ghost"}, "c1"};
    const ParsedEntry no_keys{"Élise Marchand", {}, "c2"};
    const ParsedEntry no_word{"   ", {}, "c3"};
    add_entry(book, next_uid, make_treatise_entry(with_keys, "relationships", "model-x"));
    add_entry(book, next_uid, make_treatise_entry(no_keys, "character_profile", "model-x"));
    add_entry(book, next_uid, make_treatise_entry(no_word, "items", "model-x"));
    ASSERT_EQ(book.size(), 3u);
    const Entry& a = book.at(7);
    EXPECT_EQ(a["uid"], 7);
    EXPECT_EQ(a["displayIndex"], 7);
    EXPECT_EQ(a["comment"], "Simon & Ghost - Brotherhood");
    EXPECT_EQ(a["content"], "c1");
    EXPECT_EQ(a["key"], json::parse(R"(["simon","ghost"])"));
    EXPECT_EQ(a["_provenance"],
              json::parse(R"({"extraction_method":"treatise_analysis","analysis_type":"relationships",
                             "is_ai_generated":true,"ai_model":"model-x"})"));
    EXPECT_EQ(a["order"], 100);  // the rest of the template is there
    // Without keys, the first word of the name is used in lower case, and the folding covers
    // letters beyond ASCII. A blank name has no word to offer, so the next entry gets an empty
    // list.
    EXPECT_EQ(book.at(8)["key"], json::parse(R"(["élise"])"));
    EXPECT_EQ(book.at(9)["key"], json::array());

    // Free prose under the Character Profiles fallback gets the key "character".
    const auto prose = split_analysis_answer("A long answer of free prose about the hero.",
                                             find_treatise_item("character_profile")->fallback_name);
    EXPECT_EQ(make_treatise_entry(prose.at(0), "character_profile", "m")["key"],
              json::parse(R"(["character"])"));
    EXPECT_STREQ(find_treatise_item("vehicles")->fallback_name, "Vehicles & Transport");
    // An unknown id gives a null pointer, so the result may be dereferenced directly, as above,
    // only for ids known to exist.
    EXPECT_EQ(find_treatise_item("nope"), nullptr);
}
