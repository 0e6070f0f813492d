#include "core/documents/document_loader.h"

#include <utf8proc.h>

#include "core/documents/epub_reader.h"
#include "core/documents/markup_text.h"
#include "core/documents/office_reader.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string lower_extension(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext;
}

bool is_blank_cp(char32_t cp) { return is_unicode_space(cp); }

}  // namespace

Result<LoadedDocument> load_document(const fs::path& path, const DocumentLoadOptions& options) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return make_error("Cannot open " + path.string() + ": no such file");
    if (fs::is_directory(path, ec)) return make_error(path.string() + " is a folder, not a file");
    // A pipe or device would hold the reader (and the program's exit) for ever.
    if (!fs::is_regular_file(path, ec))
        return make_error(path.string() + " is not a regular file (a device, pipe or socket); not read");

    LoadedDocument doc;
    const std::string ext = lower_extension(path);
    if (ext == ".epub") {
        EpubText epub = read_epub_text(path);
        doc.kind = "epub";
        doc.text = std::move(epub.text);
        doc.warning = std::move(epub.error);
        doc.replaced_bytes = epub.replaced_bytes;
        return doc;
    }
    if (ext == ".docx" || ext == ".odt") {
        auto text = ext == ".docx" ? read_docx_text(path) : read_odt_text(path);
        if (!text) return make_error(text.error());
        doc.kind = ext.substr(1);
        doc.text = std::move(text).value();
        return doc;
    }
    if (ext == ".pdf") {
        auto pdf = read_pdf_text(path, options.pdf);
        if (!pdf) return make_error(pdf.error());
        doc.kind = "pdf";
        doc.text = std::move(pdf->text);
        doc.warning = std::move(pdf->warning);
        return doc;
    }
    const bool chat = ext == ".json" || ext == ".jsonl";
    auto raw = read_file(path, chat ? CHAT_FILE_LIMIT : TEXT_FILE_LIMIT);
    if (!raw) return make_error(raw.error());
    std::string text = make_valid_utf8(*raw);
    doc.replaced_bytes = invalid_utf8_bytes(*raw);
    raw.value().clear();
    raw.value().shrink_to_fit();

    if (ext == ".html" || ext == ".htm") {
        doc.kind = "html";
        doc.text = strip_markup(text);
        return doc;
    }
    if (chat) {
        ChatParseResult parsed = parse_chat_log(text);
        if (!parsed.messages.empty()) {
            doc.kind = "chat";
            doc.text = messages_as_text(parsed.messages);
            doc.messages = std::move(parsed.messages);
            doc.metadata = std::move(parsed.metadata);
            return doc;
        }
    }
    doc.kind = "text";
    doc.text = std::move(text);
    return doc;
}

std::size_t count_words(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (std::size_t p = 0; p < text.size();) {
        const bool blank = is_blank_cp(decode_utf8(text, p));
        if (!blank && !in_word) ++words;
        in_word = !blank;
    }
    return words;
}

std::string format_thousands(std::uintmax_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string preview_text(std::string_view text) {
    const std::size_t cut = codepoint_offset(text, PREVIEW_CHARS);
    if (cut >= text.size()) return std::string(text);
    const std::size_t left = codepoint_count(text.substr(cut));
    return std::string(text.substr(0, cut)) + "\n\n... [" + std::to_string(left) +
           " more characters truncated] ...";
}

std::string loaded_status_text(std::string_view file_name, std::string_view text) {
    return "Loaded: " + std::string(file_name) + " - " + format_thousands(count_words(text)) + " words, " +
           format_thousands(codepoint_count(text)) + " chars";
}

}  // namespace tw
