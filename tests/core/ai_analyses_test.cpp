// The AI Brain's AI analyses before and after the request: what each prompt
// holds (scope, entry limits, cuts, skipped empty contents), the refusals
// that send nothing, the colours of answer lines and the glossary entry.
#include <gtest/gtest.h>

#include <string>

#include "core/analyses/ai_analyses.h"
#include "core/model/lorebook.h"

using namespace tw;

namespace {

// Entries are named E0, E1 and so on, with the keys k0, k1 and a key x that they share. add_entry
// hands out the uids from `next`, so entry Ei has uid i, and the tests pick entries by that
// number.
Lorebook book_of(int n, const std::string& content = "text") {
    Lorebook book;
    Uid next = 0;
    for (int i = 0; i < n; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "E" + std::to_string(i);
        e["content"] = content;
        e["key"] = json::array({"k" + std::to_string(i), "x"});
        add_entry(book, next, std::move(e));
    }
    return book;
}

// Plain substring search. A search for one entry needs the closing bracket or the text after the
// name, since a bare E2 would also be found in E20.
bool mentions(const std::string& prompt, const std::string& item) {
    return prompt.find(item) != std::string::npos;
}

}  // namespace

TEST(AiAnalyses, RefusalsSendNothing) {
    Lorebook empty;
    Lorebook blank = book_of(2, "");
    struct Case {
        AiAnalysisRequest request;
        const char* refusal;
    };
    // The order of the checks shows here. A current-entry request with no uid, or with uid 99 in a
    // book of two, is told to select an entry although the book has no content either, so the
    // selection is checked before the content. Uid 1 exists and gets as far as the content check.
    const Case cases[] = {
        {build_tone_request(empty, {}, "Neutral"), "⚠ No entries to analyze"},
        {build_proofread_request(empty, {}), "⚠ No entries to proofread"},
        {build_glossary_request(empty), "⚠ No entries to build glossary from"},
        {build_gaps_request(empty), "⚠ No entries to analyze"},
        {build_tone_request(blank, {true, std::nullopt}, "Neutral"), "⚠ Select an entry first (Editor tab)"},
        {build_proofread_request(blank, {true, Uid{99}}), "⚠ Select an entry first (Editor tab)"},
        {build_tone_request(blank, {true, Uid{1}}, "Neutral"), "⚠ Entries have no content"},
        {build_proofread_request(blank, {}), "⚠ Entries have no content"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.refusal, c.refusal);
        EXPECT_TRUE(c.request.prompt.empty());
    }
    // The glossary is still asked for when no entry has a name.
    Lorebook unnamed = book_of(1);
    unnamed.edit(0)->erase("comment");
    EXPECT_FALSE(build_glossary_request(unnamed).refused());
}

TEST(AiAnalyses, PromptsTakeTheirLimitsInLorebookOrder) {
    // 30 entries, the third without content: it is skipped but still counts
    // toward the first 25 (tone) or 20 (proofreading).
    Lorebook book = book_of(30, std::string(600, 'a') + "TAIL");
    (*book.edit(2))["content"] = "";
    // The content is 604 characters long, so the 300 kept for tone and the 500 kept for
    // proofreading both end before TAIL.
    const auto tone = build_tone_request(book, {}, "Sarcastic Bard");
    ASSERT_FALSE(tone.refused());
    EXPECT_EQ(tone.title, "Tone Analysis");
    // rfind with start position 0 can match nowhere but at the beginning, so a result of 0 means
    // the prompt starts with this text.
    EXPECT_EQ(
        tone.prompt.rfind(
            "You are a writing tone analyst. The user's lorebook is set to 'Sarcastic Bard' tone.\n\n", 0),
        0u);
    EXPECT_TRUE(mentions(tone.prompt, "[E0]: " + std::string(300, 'a') + "\n---\n[E1]: "));
    // The first 25 entries are E0 to E24. If the empty E2 did not count, E25 would move into the
    // prompt.
    EXPECT_TRUE(mentions(tone.prompt, "[E24]"));
    EXPECT_FALSE(mentions(tone.prompt, "[E2]"));
    EXPECT_FALSE(mentions(tone.prompt, "[E25]"));
    EXPECT_FALSE(mentions(tone.prompt, "TAIL"));

    const auto proof = build_proofread_request(book, {});
    EXPECT_TRUE(mentions(proof.prompt, "Entries:\n[E0]:\n" + std::string(500, 'a') + "\n\n---\n\n[E1]:\n"));
    EXPECT_TRUE(mentions(proof.prompt, "[E19]"));
    EXPECT_FALSE(mentions(proof.prompt, "[E20]"));

    // Current-entry scope: that entry alone.
    const auto one = build_tone_request(book, {true, Uid{7}}, "Neutral");
    EXPECT_TRUE(mentions(one.prompt, "Entries:\n[E7]: "));
    EXPECT_FALSE(mentions(one.prompt, "[E0]"));

    // Glossary: 50 named lines of 200 characters; gaps: 60 names, 15 samples.
    Lorebook big = book_of(70, std::string(250, 'b'));
    (*big.edit(0))["comment"] = "";
    // Here the nameless entry 0 takes up no place, unlike the empty E2 in the tone prompt: the 50
    // lines are E1 to E50, although E50 is the 51st entry.
    const auto gloss = build_glossary_request(big);
    EXPECT_TRUE(
        mentions(gloss.prompt, "Entries:\nE1 (keys: k1, x): " + std::string(200, 'b') + "\nE2 (keys:"));
    EXPECT_TRUE(mentions(gloss.prompt, "\nE50 (keys"));
    EXPECT_FALSE(mentions(gloss.prompt, "E51 (keys"));
    // The nameless entry is passed over here too, so the 60 names are E1 to E60. A sample keeps
    // its 250 letters, where the glossary cuts them to 200.
    const auto gaps = build_gaps_request(big);
    EXPECT_TRUE(mentions(gaps.prompt, "Current entries:\n• E1 (keys: k1, x)\n• E2 (keys: k2, x)\n"));
    EXPECT_TRUE(mentions(gaps.prompt,
                         "• E60 (keys: k60, x)\n\nSample content:\n" + std::string(250, 'b') + "\n---\n"));
    EXPECT_FALSE(mentions(gaps.prompt, "E61"));
    const auto sample_count = [&] {
        std::size_t n = 0, at = gaps.prompt.find("Sample content:");
        while ((at = gaps.prompt.find(std::string(250, 'b'), at)) != std::string::npos) ++n, at += 250;
        return n;
    }();
    EXPECT_EQ(sample_count, 15u);
}

TEST(AiAnalyses, AnswerLineColours) {
    using T = AnswerTone;
    struct Case {
        T (*rule)(const std::string&);
        const char* line;
        T tone;
    };
    // Some lines fit two rules, and the order of the tests inside a rule function decides.
    // MISMATCH contains MATCH, so the mismatch has to be looked for first, or it would come out as
    // a success. Letter case does not matter, and "high stakes" is coloured like HIGH PRIORITY
    // without the emoji.
    const Case cases[] = {
        {tone_line_tone, "Iron Duke | dramatic | MISMATCH", T::Warning},
        {tone_line_tone, "Iron Duke | dramatic | MATCH", T::Success},
        {tone_line_tone, "overall: mismatched in places", T::Warning},
        {tone_line_tone, "Overall the book is calm.", T::Plain},
        {proofread_line_tone, "Iron Duke: ✓ Clean", T::Success},
        {proofread_line_tone, "  - Issue: its → Suggestion: it's", T::Warning},  // arrow before issue
        {proofread_line_tone, "  - Issue: comma splice", T::Error},
        {proofread_line_tone, "Spelling ERROR here", T::Error},
        {proofread_line_tone, "Iron Duke:", T::Plain},
        {gaps_line_tone, "🔴 HIGH PRIORITY (frequently referenced, no entry):", T::Error},
        {gaps_line_tone, "high stakes", T::Error},
        {gaps_line_tone, "🟡 MEDIUM PRIORITY", T::Warning},
        {gaps_line_tone, "🟢 SUGGESTIONS", T::Success},
        {gaps_line_tone, "  - Morvath: named five times", T::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rule(c.line), c.tone) << c.line;
    // Lines are trimmed, blank ones are dropped, and the carriage return of a Windows line end
    // leaves no trace.
    EXPECT_EQ(answer_lines("  one \n\n\t\n two\r\nthree"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(answer_lines("").empty());
}

TEST(AiAnalyses, GlossaryEntry) {
    const Entry e = make_glossary_entry("A: b", 12, "OpenAI", "gpt-x");
    EXPECT_EQ(e["uid"], 12);
    EXPECT_EQ(e["displayIndex"], 12);
    EXPECT_EQ(e["comment"], "📖 Glossary");
    EXPECT_EQ(e["content"], "A: b");
    EXPECT_EQ(e["key"], json::array({"glossary", "terms", "definitions"}));
    EXPECT_EQ(e["_provenance"], (json{{"source", "ai_brain_glossary"},
                                      {"is_ai_generated", true},
                                      {"ai_provider", "OpenAI"},
                                      {"ai_model", "gpt-x"}}));
    // Every other field as in a default entry.
    Entry rest = e, def = make_default_entry();
    for (const char* k : {"uid", "displayIndex", "comment", "content", "key", "_provenance"}) {
        rest.erase(k);
        def.erase(k);
    }
    EXPECT_EQ(rest, def);
}
