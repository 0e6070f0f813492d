#include "core/net/curl_library.h"

#include <mutex>

#include "core/util/shared_library.h"

namespace tw::net {

const std::vector<std::string>& curl_library_names() {
    static const std::vector<std::string> NAMES = {"libcurl.so.4", "libcurl-gnutls.so.4"};
    return NAMES;
}

Result<CurlApi> load_curl_api(const std::vector<std::string>& names) {
    std::string tried;
    std::string reason = "no library name given";
    for (const std::string& name : names) {
        if (!tried.empty()) tried += ", ";
        tried += name;
        void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            reason = why ? why : "not found";
            continue;
        }
        CurlApi api;
        const char* missing = nullptr;
        if (!resolve_symbol(handle, "curl_global_init", api.global_init)) missing = "curl_global_init";
        else if (!resolve_symbol(handle, "curl_easy_init", api.easy_init)) missing = "curl_easy_init";
        else if (!resolve_symbol(handle, "curl_easy_setopt", api.easy_setopt)) missing = "curl_easy_setopt";
        else if (!resolve_symbol(handle, "curl_easy_perform", api.easy_perform))
            missing = "curl_easy_perform";
        else if (!resolve_symbol(handle, "curl_easy_getinfo", api.easy_getinfo))
            missing = "curl_easy_getinfo";
        else if (!resolve_symbol(handle, "curl_easy_strerror", api.easy_strerror))
            missing = "curl_easy_strerror";
        else if (!resolve_symbol(handle, "curl_easy_cleanup", api.easy_cleanup))
            missing = "curl_easy_cleanup";
        else if (!resolve_symbol(handle, "curl_slist_append", api.slist_append))
            missing = "curl_slist_append";
        else if (!resolve_symbol(handle, "curl_slist_free_all", api.slist_free_all))
            missing = "curl_slist_free_all";
        if (!missing) return api;
        reason = name + " has no " + missing;
        ::dlclose(handle);
    }
    return make_error("The HTTP library could not be loaded (tried " + tried + "): " + reason);
}

Result<const CurlApi*> curl_api() {
    static std::once_flag once;
    static Result<CurlApi> loaded = make_error("not loaded");
    std::call_once(once, [] {
        loaded = load_curl_api(curl_library_names());
        if (!loaded) return;
        const CURLcode rc = loaded->global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) {
            loaded = make_error(std::string("The HTTP library could not be initialised: ") +
                                loaded->easy_strerror(rc));
        }
    });
    if (!loaded) return loaded.error_info();
    return &loaded.value();
}

}  // namespace tw::net
