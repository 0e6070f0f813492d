#pragma once

#include <string>

#include <zip.h>

#include "core/util/result.h"

namespace tw {

// The libzip functions the EPUB reader calls, resolved from the shared
// library the first time a book is opened. libzip brings its compression and
// crypto libraries with it; loading them on first use keeps them out of the
// program's start-up.
struct ZipApi {
    zip_t* (*open)(const char* path, int flags, int* error) = nullptr;
    void (*discard)(zip_t* archive) = nullptr;
    zip_int64_t (*get_num_entries)(zip_t* archive, zip_flags_t flags) = nullptr;
    const char* (*get_name)(zip_t* archive, zip_uint64_t index, zip_flags_t flags) = nullptr;
    zip_file_t* (*fopen_index)(zip_t* archive, zip_uint64_t index, zip_flags_t flags) = nullptr;
    zip_int64_t (*fread)(zip_file_t* file, void* buffer, zip_uint64_t size) = nullptr;
    int (*fclose)(zip_file_t* file) = nullptr;
    const char* (*strerror)(zip_t* archive) = nullptr;
    const char* (*file_strerror)(zip_file_t* file) = nullptr;
    void (*error_init_with_code)(zip_error_t* error, int code) = nullptr;
    const char* (*error_strerror)(zip_error_t* error) = nullptr;
    void (*error_fini)(zip_error_t* error) = nullptr;
};

// The process's libzip, loaded once (thread-safe); the same error on every
// call when it cannot be loaded.
Result<const ZipApi*> zip_api();

// Closers for std::unique_ptr over an archive and a member being read.
struct ZipCloser {
    const ZipApi* zip;
    void operator()(zip_t* z) const { zip->discard(z); }
};
struct ZipFileCloser {
    const ZipApi* zip;
    void operator()(zip_file_t* f) const { zip->fclose(f); }
};

// libzip's words for the error `code` of a failed open.
std::string zip_open_error(const ZipApi& zip, int code);

}  // namespace tw
