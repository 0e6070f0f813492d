/*
 * Turns raw chat text into a list of messages plus metadata by trying readers from strictest to
 * loosest: one JSON value per line, one JSON document, transcript markers, then paragraphs. Within
 * parse_chat_log a reader that finds no messages hands the same text to the next. That entry point
 * repairs the UTF-8 and trims first, because detection looks at the very first character. Both
 * JSON readers build messages through read_message, so they share its key fallbacks. The functions
 * after the parsers work on a finished list and keep no state.
 */
#include "core/chat/chat_parser.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <utf8proc.h>

#include "core/helpers/logs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

// White space as the speaker patterns see it (Unicode-aware).
bool is_space_cp(char32_t cp) { return is_unicode_space(cp); }

// Letters and digits are ASCII only, so "Zoë:" stops at the ë and is no marker. The closing
// characters of the three forms are not name characters, which is what ends the loop in
// read_speaker.
bool is_name_cp(char32_t cp) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '_' ||
           cp == '-' || is_space_cp(cp);
}

// Counted in code points, with white space around the name included, since trimming happens only
// later in read_plain.
constexpr std::size_t MAX_NAME_CHARS = 30;

// One of the three transcript forms: "Name:", "[Name]", "<Name>".
struct SpeakerForm {
    // read_speaker tests this as a flag, so 0 means that no opening character is consumed.
    char open;  // 0 when the name starts the line
    char close;
};

// The order matters: read_plain tries the forms in turn and keeps the first that gives enough
// pairs, not the one that gives most.
constexpr SpeakerForm SPEAKER_FORMS[] = {{0, ':'}, {'[', ']'}, {'<', '>'}};

// Reads a speaker marker at `pos`. On success sets the name's byte range and
// returns the position just after the closing character; else npos. Looks at
// no more than 32 code points, which keeps every scan linear.
std::size_t read_speaker(std::string_view text, std::size_t pos, const SpeakerForm& form,
                         std::size_t& name_begin, std::size_t& name_end) {
    // The scan for the next speaker may pass a position equal to the text's size, when the text
    // ends in a line feed, so the bound is checked before the character is read.
    if (form.open) {
        if (pos >= text.size() || text[pos] != form.open) return std::string_view::npos;
        ++pos;
    }
    // Set even when the read fails later, while name_end is set only on success; callers may use
    // the range only when the result is not npos.
    name_begin = pos;
    std::size_t count = 0;
    std::size_t p = pos;
    while (p < text.size()) {
        std::size_t next = p;
        const char32_t cp = decode_utf8(text, next);
        if (!is_name_cp(cp)) break;
        if (++count > MAX_NAME_CHARS) return std::string_view::npos;
        // Moves on only after the character is accepted, so the loop leaves `p` on the first
        // character that is not part of the name.
        p = next;
    }
    // Rejects an empty name such as "[]", a name cut off by the end of the text, and a wrong
    // closing character. For "[Ann] hi" the name is bytes 1 to 4 (end excluded) and the result is
    // 5, just past the bracket.
    if (count == 0 || p >= text.size() || text[p] != form.close) return std::string_view::npos;
    name_end = p;
    return p + 1;
}

struct RawPair {
    std::string name;
    std::string text;
};

// All (speaker, message) pairs of one form, as a line-anchored search with a
// shortest message that runs up to "\n" + the next speaker or the end.
std::vector<RawPair> scan_form(std::string_view text, const SpeakerForm& form) {
    std::vector<RawPair> pairs;
    const std::size_t n = text.size();
    std::size_t line = 0;
    // Gives the start of the line after `from`, or npos when no line feed is left. A text ending
    // in a line feed gives n, which the loop condition below also treats as the end.
    auto next_line = [&](std::size_t from) -> std::size_t {
        const void* nl = from < n ? std::memchr(text.data() + from, '\n', n - from) : nullptr;
        return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1
                  : std::string_view::npos;
    };
    while (line != std::string_view::npos && line < n) {
        std::size_t name_begin = 0, name_end = 0;
        const std::size_t after = read_speaker(text, line, form, name_begin, name_end);
        if (after == std::string_view::npos) {
            line = next_line(line);
            continue;
        }
        // Greedy white space, then at least one character of message.
        std::size_t start = after;
        // Start of the latest white-space character passed; needed because one character may take
        // several bytes, so `start - 1` could fall inside it.
        std::size_t last_space = after;
        while (start < n) {
            std::size_t next = start;
            if (!is_space_cp(decode_utf8(text, next))) break;
            last_space = start;
            start = next;
        }
        std::size_t end = n;
        if (start >= n) {
            if (start == after) {  // nothing after the marker
                line = next_line(line);
                continue;
            }
            // Keeps the pair, so a speaker with a blank last message still counts towards
            // read_plain's minimum; read_plain then drops the blank body. For "A: " this gives the
            // message " " from byte 2.
            start = last_space;  // the message is the last white-space character
        } else {
            // The first character belongs to the message whatever it is, so the search for the
            // closing line feed starts after it.
            std::size_t first_end = start;
            decode_utf8(text, first_end);
            for (std::size_t nl = first_end; nl < n;) {
                const void* hit = std::memchr(text.data() + nl, '\n', n - nl);
                if (!hit) break;
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
                std::size_t nb = 0, ne = 0;
                // Only a marker of the same form ends the message; other line feeds and other
                // forms stay in the body. In "Ann: hi\nBob: yo" the message starts at 5, the line
                // feed at 7 is followed by a marker, so the text is "hi" and the next round starts
                // at 8.
                if (read_speaker(text, at + 1, form, nb, ne) != std::string_view::npos) {
                    end = at;
                    break;
                }
                nl = at + 1;
            }
        }
        pairs.push_back({std::string(text.substr(name_begin, name_end - name_begin)),
                         std::string(text.substr(start, end - start))});
        if (end >= n) break;
        line = end + 1;  // `end` is the line feed before the next speaker
    }
    return pairs;
}

// Makes text of any JSON value: a string as it is, null as empty, anything else as compact JSON,
// so 5 becomes "5". The replace handler substitutes invalid UTF-8, where the library's default
// would throw.
std::string value_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Judges a string by its length and not its content, so "false" counts as true. Empty arrays and
// objects are false.
bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_null()) return false;
    if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
    if (v.is_number_float()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.empty();
}

// Tells an absent key (nullptr) from one holding null (a pointer to the null value). The pointer
// leads into `obj` and must not outlive it.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Reads one message object. `role_as_name` adds `role` to the name fallbacks
// (the JSON reader does, the JSONL reader does not).
ChatMessage read_message(const json& obj, bool role_as_name) {
    ChatMessage m;
    // Fallbacks go by whether the key is present, not by its value: a null `name` gives "Unknown"
    // even when `sender` is filled.
    const json* name = member(obj, "name");
    if (!name) name = member(obj, "sender");
    if (!name && role_as_name) name = member(obj, "role");
    m.name = (name && !name->is_null()) ? value_text(*name) : "Unknown";

    const json* text = member(obj, "mes");
    if (!text) text = member(obj, "message");
    if (!text) text = member(obj, "content");
    // A null body reads as empty, even when a later fallback key has text; both callers drop
    // messages with empty text.
    m.text = text ? value_text(*text) : std::string();

    // When present, `is_user` decides alone: false here wins over a role of "user". The role is
    // compared exactly, case included.
    if (const json* u = member(obj, "is_user")) {
        m.is_user = truthy(*u);
    } else if (const json* role = member(obj, "role")) {
        m.is_user = role->is_string() && role->get_ref<const std::string&>() == "user";
    }

    const json* ts = member(obj, "send_date");
    if (!ts) ts = member(obj, "timestamp");
    m.timestamp = ts ? value_text(*ts) : std::string();
    return m;
}

// The views point into `text`, which must outlive them. The result has at least one line, and a
// closing line feed adds an empty last one.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (true) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

// The JSONL reader. `strict` abandons the whole read (returns false) on a
// line that is JSON but not an object, as detection requires.
bool read_jsonl(std::string_view trimmed, bool strict, ChatParseResult& out) {
    const auto lines = split_lines(trimmed);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trim(lines[i]).empty()) continue;
        auto parsed = parse_json(lines[i]);
        // A line that does not parse is skipped in strict mode too; only valid JSON of the wrong
        // kind stops the read.
        if (!parsed) continue;
        const json& obj = *parsed;
        if (!obj.is_object()) {
            // `out` may already hold messages from earlier lines, so the caller must discard it on
            // false.
            if (strict) return false;
            continue;
        }
        // Only the very first line can be the header; a later object with `user_name` is read as
        // an ordinary message.
        if (i == 0 && obj.contains("user_name")) {
            out.metadata = obj;
            continue;
        }
        ChatMessage m = read_message(obj, false);
        if (!m.text.empty()) out.messages.push_back(std::move(m));
    }
    STATUS_LOG().info("Parsed JSONL: " + std::to_string(out.messages.size()) + " messages");
    return true;
}

void append_list_item(const json& item, std::vector<ChatMessage>& messages) {
    if (item.is_object()) {
        ChatMessage m = read_message(item, true);
        if (!m.text.empty()) messages.push_back(std::move(m));
    } else if (item.is_string()) {
        // Bare strings are kept even when empty, unlike objects without text. Items of other kinds
        // are ignored.
        messages.push_back({"Unknown", item.get<std::string>(), false, ""});
    }
}

ChatParseResult read_json(std::string_view text) {
    ChatParseResult out;
    auto parsed = parse_json(text);
    if (!parsed) {
        std::string msg = parsed.error();
        // The message logged below adds the same 14-character prefix, so it is removed here to
        // keep it from appearing twice.
        if (starts_with(msg, "Invalid JSON: ")) msg.erase(0, 14);
        STATUS_LOG().error("Invalid JSON: " + msg);
        return out;
    }
    const json& doc = *parsed;
    const json* list = nullptr;
    if (doc.is_array()) {
        list = &doc;
    } else if (doc.is_object()) {
        // The three list keys stay out of the metadata even when they are not the one read below.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "messages" && it.key() != "chat" && it.key() != "data") {
                out.metadata[it.key()] = it.value();
            }
        }
        // The first key present wins whatever it holds: with "messages": 5, a good "chat" array is
        // not looked at.
        list = member(doc, "messages");
        if (!list) list = member(doc, "chat");
        if (!list) list = member(doc, "data");
    } else {
        return out;
    }
    // Iterating a JSON object visits its values, so messages stored under ids are read like an
    // array. Any other kind gives no messages.
    if (list && (list->is_array() || list->is_object())) {
        for (const auto& item : *list) append_list_item(item, out.messages);
    }
    STATUS_LOG().info("Parsed JSON: " + std::to_string(out.messages.size()) + " messages");
    return out;
}

ChatParseResult read_plain(std::string_view text) {
    ChatParseResult out;
    for (const auto& form : SPEAKER_FORMS) {
        auto pairs = scan_form(text, form);
        // At least three pairs are needed, so one or two lines such as "Note: ..." do not turn
        // prose into a transcript. Pairs are counted before blank bodies are dropped.
        if (pairs.size() <= 2) continue;
        for (auto& p : pairs) {
            std::string body = trim(p.text);
            if (body.empty()) continue;
            out.messages.push_back({trim(p.name), std::move(body), false, ""});
        }
        STATUS_LOG().info("Parsed plain text: " + std::to_string(out.messages.size()) + " messages");
        return out;
    }
    std::size_t pos = 0;
    std::size_t index = 0;
    // The last piece sets `cut` to the size, and the step of 2 then carries `pos` past it. For
    // "a\n\nb" (size 4) `pos` goes 0, 3, 6.
    while (pos <= text.size()) {
        std::size_t cut = text.find("\n\n", pos);
        if (cut == std::string_view::npos) cut = text.size();
        std::string para = trim(text.substr(pos, cut - pos));
        if (!para.empty()) {
            // `index` counts only paragraphs that are kept, so extra blank lines do not upset the
            // alternation. The first speaker is taken as the user.
            const bool first = index % 2 == 0;
            out.messages.push_back({first ? "Speaker 1" : "Speaker 2", std::move(para), first, ""});
            ++index;
        }
        pos = cut + 2;
    }
    STATUS_LOG().info("Parsed as paragraphs: " + std::to_string(out.messages.size()) + " messages");
    return out;
}

}  // namespace

namespace {

// Expects trimmed, valid UTF-8. A hint other than "jsonl" or "json" turns detection off and goes
// straight to the plain reader.
ChatParseResult parse_valid_chat(const std::string& text, std::string_view format_hint) {
    if (text.empty()) return {};
    const bool detect = format_hint.empty();

    if (format_hint == "jsonl" || (detect && text.front() == '{')) {
        const auto lines = split_lines(text);
        // Both leading lines must be complete JSON, which tells JSONL from an indented document
        // whose first line is a lone "{". The test holds with an explicit hint too, so a single
        // line hinted as "jsonl" ends up in the plain reader.
        if (lines.size() > 1 && parse_json(lines[0]).ok() && parse_json(lines[1]).ok()) {
            ChatParseResult r;
            if (read_jsonl(text, true, r) && !r.messages.empty()) return r;
        }
    }
    // An opening brace gets a second chance here when the line-by-line reading gave nothing.
    if (format_hint == "json" || (detect && (text.front() == '[' || text.front() == '{'))) {
        ChatParseResult r = read_json(text);
        if (!r.messages.empty()) return r;
    }
    return read_plain(text);
}

}  // namespace

ChatParseResult parse_chat_log(std::string_view raw, std::string_view format_hint) {
    ChatParseResult r = parse_valid_chat(trim(make_valid_utf8(raw)), format_hint);
    // Counted on the raw input, because the repaired text no longer shows what was replaced, and
    // set last because the parse returns a new result.
    r.replaced_bytes = invalid_utf8_bytes(raw);
    return r;
}

ChatParseResult parse_sillytavern_jsonl(std::string_view raw) {
    ChatParseResult out;
    // Set before the early return, so a text left blank still reports its count.
    out.replaced_bytes = invalid_utf8_bytes(raw);
    const std::string text = trim(make_valid_utf8(raw));
    if (text.empty()) return out;
    read_jsonl(text, false, out);
    return out;
}

ChatParseResult parse_sillytavern_json(std::string_view text) {
    ChatParseResult out = read_json(text);
    out.replaced_bytes = invalid_utf8_bytes(text);
    return out;
}

ChatParseResult parse_plain_text_chat(std::string_view text) { return read_plain(make_valid_utf8(text)); }

std::vector<std::string> extract_character_names(const std::vector<ChatMessage>& messages) {
    // The set both removes duplicates and sorts. Lower-casing serves only the exclusion test, so
    // "Ann" and "ann" stay two names.
    std::set<std::string> names;
    for (const auto& m : messages) {
        std::string name = trim(m.name);
        if (name.empty()) continue;
        const std::string lower = utf8_lower(name);
        if (lower == "unknown" || lower == "system" || lower == "narrator") continue;
        names.insert(std::move(name));
    }
    // Byte order of UTF-8 is code point order.
    return {names.begin(), names.end()};
}

std::vector<ChatMessage> filter_messages_by_character(const std::vector<ChatMessage>& messages,
                                                      std::string_view name) {
    const std::string wanted = utf8_lower(name);
    std::vector<ChatMessage> out;
    for (const auto& m : messages) {
        if (utf8_lower(m.name) == wanted) out.push_back(m);
    }
    return out;
}

std::vector<ChatMessage> get_message_context(const std::vector<ChatMessage>& messages, std::size_t index,
                                             std::size_t window) {
    // Compares before subtracting, since an unsigned difference below zero would wrap to a huge
    // index.
    const std::size_t begin = index > window ? index - window : 0;
    std::size_t end = messages.size();
    // Tests the distance to the end instead of `index + window`, which could overflow. With 10
    // messages and a window of 3, index 5 gives 2 to 8, and index 8 gives 5 to 9.
    if (index < messages.size() && messages.size() - index > window) end = index + window + 1;
    // Reached for an empty list or an index so far past the end that its window misses the list.
    if (begin >= end) return {};
    return {messages.begin() + static_cast<std::ptrdiff_t>(begin),
            messages.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::string messages_as_text(const std::vector<ChatMessage>& messages) {
    std::string out;
    for (const auto& m : messages) {
        // Testing the output is enough to find the first message: each one writes at least ": ",
        // even with an empty name and text.
        if (!out.empty()) out += "\n\n";
        out += m.name;
        out += ": ";
        out += m.text;
    }
    return out;
}

json message_to_json(const ChatMessage& m) {
    return json{{"name", m.name}, {"text", m.text}, {"is_user", m.is_user}, {"timestamp", m.timestamp}};
}

}  // namespace tw
