#include "core/documents/zip_library.h"

#include <mutex>

#include "core/util/shared_library.h"

namespace tw {

namespace {

Result<ZipApi> load_zip_api() {
    auto handle = open_first_library({"libzip.so.4", "libzip.so.5"}, "The ZIP library");
    if (!handle) return handle.error_info();
    void* h = handle.value();
    ZipApi api;
    const char* missing = nullptr;
    if (!resolve_symbol(h, "zip_open", api.open)) missing = "zip_open";
    else if (!resolve_symbol(h, "zip_discard", api.discard)) missing = "zip_discard";
    else if (!resolve_symbol(h, "zip_get_num_entries", api.get_num_entries)) missing = "zip_get_num_entries";
    else if (!resolve_symbol(h, "zip_get_name", api.get_name)) missing = "zip_get_name";
    else if (!resolve_symbol(h, "zip_fopen_index", api.fopen_index)) missing = "zip_fopen_index";
    else if (!resolve_symbol(h, "zip_fread", api.fread)) missing = "zip_fread";
    else if (!resolve_symbol(h, "zip_fclose", api.fclose)) missing = "zip_fclose";
    else if (!resolve_symbol(h, "zip_strerror", api.strerror)) missing = "zip_strerror";
    else if (!resolve_symbol(h, "zip_file_strerror", api.file_strerror)) missing = "zip_file_strerror";
    else if (!resolve_symbol(h, "zip_error_init_with_code", api.error_init_with_code))
        missing = "zip_error_init_with_code";
    else if (!resolve_symbol(h, "zip_error_strerror", api.error_strerror)) missing = "zip_error_strerror";
    else if (!resolve_symbol(h, "zip_error_fini", api.error_fini)) missing = "zip_error_fini";
    if (missing) return make_error(std::string("The ZIP library has no ") + missing);
    return api;
}

}  // namespace

std::string zip_open_error(const ZipApi& zip, int code) {
    zip_error_t err;
    zip.error_init_with_code(&err, code);
    std::string text = zip.error_strerror(&err);
    zip.error_fini(&err);
    return text;
}

Result<const ZipApi*> zip_api() {
    static std::once_flag once;
    static Result<ZipApi> loaded = make_error("not loaded");
    std::call_once(once, [] { loaded = load_zip_api(); });
    if (!loaded) return loaded.error_info();
    return &loaded.value();
}

}  // namespace tw
