/*
 * Checks that chat logs in several forms (JSONL, JSON, speaker transcripts and plain paragraphs)
 * become one list of messages plus metadata. parse_chat_log picks the form from the text and an
 * optional hint, and text that fits no chat form comes back as paragraphs under numbered speakers.
 * Fixture files cover whole chats, inline strings cover the borders between forms, and later tests
 * cover damaged bytes, very large input and the helpers that work on parsed messages. Tests that
 * read the shared status log clear it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chat/chat_parser.h"
#include "core/helpers/logs.h"
#include "support/test_data.h"

using namespace tw;

namespace {

// Flattening the messages lets one comparison check count, order and content together, and a
// failure prints the complete list.
std::vector<std::string> names_of(const std::vector<ChatMessage>& msgs) {
    std::vector<std::string> out;
    for (const auto& m : msgs) out.push_back(m.name);
    return out;
}

std::vector<std::string> texts_of(const std::vector<ChatMessage>& msgs) {
    std::vector<std::string> out;
    for (const auto& m : msgs) out.push_back(m.text);
    return out;
}

// Compares the whole message, so the count inside "Parsed JSONL: 1 messages" is checked too.
bool logged(const std::string& message) {
    for (const auto& r : STATUS_LOG().records()) {
        if (r.message == message) return true;
    }
    return false;
}

}  // namespace

TEST(ChatParserFiles, TavernJsonlGivesHeaderAndGreeting) {
    struct Case {
        const char* file;
        const char* character;
        const char* send_date;  // a number in the file
        const char* text_start;
    };
    const Case cases[] = {
        {"tavern_greeting.jsonl", "Wren", "1700000004567", "*Wren looks up from the map table.*"},
        {"tavern_story_mode.jsonl", "Lamplighter (Story)", "1700000100500",
         "The lamps on Gutter Lane went out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Both files produce the same log line, so without this the record of the first would
        // satisfy the check for the second.
        STATUS_LOG().clear();
        const auto r = parse_chat_log(tw::test::read_fixture(std::string("chats/") + c.file));
        // The file's header object goes into the metadata and is not counted as a message. This is
        // an ASSERT because messages[0] is read below.
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.metadata.value("user_name", ""), "You");
        EXPECT_EQ(r.metadata.value("character_name", ""), c.character);
        const auto& m = r.messages[0];
        EXPECT_EQ(m.name, c.character);
        EXPECT_FALSE(m.is_user);
        EXPECT_EQ(m.text.rfind(c.text_start, 0), 0u) << m.text;
        // A numeric send_date must come out as its plain digits, with no exponent and no rounding.
        EXPECT_EQ(m.timestamp, c.send_date);
        EXPECT_EQ(extract_character_names(r.messages), std::vector<std::string>{c.character});
        EXPECT_TRUE(logged("Parsed JSONL: 1 messages"));
    }
    const auto story = parse_chat_log(tw::test::read_fixture("chats/tavern_story_mode.jsonl"));
    EXPECT_EQ(story.metadata.value("mode", ""), "story");
    ASSERT_EQ(story.messages.size(), 1u);
    // Searches across the paragraph break, since a parser that split or joined paragraphs would
    // still pass the prefix check above.
    EXPECT_NE(story.messages[0].text.find("out one by one.\n\nI climbed"), std::string::npos);
}

TEST(ChatParserFiles, ChatsAndTranscriptsOfEachForm) {
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::string> texts;
        // Where this comes from depends on the form: the JSON chats mark the user themselves,
        // while a transcript has no such mark, so its speakers are all false.
        std::vector<bool> is_user;
    };
    const Case cases[] = {
        // Swipes and extras are not messages; the empty last turn is dropped.
        {"sillytavern_chat.jsonl",
         {"Wren", "Ash", "Wren"},
         {"The ferry is gone. We walk.", "How far is Vellmoor?", "Two days, if the causeway holds."},
         {false, true, false}},
        {"chat_export.json",
         {"user", "assistant", "Narrator"},
         {"What does the lamp seller want?", "Moth wax, and a story she has not heard.",
          "A bell rings somewhere."},
         {true, false, false}},
        {"transcript_colon.txt",
         {"Wren", "Ash", "Wren"},
         {"The causeway floods at noon.\nWe should hurry.", "Then why are we stopping?",
          "Because the eels are out, and they bite."},
         {false, false, false}},
        {"transcript_brackets.txt",
         {"Keeper", "Stranger", "Keeper"},
         {"Lamp's lit. Who's there?", "A friend of Maren's.", "Maren has no friends.\nOnly creditors."},
         {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = parse_chat_log(tw::test::read_fixture(std::string("chats/") + c.file));
        EXPECT_EQ(names_of(r.messages), c.names);
        EXPECT_EQ(texts_of(r.messages), c.texts);
        std::vector<bool> users;
        for (const auto& m : r.messages) users.push_back(m.is_user);
        EXPECT_EQ(users, c.is_user);
    }
    const auto st = parse_chat_log(tw::test::read_fixture("chats/sillytavern_chat.jsonl"));
    // Compares the whole object, so nested chat_metadata must survive and no message field may
    // leak in.
    EXPECT_EQ(st.metadata, json::parse(R"({"user_name": "Ash", "character_name": "Wren",
                                            "create_date": "2024-03-09@18h22m10s",
                                            "chat_metadata": {"note_prompt": "", "note_depth": 4}})"));
    ASSERT_EQ(st.messages.size(), 3u);
    // A textual send_date is kept as written and not converted to a common format.
    EXPECT_EQ(st.messages[1].timestamp, "March 9, 2024 6:23pm");
    const auto exported = parse_chat_log(tw::test::read_fixture("chats/chat_export.json"));
    EXPECT_EQ(exported.metadata, json::parse(R"({"title": "Night market", "created": "2024-05-01"})"));
}

// The recorded chats made by others, when present.
TEST(CorpusChatParser, TavernJsonlFilesGiveHeaderAndGreeting) {
    TW_REQUIRE_CORPUS();
    struct Case {
        const char* file;
        const char* character;
        const char* send_date;
        const char* text_start;
    };
    const Case cases[] = {
        {"tavernai_Aqua_1673181146000.jsonl", "Aqua", "1674563371558",
         "*I am in the town square at a city named \"Axel\"."},
        {"tavernai_Megumin_1673323621108.jsonl", "Megumin", "", "*It was day, the weather"},
        {"tavernai_City_Explorer_story_mode_1687599323821.jsonl", "City Explorer (Story)", "1687679353368",
         "The sunlight glared through the dusty window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto r = parse_chat_log(tw::test::read_corpus(std::string("chats/") + c.file));
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.metadata.value("user_name", ""), "You");
        EXPECT_EQ(r.metadata.value("character_name", ""), c.character);
        const auto& m = r.messages[0];
        EXPECT_EQ(m.name, c.character);
        EXPECT_FALSE(m.is_user);
        EXPECT_EQ(m.text.rfind(c.text_start, 0), 0u) << m.text.substr(0, 80);
        // An empty expected date means that the exact value is not checked for that file; the line
        // after this block still requires some timestamp.
        if (*c.send_date) {
            EXPECT_EQ(m.timestamp, c.send_date);
        }
        EXPECT_FALSE(m.timestamp.empty());
        EXPECT_EQ(extract_character_names(r.messages), std::vector<std::string>{c.character});
    }
    STATUS_LOG().clear();
    const auto r =
        parse_chat_log(tw::test::read_corpus("chats/tavernai_City_Explorer_story_mode_1687599323821.jsonl"));
    EXPECT_EQ(r.metadata.value("mode", ""), "story");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].text.find("\n\n"), std::string::npos);  // paragraphs kept
    EXPECT_TRUE(logged("Parsed JSONL: 1 messages"));
}

// JSONL reading tolerates blank lines, unreadable lines and empty messages, which are skipped one
// by one. A line that is valid JSON but not an object, such as [1,2], instead makes the parser
// give up JSONL for the whole text. Falling back keeps the complete input as text, so nothing the
// user pasted is lost.
TEST(ChatParserDetection, ShapesAndFallbacks) {
    struct Case {
        const char* label;
        std::string text;
        // Empty leaves the choice to detection. "text" keeps even valid JSON as text, while "json"
        // is only a preference: a transcript given with it is still read as a transcript.
        std::string hint;
        std::vector<std::string> names;
        std::vector<std::string> texts;
    };
    // The checks after the loop use cases[0] and cases[2] by index, so new entries belong after
    // the first three. The cases with 1e400 matter because a double ends near 1.8e308: in a later
    // JSONL line the number costs only that line, but in the first line or in a JSON chat it sends
    // the whole text to the plain reader. Speaker lines need to number at least three; two are
    // taken as an ordinary paragraph.
    const std::vector<Case> cases = {
        {"jsonl header and messages",
         "{\"user_name\":\"Ann\",\"character_name\":\"Rook\"}\n"
         "{\"name\":\"Rook\",\"is_user\":false,\"send_date\":\"t1\",\"mes\":\"Hello.\"}\n"
         "\n"
         "not json at all\n"
         "{\"name\":\"Ann\",\"is_user\":true,\"send_date\":\"t2\",\"mes\":\"Hi.\"}\n"
         "{\"name\":\"Ann\",\"mes\":\"\"}",
         "",
         {"Rook", "Ann"},
         {"Hello.", "Hi."}},
        {"single jsonl line is not jsonl and not a json chat",
         "{\"name\":\"Rook\",\"mes\":\"Hello there.\"}",
         "",
         {"Speaker 1"},
         {"{\"name\":\"Rook\",\"mes\":\"Hello there.\"}"}},
        {"json object with chat as object, member order",
         R"({"title":"T","chat":{"z":{"sender":"Zed","message":"one"},"a":{"role":"user","content":"two"}},"data":[1]})",
         "",
         {"Zed", "user"},
         {"one", "two"}},
        {"json array of texts keeps empty ones",
         R"(["alpha","", "gamma", 5, null])",
         "",
         {"Unknown", "Unknown", "Unknown"},
         {"alpha", "", "gamma"}},
        {"json: present name wins even when empty, empty text dropped",
         R"({"messages":[{"name":"","sender":"S","mes":"kept"},{"name":"X","mes":""}]})",
         "",
         {""},
         {"kept"}},
        {"jsonl line that is json but no object abandons jsonl",
         "{\"user_name\":\"U\"}\n{\"name\":\"A\",\"mes\":\"a\"}\n[1,2]",
         "",
         {"Speaker 1"},
         {"{\"user_name\":\"U\"}\n{\"name\":\"A\",\"mes\":\"a\"}\n[1,2]"}},
        {"two colon lines are one paragraph",
         "Bob: hi there\nAnn: hello",
         "",
         {"Speaker 1"},
         {"Bob: hi there\nAnn: hello"}},
        {"three colon lines are a chat",
         "Bob: hi there\nAnn: hello\nBob: how are you?",
         "",
         {"Bob", "Ann", "Bob"},
         {"hi there", "hello", "how are you?"}},
        {"bracket form with multi-line messages",
         "[Ann] first line\nsecond line\n[Bob]   reply\n[Ann] again",
         "",
         {"Ann", "Bob", "Ann"},
         {"first line\nsecond line", "reply", "again"}},
        {"angle form", "<Ann> a\n<Bob> b\n<Cy> c", "", {"Ann", "Bob", "Cy"}, {"a", "b", "c"}},
        {"hint text skips json", R"(["a","b","c"])", "text", {"Speaker 1"}, {R"(["a","b","c"])"}},
        {"hint json on a transcript", "A: x\nB: y\nC: z", "json", {"A", "B", "C"}, {"x", "y", "z"}},
        {"jsonl line with a number no double holds is skipped like other unreadable lines",
         "{\"user_name\":\"Ann\"}\n{\"name\":\"Rook\",\"mes\":\"a\"}\n"
         "{\"name\":\"Ann\",\"mes\":\"b\",\"gen_id\":1e400}\n{\"name\":\"Ann\",\"mes\":\"c\"}",
         "",
         {"Rook", "Ann"},
         {"a", "c"}},
        {"first jsonl line out of range: read as text",
         "{\"n\":-1e400}\n{\"name\":\"A\",\"mes\":\"a\"}",
         "",
         {"Speaker 1"},
         {"{\"n\":-1e400}\n{\"name\":\"A\",\"mes\":\"a\"}"}},
        {"json chat holding 1e400 is read as text",
         R"({"messages":[{"name":"A","mes":"x","extra":1e400}]})",
         "",
         {"Speaker 1"},
         {R"({"messages":[{"name":"A","mes":"x","extra":1e400}]})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = parse_chat_log(c.text, c.hint);
        EXPECT_EQ(names_of(r.messages), c.names);
        EXPECT_EQ(texts_of(r.messages), c.texts);
    }
    const auto jl = parse_chat_log(cases[0].text);
    EXPECT_EQ(jl.metadata, json::parse(R"({"user_name":"Ann","character_name":"Rook"})"));
    EXPECT_TRUE(jl.messages[1].is_user);
    EXPECT_EQ(jl.messages[1].timestamp, "t2");
    const auto obj = parse_chat_log(cases[2].text);
    // The list that holds the messages and the "data" array are both left out of the metadata, so
    // only the title remains.
    EXPECT_EQ(obj.metadata, json::parse(R"({"title":"T"})"));
    EXPECT_TRUE(obj.messages[1].is_user);  // role "user"
}

TEST(ChatParserPlainText, SpeakerRulesAndParagraphs) {
    // A name is 1 to 30 name characters; a longer run or other characters
    // make the line part of the previous message.
    const std::string long_name(31, 'x');
    // Three lines here look like speakers but are not: "ok, ratio 3" contains a comma, the run of
    // x is 31 characters against a limit of 30, and "é" is not a name character. All three must
    // stay inside Ann's first message.
    const auto r = parse_plain_text_chat("Ann: one\nok, ratio 3:1 is fine\n" + long_name +
                                         ": not a speaker\nJosé: neither\nBob: two\nAnn: three");
    EXPECT_EQ(names_of(r.messages), (std::vector<std::string>{"Ann", "Bob", "Ann"}));
    EXPECT_EQ(r.messages[0].text,
              "one\nok, ratio 3:1 is fine\n" + long_name + ": not a speaker\nJosé: neither");

    // Five paragraphs alternate Speaker 1 (user) and Speaker 2.
    const auto p = parse_chat_log("One.\n\nTwo.\n\n\n\nThree.\n\n  \n\nFour.\n\nFive.");
    // The extra line breaks and the paragraph of two blanks must not count as turns, or the
    // alternation would shift and "Four." would go to the wrong speaker.
    EXPECT_EQ(names_of(p.messages),
              (std::vector<std::string>{"Speaker 1", "Speaker 2", "Speaker 1", "Speaker 2", "Speaker 1"}));
    EXPECT_TRUE(p.messages[0].is_user);
    EXPECT_FALSE(p.messages[1].is_user);
    EXPECT_EQ(p.messages[4].text, "Five.");

    // Empty or blank input gives no messages at all, not one empty message.
    EXPECT_TRUE(parse_chat_log("").messages.empty());
    EXPECT_TRUE(parse_chat_log(" \n\t \n").messages.empty());
    EXPECT_TRUE(parse_chat_log("").metadata.empty());
}

TEST(ChatParserPlainText, LongNearMissTextStaysLinear) {
    // Every line looks like the start of a speaker but never reaches a colon
    // in time; a rescan per line would take hours on this input.
    std::string text = "Ann: start\n";
    // 29 letters, a space and "b" make 31 characters, one past the name limit, so each line is
    // rejected only at its very end. With the line break it is 32 bytes, and filling 6 MiB takes
    // 196,608 such lines.
    const std::string line = std::string(29, 'a') + " b\n";
    while (text.size() < 6u * 1024 * 1024) text += line;
    // Together with the opening line this gives three real speaker lines, enough for the text to
    // count as a chat.
    text += "Bob: x\nAnn: y";
    const auto r = parse_plain_text_chat(text);
    // All the filler lines belong to Ann's first message, so only the three real speakers remain.
    ASSERT_EQ(r.messages.size(), 3u);
    EXPECT_EQ(r.messages[1].text, "x");
}

TEST(ChatParserHostile, DeepBinaryAndInvalidInputNeverCrash) {
    STATUS_LOG().clear();
    // 100,000 nested brackets are balanced, yet the JSON reader refuses them, as the error looked
    // for below shows.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto d = parse_chat_log(deep);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].text, deep);  // nothing lost: the text is one paragraph
    bool saw_error = false;
    for (const auto& rec : STATUS_LOG().records()) {
        // The reason must follow the prefix directly; a message that starts "Invalid JSON:
        // Invalid" would mean the wording was doubled.
        if (rec.level == "error" && rec.message.rfind("Invalid JSON: ", 0) == 0 &&
            rec.message.find("Invalid JSON: Invalid") == std::string::npos) {
            saw_error = true;
        }
    }
    EXPECT_TRUE(saw_error);

    // The string is split before "abc" because those letters are hex digits and would otherwise be
    // read as part of the \xFE escape. The bad bytes are a \xC3 without its second byte, \xFF and
    // \xFE, which UTF-8 does not use, and a lone continuation byte \x80: four in all.
    const auto bad = parse_chat_log(
        "Ann: caf\xC3\n\xFF\xFE"
        "abc\nBob: ok\nAnn: \x80z");
    ASSERT_EQ(bad.messages.size(), 3u);
    EXPECT_EQ(bad.replaced_bytes, 4u);
    EXPECT_EQ(
        parse_chat_log("{\"name\":\"A\",\"mes\":\"\xFF\"}\n{\"name\":\"B\",\"mes\":\"b\"}").replaced_bytes,
        1u);
    // Calls the JSONL parser directly, because parse_chat_log does not treat a single line as
    // JSONL. Two adjacent bad bytes count as two, not as one run.
    EXPECT_EQ(parse_sillytavern_jsonl("{\"name\":\"A\",\"mes\":\"\xFF\xFF\"}").replaced_bytes, 2u);
    // Each bad byte becomes U+FFFD, written here as EF BF BD, and the valid text around it is
    // unchanged.
    EXPECT_EQ(bad.messages[0].text,
              "caf\xEF\xBF\xBD\n\xEF\xBF\xBD\xEF\xBF\xBD"
              "abc");
    EXPECT_EQ(bad.messages[2].text, "\xEF\xBF\xBDz");

    std::string binary;
    // A repeatable pattern instead of random data: 7919 is odd, so the low byte runs through all
    // 256 values before repeating, 16 times in 4096 bytes.
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    const auto b = parse_chat_log(binary);
    for (const auto& m : b.messages) EXPECT_FALSE(m.text.empty());

    // Truncated JSON falls through to plain text, keeping the text.
    const auto t = parse_chat_log(R"({"messages":[{"name":"A","mes":"cut)");
    ASSERT_EQ(t.messages.size(), 1u);
    EXPECT_EQ(t.messages[0].name, "Speaker 1");
}

TEST(ChatParserHelpers, NamesFilterAndContext) {
    std::vector<ChatMessage> msgs;
    // " Bob " is trimmed and merges with "Bob", while "bob" stays separate because case counts.
    // Narrator, system and unknown are dropped in any case, as is the empty name. The result is in
    // byte order: B, then b, then the first byte of É.
    for (const char* n : {"bob", "Narrator", " Bob ", "SYSTEM", "unknown", "Élise", "Bob", ""}) {
        msgs.push_back({n, "t", false, ""});
    }
    EXPECT_EQ(extract_character_names(msgs), (std::vector<std::string>{"Bob", "bob", "Élise"}));

    msgs.push_back({"ÉLISE", "u", false, ""});
    // Unlike the extraction above, the filter ignores case, and does so beyond ASCII: "élise"
    // finds both spellings.
    EXPECT_EQ(texts_of(filter_messages_by_character(msgs, "élise")), (std::vector<std::string>{"t", "u"}));
    EXPECT_EQ(filter_messages_by_character(msgs, "BOB").size(), 2u);  // " Bob " is not "bob"

    std::vector<ChatMessage> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({"n", std::to_string(i), false, ""});
    struct Case {
        std::size_t index, window;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {0, 3, {"0", "1", "2", "3"}},
        {5, 3, {"2", "3", "4", "5", "6", "7", "8"}},
        {9, 3, {"6", "7", "8", "9"}},
        {4, 0, {"4"}},
        {12, 3, {"9"}},
        {50, 3, {}},
    };
    // The window counts messages on each side and is cut at the ends: index 5 with window 3 gives
    // 2 to 8. The index may lie past the end: 12 still reaches back to message 9, while 50 reaches
    // nothing. Index 0 minus 3 must not wrap around, since the type is unsigned.
    for (const auto& c : cases) {
        EXPECT_EQ(texts_of(get_message_context(ten, c.index, c.window)), c.want)
            << c.index << "/" << c.window;
    }
    // A blank line separates the messages, so a multi-line text stays distinguishable from the
    // next speaker; the user flag leaves no trace in the output.
    EXPECT_EQ(messages_as_text({{"A", "x", false, ""}, {"B", "y", true, ""}}), "A: x\n\nB: y");
}
