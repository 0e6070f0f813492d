#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/util/result.h"

namespace tw {

// Largest PDF file accepted, and most text taken from one.
inline constexpr std::uintmax_t PDF_FILE_LIMIT = 512ull * 1024 * 1024;
inline constexpr std::size_t PDF_TEXT_LIMIT = 256ull * 1024 * 1024;

struct PdfOptions {
    // The `pdftotext` program: absent means look it up in $PATH at call
    // time; a path that is not an executable file counts as "not installed".
    std::optional<std::filesystem::path> pdftotext;
    std::chrono::milliseconds timeout{30000};
};

struct PdfText {
    std::string text;     // valid UTF-8; may be empty (a scan without text)
    std::string method;   // "pdftotext", "library" or "notice"
    std::string warning;  // why the text is empty or is the notice
};

// Reads the text of a PDF: the `pdftotext` tool when present (run directly,
// without a shell, the absolute path as one argument, under the time limit),
// else the PDF library (pages that hold text joined by a blank line). A file
// neither can open yields the notice text. Not a PDF, password protection and
// oversized files are errors.
Result<PdfText> read_pdf_text(const std::filesystem::path& path, const PdfOptions& options = {});

// Where the PDF library's module is looked for, in order: beside an installed
// program, then (in a development build) in the build folder.
const std::vector<std::string>& pdf_module_paths();

// The two-line text shown in place of a PDF that no reader could handle.
const std::string& pdf_reader_notice();

}  // namespace tw
