#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/chat/chat_parser.h"
#include "core/documents/pdf_reader.h"
#include "core/util/result.h"

namespace tw {

// Largest plain-text, Markdown or HTML file read, and largest JSON/JSONL
// chat (its parsed form takes several times the file's size in memory).
inline constexpr std::uintmax_t TEXT_FILE_LIMIT = 256ull * 1024 * 1024;
inline constexpr std::uintmax_t CHAT_FILE_LIMIT = 64ull * 1024 * 1024;

// Characters of a source shown in the preview box.
inline constexpr std::size_t PREVIEW_CHARS = 50000;

struct DocumentLoadOptions {
    PdfOptions pdf;
};

// A loaded source as the Treatise tab keeps it.
struct LoadedDocument {
    std::string text;                   // the whole text (valid UTF-8); may be empty
    std::vector<ChatMessage> messages;  // set when a .json/.jsonl file read as a chat
    json metadata = json::object();     // the chat's metadata
    std::string kind;                   // "epub", "pdf", "docx", "odt", "html", "chat" or "text"
    std::string warning;                // a problem that did not stop the load
    std::size_t replaced_bytes = 0;     // invalid UTF-8 bytes read as U+FFFD
};

// Loads a source file by its lower-cased extension: .epub, .pdf, .docx and
// .odt (headings as "## " lines), .html/.htm (markup stripped), .json/.jsonl
// (read as a chat when the parser finds messages) and anything else as UTF-8
// text. Undecodable bytes become U+FFFD. Unreadable, oversized, damaged and
// hostile files are errors; an empty text is not.
Result<LoadedDocument> load_document(const std::filesystem::path& path,
                                     const DocumentLoadOptions& options = {});

// Runs of non-blank characters.
std::size_t count_words(std::string_view text);
// 1234567 -> "1,234,567".
std::string format_thousands(std::uintmax_t n);
// The first 50,000 characters, and when longer a blank line and
// "... [N more characters truncated] ...".
std::string preview_text(std::string_view text);
// "Loaded: NAME - W words, C chars".
std::string loaded_status_text(std::string_view file_name, std::string_view text);

}  // namespace tw
