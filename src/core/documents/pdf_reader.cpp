#include "core/documents/pdf_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "core/documents/child_process.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

void quiet_poppler() {
    static const bool once = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)once;
}

bool is_executable_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> pdftotext_program(const PdfOptions& options) {
    if (options.pdftotext) {
        if (is_executable_file(*options.pdftotext)) return options.pdftotext;
        return std::nullopt;
    }
    return find_program_on_path("pdftotext");
}

bool has_pdf_header(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[1024] = {};
    in.read(head, sizeof head);
    const std::string_view view(head, static_cast<std::size_t>(in.gcount()));
    return view.find("%PDF-") != std::string_view::npos;
}

// Text through the library; nullopt when it cannot open the file.
std::optional<Result<std::string>> library_text(const fs::path& path) {
    quiet_poppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path.string()));
    if (!doc) return std::nullopt;
    if (doc->is_locked()) {
        return Result<std::string>(
            make_error(path.filename().string() +
                       " is password-protected; save an unprotected copy or copy its text instead"));
    }
    std::string out;
    const int pages = doc->pages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) continue;
        const auto bytes = page->text().to_utf8();
        std::string text(bytes.begin(), bytes.end());
        if (trim(text).empty()) continue;
        if (out.size() + text.size() + 2 > PDF_TEXT_LIMIT) {
            return Result<std::string>(
                make_error(path.filename().string() + " holds more text than the 256 MB limit"));
        }
        if (!out.empty()) out += "\n\n";
        out += text;
    }
    return Result<std::string>(make_valid_utf8(out));
}

}  // namespace

const std::string& pdf_reader_notice() {
    static const std::string notice =
        "Reading PDF files needs a PDF text extractor: the poppler-cpp library or the pdftotext "
        "tool (install poppler-utils with your system's package manager).\n"
        "Alternatively, copy-paste the text from your PDF reader directly into the text area "
        "above.";
    return notice;
}

Result<PdfText> read_pdf_text(const fs::path& path, const PdfOptions& options) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    if (ec || !fs::is_regular_file(abs, ec)) {
        return make_error("Cannot open " + path.string() + ": not a readable file");
    }
    const auto size = fs::file_size(abs, ec);
    if (ec) return make_error("Cannot read " + path.string() + ": " + ec.message());
    if (size > PDF_FILE_LIMIT) {
        return make_error(path.filename().string() + " is too large (" +
                          std::to_string(size / (1024 * 1024)) + " MB; the limit is " +
                          std::to_string(PDF_FILE_LIMIT / (1024 * 1024)) + " MB)");
    }
    if (!has_pdf_header(abs)) {
        return make_error(path.filename().string() + " is not a PDF file");
    }

    PdfText result;
    std::string tool_problem;
    if (const auto tool = pdftotext_program(options)) {
        // The path is absolute, so the tool never takes it for an option.
        auto run = run_process({tool->string(), abs.string(), "-"}, options.timeout, PDF_TEXT_LIMIT);
        if (run && run->exit_status == 0 && !run->timed_out && !run->output_limited &&
            !trim(run->out).empty()) {
            result.text = make_valid_utf8(run->out);
            result.method = "pdftotext";
            return result;
        }
        if (!run) tool_problem = run.error();
        else if (run->timed_out) tool_problem = "pdftotext did not finish in time";
        else if (run->output_limited) tool_problem = "pdftotext gave more than 256 MB of text";
    }

    auto lib = library_text(abs);
    if (!lib) {
        result.text = pdf_reader_notice();
        result.method = "notice";
        result.warning = "No PDF reader could open " + path.filename().string() +
                         (tool_problem.empty() ? "" : " (" + tool_problem + ")");
        return result;
    }
    if (!*lib) return make_error(lib->error());
    result.text = std::move(lib->value());
    result.method = "library";
    if (trim(result.text).empty()) {
        result.text.clear();
        result.warning = path.filename().string() +
                         " holds no text layer (a scanned document?); copy-paste or OCR it first";
    }
    return result;
}

}  // namespace tw
