// The EPUB reader reads from a path: each input is written to one temporary
// file of this process first. Whatever the archive holds, the text is valid
// UTF-8 and a broken archive is an error, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/documents/epub_reader.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

std::filesystem::path temp_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tw-fuzz-epub-" + std::to_string(::getpid()) + ".epub");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = temp_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz::fail("cannot write the temporary EPUB file");
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fuzz::fail("short temporary write");
    std::fclose(f);

    // A small member limit keeps a zip bomb from eating the memory limit.
    const std::size_t member_limit = 1 << 20;
    const EpubText book = read_epub_text(path, member_limit);
    fuzz::require_utf8(book.text, "EPUB text is not valid UTF-8");
    fuzz::require_utf8(book.error, "EPUB error is not valid UTF-8");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    fuzz::end_input();
    return 0;
}
