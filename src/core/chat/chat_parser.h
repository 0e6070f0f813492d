#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/json_io.h"

namespace tw {

// One message of a role-play chat log.
struct ChatMessage {
    std::string name;       // speaker; "Unknown" when the source gives none
    std::string text;       // message body
    bool is_user = false;   // written by the human user
    std::string timestamp;  // the source's send time, unchanged; empty when absent

    bool operator==(const ChatMessage&) const = default;
};

// Messages in source order and the chat's metadata (the JSONL header, the
// other top-level members of a JSON object, or an empty object).
struct ChatParseResult {
    std::vector<ChatMessage> messages;
    json metadata = json::object();
    std::size_t replaced_bytes = 0;  // invalid UTF-8 bytes of the input read as U+FFFD
};

// Reads a chat log of any supported shape. `format_hint` is "jsonl", "json",
// "text" or empty (detect). Never fails: unreadable input falls through to
// the plain-text reader, and only blank text gives no messages.
ChatParseResult parse_chat_log(std::string_view text, std::string_view format_hint = {});

// SillyTavern line-per-message chats; the first line is the header when it
// is an object with `user_name`. Lines that are not JSON objects are skipped.
ChatParseResult parse_sillytavern_jsonl(std::string_view text);
// A JSON array of messages, or an object holding them in `messages`, `chat`
// or `data`. Invalid JSON logs an error and yields nothing.
ChatParseResult parse_sillytavern_json(std::string_view text);
// Transcripts in the "Name:", "[Name]" or "<Name>" form; anything else is cut
// into paragraphs of alternating speakers. Runs in linear time.
ChatParseResult parse_plain_text_chat(std::string_view text);

// Distinct trimmed speaker names without "unknown", "system" and "narrator"
// (any case), sorted by code point.
std::vector<std::string> extract_character_names(const std::vector<ChatMessage>& messages);
// The messages whose name equals `name` ignoring case.
std::vector<ChatMessage> filter_messages_by_character(const std::vector<ChatMessage>& messages,
                                                      std::string_view name);
// Messages index - window .. index + window inclusive, clipped to the list.
std::vector<ChatMessage> get_message_context(const std::vector<ChatMessage>& messages, std::size_t index,
                                             std::size_t window = 3);

// Messages written as "name: text", separated by blank lines.
std::string messages_as_text(const std::vector<ChatMessage>& messages);

// JSON forms for tools and tests: {"name","text","is_user","timestamp"}.
json message_to_json(const ChatMessage& message);

}  // namespace tw
