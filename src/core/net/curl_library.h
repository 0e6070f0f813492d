#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include "core/util/result.h"

namespace tw::net {

// The few libcurl functions the HTTP client calls, resolved from the shared
// library when the first request is made. libcurl pulls in some two dozen
// further libraries (TLS, Kerberos, LDAP, ...); loading them on first use
// keeps them out of the program's start-up.
struct CurlApi {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* handle) = nullptr;
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    void (*easy_cleanup)(CURL* handle) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;
};

// The library names tried in order: the OpenSSL build's soname, then the
// GnuTLS build's (the same interface).
const std::vector<std::string>& curl_library_names();

// Opens the first of `names` that loads and resolves every function of
// CurlApi in it; the error names the libraries tried and why the last one
// failed. The library stays loaded for the rest of the process.
Result<CurlApi> load_curl_api(const std::vector<std::string>& names);

// The process's libcurl, loaded and globally initialised once (thread-safe);
// the same error on every call when it cannot be loaded.
Result<const CurlApi*> curl_api();

}  // namespace tw::net
