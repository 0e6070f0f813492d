#pragma once

// The zip package of an office document (DOCX, ODT) and a streaming XML
// reader over its parts. Nothing is written to disk; every part is inflated
// in 64 KiB chunks straight into the XML parser, so memory stays small
// whatever the part's size, and the limits below bound the time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace tw {

// Largest office file opened, most one part may inflate to, most text kept
// from one document, deepest element nesting read.
inline constexpr std::uintmax_t OFFICE_FILE_LIMIT = 512ull * 1024 * 1024;
inline constexpr std::size_t OFFICE_PART_LIMIT = 256ull * 1024 * 1024;
inline constexpr std::size_t OFFICE_TEXT_LIMIT = 64ull * 1024 * 1024;
inline constexpr std::size_t OFFICE_DEPTH_LIMIT = 1000;

struct OfficeLimits {
    std::uintmax_t file = OFFICE_FILE_LIMIT;
    std::size_t part = OFFICE_PART_LIMIT;
    std::size_t text = OFFICE_TEXT_LIMIT;
    std::size_t depth = OFFICE_DEPTH_LIMIT;
};

// One XML attribute list as the parser hands it over: names are
// "namespace-URI local-name" (or the bare name without a namespace), each
// followed by its value, ending in a null.
struct XmlAttributes {
    const char** items = nullptr;
    // The value of the attribute `local` in namespace `ns` ("" for none).
    std::string_view get(std::string_view ns, std::string_view local) const;
};

// What a part's reader is told, in document order.
class XmlVisitor {
public:
    virtual ~XmlVisitor() = default;
    virtual void start(std::string_view ns, std::string_view local, const XmlAttributes& attributes) = 0;
    virtual void end(std::string_view ns, std::string_view local) = 0;
    virtual void text(std::string_view chars) = 0;
    // Bytes of text gathered so far; the reading stops with an error past
    // the text limit.
    virtual std::size_t gathered() const = 0;
};

class OfficePackage {
public:
    // Opens `path` as a zip package. Refuses files over the size limit,
    // files that are no zip archive, and archives holding a part whose name
    // leaves the archive ("..", an absolute path): a package that does is
    // damaged or made to attack. `kind` names the format in messages
    // ("DOCX", "ODT").
    static Result<OfficePackage> open(const std::filesystem::path& path, std::string kind,
                                      const OfficeLimits& limits = {});

    OfficePackage(OfficePackage&&) noexcept;
    OfficePackage& operator=(OfficePackage&&) noexcept;
    ~OfficePackage();

    bool has(const std::string& part) const;
    // Streams the part through the XML parser into `visitor`. Errors name
    // the part: one that inflates past the limit (a zip bomb), XML that is
    // not well-formed, nesting past the limit, and any document type
    // declaration (office formats have none; refusing it rules out entity
    // expansion of every kind), and more text than the text limit.
    Result<void> read_xml(const std::string& part, XmlVisitor& visitor) const;

private:
    struct State;
    explicit OfficePackage(std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};

// True when a part name (or a path inside one) leaves the package: a ".."
// segment, a leading "/" or "\\", a drive letter.
bool part_name_escapes(std::string_view name);

}  // namespace tw
