#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tw {

// Largest EPUB file opened, most one member may inflate to, and most text
// gathered from one book.
inline constexpr std::uintmax_t EPUB_FILE_LIMIT = 512ull * 1024 * 1024;
inline constexpr std::size_t EPUB_MEMBER_LIMIT = 64ull * 1024 * 1024;
inline constexpr std::size_t EPUB_TEXT_LIMIT = 256ull * 1024 * 1024;

struct EpubText {
    std::string text;                // the kept chapter texts joined by "\n\n---\n\n"
    std::string error;               // why reading stopped early; empty when it did not
    std::size_t replaced_bytes = 0;  // invalid UTF-8 bytes of the chapters read as U+FFFD
};

// Reads the (X)HTML members of an EPUB in the archive's stored order, strips
// their markup and keeps texts longer than 50 characters. Members are
// inflated in bounded chunks and never written to disk. A failure ends the
// reading, logs "EPUB read error: ..." and keeps the texts gathered so far.
EpubText read_epub_text(const std::filesystem::path& path, std::size_t member_limit = EPUB_MEMBER_LIMIT);

}  // namespace tw
