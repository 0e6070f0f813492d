// The chat parser: never fails, gives messages of valid UTF-8, and gives no
// messages only for blank text. The first byte picks the format hint.

#include <cstddef>
#include <cstdint>

#include "core/chat/chat_parser.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

// Parses one input with the hinted chat parser and with each of the three format readers, and
// checks their messages and metadata for valid UTF-8. The hinted result then feeds the name list,
// the character filter, the context window and the text and JSON output.
void check_messages(const ChatParseResult& result, const char* reader) {
    for (const auto& m : result.messages) {
        fuzz::require_utf8(m.name, reader);
        fuzz::require_utf8(m.text, reader);
        fuzz::require_utf8(m.timestamp, reader);
    }
    fuzz::require_utf8_json(result.metadata, reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kHints[] = {"", "jsonl", "json", "text"};
    // A first byte of 6 gives 6 % 4 = 2, the "json" hint. The rest of the input is the chat text.
    const std::string_view hint = kHints[data[0] % 4];
    const std::string_view text = fuzz::as_text(data + 1, size - 1);

    const ChatParseResult result = parse_chat_log(text, hint);
    check_messages(result, "parse_chat_log gave invalid UTF-8");
    // The two JSON hints are left out, since text that is not such JSON may rightly give no
    // messages.
    if (hint.empty() || hint == "text")
        fuzz::require(!result.messages.empty() || trim(text).empty(), "non-blank text gave no messages");

    check_messages(parse_sillytavern_jsonl(text), "jsonl reader gave invalid UTF-8");
    check_messages(parse_sillytavern_json(text), "json reader gave invalid UTF-8");
    const ChatParseResult plain = parse_plain_text_chat(text);
    check_messages(plain, "plain-text reader gave invalid UTF-8");

    const auto names = extract_character_names(result.messages);
    // Strictly rising neighbours prove both the sorting and the absence of duplicates.
    for (std::size_t i = 1; i < names.size(); ++i)
        fuzz::require(names[i - 1] < names[i], "character names not sorted and distinct");
    if (!names.empty()) {
        for (const auto& m : filter_messages_by_character(result.messages, names.front()))
            fuzz::require_utf8(m.text, "filtered message is not valid UTF-8");
    }
    if (!result.messages.empty()) {
        // Half the size is a valid index in any non-empty list. Two messages on either side plus
        // the middle one make at most five.
        const auto around = get_message_context(result.messages, result.messages.size() / 2, 2);
        fuzz::require(!around.empty() && around.size() <= 5, "message context of a wrong size");
    }
    fuzz::require_utf8(messages_as_text(result.messages), "messages_as_text gave invalid UTF-8");
    for (const auto& m : result.messages) (void)message_to_json(m).dump();
    fuzz::end_input();
    return 0;
}
