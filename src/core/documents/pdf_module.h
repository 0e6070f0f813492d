#pragma once

// The interface of the PDF text module (tomewright_pdf.so), which holds the
// PDF library and is loaded the first time a PDF is read without the
// pdftotext tool. Plain C, so the module and the program agree on it
// whatever each was built with.

#include <cstddef>

extern "C" {

// What tw_pdf_module_text reports.
enum TwPdfModuleStatus {
    TW_PDF_TEXT = 0,        // the text was handed to the sink
    TW_PDF_UNREADABLE = 1,  // the library cannot open the file
    TW_PDF_LOCKED = 2,      // the file is password-protected
    TW_PDF_STOPPED = 3,     // the page callback asked to stop
    TW_PDF_FAILED = 4,      // the library failed (out of memory, ...)
};

// Bumped when the interface changes; a module of another version is refused.
inline constexpr int TW_PDF_MODULE_VERSION = 1;

typedef int (*TwPdfModuleVersionFn)();
// Hands the text of each page, in order, to `page`: the library's UTF-8 as
// is. A non-zero answer from `page` stops the reading.
typedef int (*TwPdfModuleTextFn)(const char* path,
                                 int (*page)(void* context, const char* data, std::size_t size),
                                 void* context);
}
