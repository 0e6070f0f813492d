#include "core/documents/pdf_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "core/documents/child_process.h"
#include "core/documents/pdf_module.h"
#include "core/util/shared_library.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

constexpr const char* PDF_MODULE_FILE = "tomewright_pdf.so";

namespace {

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

struct PdfModule {
    TwPdfModuleTextFn text = nullptr;
};

Result<PdfModule> load_pdf_module() {
    auto handle = open_first_library(pdf_module_paths(), "The PDF text module");
    if (!handle) return handle.error_info();
    TwPdfModuleVersionFn version = nullptr;
    PdfModule module;
    if (!resolve_symbol(handle.value(), "tw_pdf_module_version", version) ||
        !resolve_symbol(handle.value(), "tw_pdf_module_text", module.text)) {
        return make_error("The PDF text module lacks its entry points");
    }
    if (version() != TW_PDF_MODULE_VERSION) {
        return make_error("The PDF text module is of another version (" + std::to_string(version()) + ")");
    }
    return module;
}

const Result<PdfModule>& pdf_module() {
    static std::once_flag once;
    static Result<PdfModule> loaded = make_error("not loaded");
    std::call_once(once, [] { loaded = load_pdf_module(); });
    return loaded;
}

struct PageGather {
    std::string out;
    bool too_much = false;
};

int gather_page(void* context, const char* data, std::size_t size) {
    auto& gather = *static_cast<PageGather*>(context);
    const std::string_view text(data, size);
    if (is_blank(text)) return 0;
    if (gather.out.size() + text.size() + 2 > PDF_TEXT_LIMIT) {
        gather.too_much = true;
        return 1;
    }
    if (!gather.out.empty()) gather.out += "\n\n";
    gather.out += text;
    return 0;
}

// Text through the PDF library's module; nullopt when the module is missing
// or cannot open the file (`problem` then says which).
std::optional<Result<std::string>> library_text(const fs::path& path, std::string& problem) {
    const auto& module = pdf_module();
    if (!module) {
        problem = module.error();
        return std::nullopt;
    }
    PageGather gather;
    const int status = module->text(path.c_str(), gather_page, &gather);
    switch (status) {
        case TW_PDF_TEXT: return Result<std::string>(make_valid_utf8(gather.out));
        case TW_PDF_LOCKED:
            return Result<std::string>(
                make_error(path.filename().string() +
                           " is password-protected; save an unprotected copy or copy its text instead"));
        case TW_PDF_STOPPED:
            if (gather.too_much) {
                return Result<std::string>(
                    make_error(path.filename().string() + " holds more text than the 256 MB limit"));
            }
            return Result<std::string>(make_error("Reading " + path.filename().string() + " stopped"));
        case TW_PDF_FAILED:
            return Result<std::string>(make_error("The PDF library failed on " + path.filename().string()));
        default: return std::nullopt;
    }
}

}  // namespace

const std::vector<std::string>& pdf_module_paths() {
    static const std::vector<std::string> PATHS = [] {
        std::vector<std::string> paths;
        // An installed program: <prefix>/bin and <prefix>/lib/tomewright.
        const std::string folder = program_folder();
        if (!folder.empty()) paths.push_back(folder + "/../lib/tomewright/" + PDF_MODULE_FILE);
#ifdef TW_PDF_MODULE_BUILD_PATH
        // A program run from its build folder.
        paths.push_back(TW_PDF_MODULE_BUILD_PATH);
#endif
        return paths;
    }();
    return PATHS;
}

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

    std::string library_problem;
    auto lib = library_text(abs, library_problem);
    if (!lib) {
        if (!library_problem.empty()) {
            tool_problem += (tool_problem.empty() ? "" : "; ") + library_problem;
        }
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
