// The PDF text module: the only code that links the PDF library, so that its
// two dozen dependent libraries are loaded on the first PDF read instead of
// at every start of the program.

#include "core/documents/pdf_module.h"

#include <memory>
#include <string>
#include <vector>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

extern "C" __attribute__((visibility("default"))) int tw_pdf_module_version() {
    return TW_PDF_MODULE_VERSION;
}

extern "C" __attribute__((visibility("default"))) int tw_pdf_module_text(
    const char* path, int (*page_text)(void* context, const char* data, std::size_t size), void* context) {
    try {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
        if (!doc) return TW_PDF_UNREADABLE;
        if (doc->is_locked()) return TW_PDF_LOCKED;
        const int pages = doc->pages();
        for (int i = 0; i < pages; ++i) {
            std::unique_ptr<poppler::page> page(doc->create_page(i));
            if (!page) continue;
            const auto bytes = page->text().to_utf8();
            if (page_text(context, bytes.data(), bytes.size()) != 0) return TW_PDF_STOPPED;
        }
        return TW_PDF_TEXT;
    } catch (const std::exception&) {
        // Reported to the caller, which names the file in its error.
        return TW_PDF_FAILED;
    }
}
