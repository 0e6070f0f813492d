#include "core/documents/office_package.h"

#include <expat.h>

#include <vector>

#include "core/documents/zip_library.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHUNK = 64 * 1024;

std::string megabytes(std::uintmax_t bytes) {
    if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// Splits the parser's "URI local" name.
std::pair<std::string_view, std::string_view> split_name(const char* name) {
    const std::string_view n(name);
    const std::size_t space = n.rfind(' ');
    if (space == std::string_view::npos) return {{}, n};
    return {n.substr(0, space), n.substr(space + 1)};
}

// The parser's callbacks and what went wrong inside them.
struct ParseRun {
    XML_Parser parser = nullptr;
    XmlVisitor* visitor = nullptr;
    std::size_t depth = 0;
    std::size_t depth_limit = 0;
    std::size_t text_limit = 0;
    std::string error;

    void stop(std::string why) {
        if (error.empty()) error = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }
};

void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto* run = static_cast<ParseRun*>(data);
    if (++run->depth > run->depth_limit) {
        run->stop("nests elements more than " + std::to_string(run->depth_limit) + " deep");
        return;
    }
    const auto [ns, local] = split_name(name);
    run->visitor->start(ns, local, XmlAttributes{atts});
}

void on_end(void* data, const XML_Char* name) {
    auto* run = static_cast<ParseRun*>(data);
    --run->depth;
    const auto [ns, local] = split_name(name);
    run->visitor->end(ns, local);
}

void on_text(void* data, const XML_Char* chars, int len) {
    auto* run = static_cast<ParseRun*>(data);
    if (len <= 0 || !run->error.empty()) return;
    run->visitor->text(std::string_view(chars, static_cast<std::size_t>(len)));
    if (run->visitor->gathered() > run->text_limit)
        run->stop("holds more text than the " + megabytes(run->text_limit) + " limit");
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<ParseRun*>(data)->stop("declares a document type, which office documents never do");
}

}  // namespace

std::string_view XmlAttributes::get(std::string_view ns, std::string_view local) const {
    if (!items) return {};
    for (const char** a = items; a[0] && a[1]; a += 2) {
        const auto [n, l] = split_name(a[0]);
        if (l == local && n == ns) return a[1];
    }
    return {};
}

bool part_name_escapes(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '/' || name[0] == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;  // "C:..."
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

struct OfficePackage::State {
    const ZipApi* zip = nullptr;
    std::unique_ptr<zip_t, ZipCloser> archive{nullptr, ZipCloser{nullptr}};
    std::map<std::string, zip_uint64_t> parts;
    std::string file_name;
    OfficeLimits limits;

    // Inflates `part` in chunks into `sink` (returns false to stop).
    template <typename Sink>
    Result<void> stream(const std::string& part, std::size_t limit, Sink&& sink) const {
        const auto it = parts.find(part);
        if (it == parts.end()) return make_error(file_name + ": no part " + part + " in it");
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip->fopen_index(archive.get(), it->second, 0),
                                                        ZipFileCloser{zip});
        if (!file)
            return make_error(file_name + ": cannot open " + part + ": " + zip->strerror(archive.get()));
        std::vector<char> buf(CHUNK);
        std::size_t total = 0;
        while (true) {
            const zip_int64_t n = zip->fread(file.get(), buf.data(), buf.size());
            if (n < 0)
                return make_error(file_name + ": cannot read " + part + ": " +
                                  zip->file_strerror(file.get()));
            if (n == 0) return {};
            total += static_cast<std::size_t>(n);
            if (total > limit)
                return make_error(file_name + ": " + part + " inflates to more than " + megabytes(limit) +
                                  " (a damaged file or a zip bomb)");
            Result<void> fed = sink(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            if (!fed) return fed;
        }
    }
};

OfficePackage::OfficePackage(std::unique_ptr<State> state) : _state(std::move(state)) {}
OfficePackage::OfficePackage(OfficePackage&&) noexcept = default;
OfficePackage& OfficePackage::operator=(OfficePackage&&) noexcept = default;
OfficePackage::~OfficePackage() = default;

Result<OfficePackage> OfficePackage::open(const fs::path& path, std::string kind,
                                          const OfficeLimits& limits) {
    const std::string name = path.filename().string();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return make_error("cannot open " + name + ": " + ec.message());
    if (size > limits.file)
        return make_error(name + " is too large (" + megabytes(size) + "; the limit is " +
                          megabytes(limits.file) + ")");
    const auto api = zip_api();
    if (!api) return make_error("cannot open " + name + ": " + api.error());
    auto state = std::make_unique<State>();
    state->zip = api.value();
    state->file_name = name;
    state->limits = limits;
    int code = 0;
    state->archive = std::unique_ptr<zip_t, ZipCloser>(state->zip->open(path.c_str(), ZIP_RDONLY, &code),
                                                       ZipCloser{state->zip});
    if (!state->archive)
        return make_error(name + " is not a readable " + kind +
                          " (zip) file: " + zip_open_error(*state->zip, code));
    const zip_int64_t count = state->zip->get_num_entries(state->archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = state->zip->get_name(state->archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        std::string part = make_valid_utf8(raw);
        if (part_name_escapes(part))
            return make_error(name + ": a part is named \"" + utf8_prefix(part, 80) +
                              "\", outside the document (a damaged or hostile file)");
        state->parts.emplace(std::move(part), index);
    }
    return OfficePackage(std::move(state));
}

bool OfficePackage::has(const std::string& part) const { return _state->parts.count(part) > 0; }

Result<void> OfficePackage::read_xml(const std::string& part, XmlVisitor& visitor) const {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS(nullptr, ' '), &XML_ParserFree);
    if (!parser) return make_error("cannot read " + part + ": out of memory");
    ParseRun run;
    run.parser = parser.get();
    run.visitor = &visitor;
    run.depth_limit = _state->limits.depth;
    run.text_limit = _state->limits.text;
    XML_SetUserData(parser.get(), &run);
    XML_SetElementHandler(parser.get(), &on_start, &on_end);
    XML_SetCharacterDataHandler(parser.get(), &on_text);
    XML_SetStartDoctypeDeclHandler(parser.get(), &on_doctype);
    auto failed = [&]() -> Error {
        if (!run.error.empty()) return make_error(_state->file_name + ": " + part + " " + run.error);
        return make_error(_state->file_name + ": " + part + " is not well-formed XML (line " +
                          std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                          XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
    };
    Result<void> streamed =
        _state->stream(part, _state->limits.part, [&](std::string_view chunk) -> Result<void> {
            if (XML_Parse(parser.get(), chunk.data(), static_cast<int>(chunk.size()), XML_FALSE) !=
                XML_STATUS_OK)
                return failed();
            return {};
        });
    if (!streamed) return streamed;
    if (XML_Parse(parser.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK) return failed();
    return {};
}

}  // namespace tw
