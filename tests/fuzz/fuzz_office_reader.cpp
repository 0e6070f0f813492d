// The DOCX and ODT readers read from a path: each input is written to one
// temporary file of this process first. The first byte chooses what the rest
// is: 0 a whole DOCX, 1 a whole ODT, 2 the XML of a DOCX's document part and
// 3 the XML of an ODT's content part (packed here into a stored zip, so that
// mutations reach the XML reader rather than only breaking the archive).
// Whatever comes, the text and the error are valid UTF-8 and the text stays
// within the limits; a broken file is an error, never a crash.

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/documents/office_reader.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

std::filesystem::path temp_path() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tw-fuzz-office-" + std::to_string(::getpid()));
    return path;
}

std::uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A zip archive of one stored (uncompressed) member.
std::string stored_zip(const std::string& name, std::string_view data) {
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    std::string out;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);  // stored
    put32(out, 0);  // time and date
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    out.append(data);
    const auto directory = static_cast<std::uint32_t>(out.size());
    put32(out, 0x02014b50);
    put16(out, 20);
    put16(out, 20);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0);  // the local header's offset
    out += name;
    const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, directory_size);
    put32(out, directory);
    put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 4;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = mode == 2   ? stored_zip("word/document.xml", rest)
                             : mode == 3 ? stored_zip("content.xml", rest)
                                         : std::string(rest);
    const auto path = temp_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzz::fail("cannot write the temporary office file");
    if (!file.empty() && std::fwrite(file.data(), 1, file.size(), f) != file.size())
        fuzz::fail("short temporary write");
    std::fclose(f);

    // Small limits keep a zip bomb from eating the memory limit.
    const OfficeLimits limits{.part = 1 << 20, .text = 1 << 18, .depth = 200};
    const bool odt = mode == 1 || mode == 3;
    const auto text = odt ? read_odt_text(path, limits) : read_docx_text(path, limits);
    if (text) {
        fuzz::require_utf8(*text, "office text is not valid UTF-8");
        // Each paragraph closed after the last text seen may add its
        // separator and mark.
        fuzz::require(text->size() <= limits.text + 8 * limits.depth, "office text past the text limit");
    } else {
        fuzz::require_utf8(text.error(), "office error is not valid UTF-8");
        fuzz::require(!text.error().empty(), "office error without a message");
    }
    std::error_code ec;
    std::filesystem::remove(path, ec);
    fuzz::end_input();
    return 0;
}
