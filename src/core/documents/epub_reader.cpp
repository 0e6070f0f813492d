#include "core/documents/epub_reader.h"

#include <memory>
#include <vector>

#include "core/documents/markup_text.h"
#include "core/documents/zip_library.h"
#include "core/helpers/logs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

bool is_chapter_name(const std::string& name) {
    return ends_with(name, ".html") || ends_with(name, ".htm") || ends_with(name, ".xhtml");
}

// Inflates one member, at most `limit` bytes, in 64 KiB chunks.
bool read_member(const ZipApi& zip, zip_t* archive, zip_uint64_t index, const std::string& name,
                 std::size_t limit, std::string& out, std::string& error) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip.fopen_index(archive, index, 0), ZipFileCloser{&zip});
    if (!file) {
        error = "cannot open " + name + ": " + zip.strerror(archive);
        return false;
    }
    std::vector<char> buf(64 * 1024);
    while (true) {
        const zip_int64_t n = zip.fread(file.get(), buf.data(), buf.size());
        if (n < 0) {
            error = "cannot read " + name + ": " + zip.file_strerror(file.get());
            return false;
        }
        if (n == 0) return true;
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            error = name + " inflates to more than " + std::to_string(limit / (1024 * 1024)) + " MB";
            return false;
        }
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace

EpubText read_epub_text(const fs::path& path, std::size_t member_limit) {
    EpubText result;
    std::vector<std::string> kept;
    std::size_t total = 0;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        STATUS_LOG().error("EPUB read error: " + result.error);
    };
    auto finish = [&] {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (i) result.text += "\n\n---\n\n";
            result.text += kept[i];
        }
        return result;
    };

    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        fail("cannot open " + path.filename().string() + ": " + ec.message());
        return finish();
    }
    if (size > EPUB_FILE_LIMIT) {
        fail(path.filename().string() + " is too large (" + std::to_string(size / (1024 * 1024)) +
             " MB; the limit is " + std::to_string(EPUB_FILE_LIMIT / (1024 * 1024)) + " MB)");
        return finish();
    }
    const auto api = zip_api();
    if (!api) {
        fail("cannot open " + path.filename().string() + ": " + api.error());
        return finish();
    }
    const ZipApi& zip = *api.value();
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip.open(path.c_str(), ZIP_RDONLY, &code), ZipCloser{&zip});
    if (!archive) {
        fail(path.filename().string() + " is not a readable EPUB (zip) file: " + zip_open_error(zip, code));
        return finish();
    }
    const zip_int64_t count = zip.get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip.get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!raw_name) continue;
        // Names only choose members; nothing is written to disk, so names
        // with ".." or odd bytes are harmless here.
        const std::string name = make_valid_utf8(raw_name);
        if (!is_chapter_name(name)) continue;
        std::string raw;
        std::string error;
        if (!read_member(zip, archive.get(), index, name, member_limit, raw, error)) {
            fail(error);
            break;
        }
        result.replaced_bytes += invalid_utf8_bytes(raw);
        std::string text = strip_markup(make_valid_utf8(raw));
        if (codepoint_count(text) <= 50) continue;
        total += text.size() + 7;
        if (total > EPUB_TEXT_LIMIT) {
            fail("the book holds more text than the " + std::to_string(EPUB_TEXT_LIMIT / (1024 * 1024)) +
                 " MB limit");
            break;
        }
        kept.push_back(std::move(text));
    }
    return finish();
}

}  // namespace tw
