// Word (.docx) and OpenDocument (.odt) texts: the fixtures written by
// scripts/fixtures/make_binary_fixtures.py, packages built here with libzip,
// and damaged or hostile files, each a clear error.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/documents/document_loader.h"
#include "core/documents/office_reader.h"
#include "core/formats/import_lorebook.h"
#include "core/util/fs.h"
#include "support/test_data.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

fs::path document_fixture(const std::string& name) { return test::fixtures_dir() / "documents" / name; }

// Gives a test its own directory and removes it with everything inside at the end of the scope.
// Pass it by reference: a copy would delete the directory when it is destroyed.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters, so it needs a buffer it may
        // change.
        std::string tmpl = (fs::temp_directory_path() / "tw-office-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes the members in the order given and returns the path of the finished package. ZIP_TRUNCATE
// empties an existing file, so a test can use one name again for each case.
fs::path make_zip(const TempDir& dir, const std::string& name, const Members& members) {
    const fs::path p = dir.path / name;
    int err = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    // libzip does not copy the buffers and reads them only in zip_close, so they must live until
    // then. A deque leaves its elements in place as it grows; a vector could move short strings
    // and leave libzip with stale pointers.
    std::deque<std::string> keep;
    for (const auto& [member, data] : members) {
        keep.push_back(data);
        // The last argument 0 tells libzip not to free the data, which belongs to the deque.
        zip_source_t* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        EXPECT_GE(zip_file_add(z, member.c_str(), src, ZIP_FL_ENC_RAW), 0) << member;
    }
    EXPECT_EQ(zip_close(z), 0);
    return p;
}

const std::string W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The XML declaration names no encoding, so the same text can also be passed through utf16le
// without contradicting itself.
std::string word_body(const std::string& body) {
    return "<?xml version=\"1.0\"?><w:document " + W + "><w:body>" + body + "</w:body></w:document>";
}

// ASCII text as UTF-16 (little end first) after a byte order mark.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        // The high byte is zero for each ASCII character: 'T' becomes 54 00. Other text would come
        // out wrong.
        out += c;
        out += '\0';
    }
    return out;
}

// A package relationship list with one entry, which names the main document part. The target goes
// in as it stands, so tests can give paths that lead outside.
std::string rels(const std::string& target) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"r1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"" +
           target + "\"/></Relationships>";
}

}  // namespace

TEST(OfficeReader, WordAndOpenDocumentTexts) {
    // The same little document in both formats: built-in and inherited
    // heading styles (German style ids), runs, a tab and a line break, a
    // revision, a field code, a list, a table, a text box drawn twice.
    const std::string shared_start =
        "## The Salt Ledger\n\n## Chapter One: Low Water\n\n"
        "Ysolde kept the ledger & the lamp.\tTide:\ncaf\xC3\xA9 at";
    // The shared start stops after "at" because the formats differ from there: one space before
    // "dawn" in the Word text, three in the OpenDocument one.
    auto docx = read_docx_text(document_fixture("salt_ledger.docx"));
    ASSERT_TRUE(docx) << docx.error();
    EXPECT_EQ(*docx,
              shared_start +
                  " dawn\n\nKept always lit.\n\n\xE2\x80\xA2 Oil\n\n\xE2\x80\xA2 Wicks\n\nKeeper\n\nPell "
                  "Orrin\n\nA note pinned to the door.\n\nThe door held.\n\n## The Causeway\n\n"
                  "## Outlined by hand\n\nTwo hours either side of low water.");
    // OpenDocument: runs of white space collapse, text:s keeps its three;
    // notes, comments, tracked deletions, frame descriptions and the page
    // header stay out; only a list item's first paragraph has the bullet.
    auto odt = read_odt_text(document_fixture("salt_ledger.odt"));
    ASSERT_TRUE(odt) << odt.error();
    EXPECT_EQ(*odt,
              shared_start +
                  "   dawn\n\nKept always lit.\n\n\xE2\x80\xA2 Oil\n\nfor the lamp\n\n\xE2\x80\xA2 Wicks\n\n"
                  "Keeper\n\nPell Orrin\n\nA note pinned to the door.\n\nThe door held.\n\n## The Causeway");
}

TEST(OfficeReader, PackagesOfOtherShapes) {
    TempDir dir;
    struct Case {
        const char* what;
        Members members;
        const char* text;
    };
    // A "## " stands for a heading whichever way it is found: by the built-in id Heading2 without
    // any styles part, or by outline level 0 in a style. The target "/text/main.xml" counts from
    // the package root, and its styles are taken from the same folder. In the loop A is based on B
    // and B on A; neither is a heading, so the text stays plain.
    const Case cases[] = {
        {"no relationships, no styles: the built-in ids",
         {{"word/document.xml",
           word_body("<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Tides</w:t></w:r></w:p>"
                     "<w:p><w:r><w:t>Twice a day.</w:t></w:r></w:p>")}},
         "## Tides\n\nTwice a day."},
        {"main part named by the relationships, styles beside it",
         {{"_rels/.rels", rels("/text/main.xml")},
          {"text/main.xml",
           word_body("<w:p><w:pPr><w:pStyle w:val=\"S1\"/></w:pPr><w:r><w:t>Head</w:t></w:r></w:p>")},
          {"text/styles.xml",
           "<w:styles " + W +
               "><w:style w:type=\"paragraph\" w:styleId=\"S1\"><w:outlineLvl w:val=\"0\"/>"
               "</w:style></w:styles>"}},
         "## Head"},
        {"a style loop ends",
         {{"word/document.xml",
           word_body("<w:p><w:pPr><w:pStyle w:val=\"A\"/></w:pPr><w:r><w:t>Body</w:t></w:r></w:p>")},
          {"word/styles.xml", "<w:styles " + W +
                                  "><w:style w:type=\"paragraph\" w:styleId=\"A\"><w:basedOn w:val=\"B\"/>"
                                  "</w:style><w:style w:type=\"paragraph\" w:styleId=\"B\"><w:basedOn "
                                  "w:val=\"A\"/></w:style></w:styles>"}},
         "Body"},
        {"UTF-16 with a byte order mark",
         {{"word/document.xml", utf16le(word_body("<w:p><w:r><w:t>Tide</w:t></w:r></w:p>"))}},
         "Tide"},
        {"an empty document", {{"word/document.xml", word_body("")}}, ""},
    };
    for (const Case& c : cases) {
        const auto text = read_docx_text(make_zip(dir, "case.docx", c.members));
        ASSERT_TRUE(text) << c.what << ": " << text.error();
        EXPECT_EQ(*text, c.text) << c.what;
    }
}

TEST(OfficeReader, DamagedAndHostileFilesAreClearErrors) {
    TempDir dir;
    std::string deep;
    // 1500 open elements pass the depth limit of 1000. They are never closed, but the nesting
    // error must come before the parser reaches that.
    for (int i = 0; i < 1500; ++i) deep += "<w:sdt>";
    // Small limits let modest files trip them. The 100 KB text below fits the 1 MB part limit, so
    // it is the 64 KB text limit that has to stop it.
    const OfficeLimits small{.part = 1024 * 1024, .text = 64 * 1024};
    struct Case {
        const char* what;
        fs::path file;
        bool odt;
        const char* error_part;
    };
    // Two fixtures are intact but go to the wrong reader: an EPUB read as Word, and the Word file
    // read as OpenDocument. Messages ending in a colon and a space are followed by detail that is
    // left unchecked.
    const Case cases[] = {
        {"a member named to climb out", document_fixture("hostile_dotdot.docx"), false,
         "hostile_dotdot.docx: a part is named \"word/../../evil.sh\", outside the document"},
        {"entities that expand a billion times", document_fixture("hostile_laughs.docx"), false,
         "hostile_laughs.docx: word/document.xml declares a document type"},
        {"a part that inflates past the limit", document_fixture("hostile_bomb.odt"), true,
         "hostile_bomb.odt: content.xml inflates to more than 1 MB (a damaged file or a zip bomb)"},
        {"more text than the limit",
         make_zip(dir, "long.docx",
                  {{"word/document.xml",
                    word_body("<w:p><w:r><w:t>" + std::string(100 * 1024, 'x') + "</w:t></w:r></w:p>")}}),
         false, "long.docx: word/document.xml holds more text than the 64 KB limit"},
        {"the main part named outside",
         make_zip(dir, "rel.docx", {{"_rels/.rels", rels("../../etc/passwd")}}), false,
         "rel.docx: its document part is named \"../../etc/passwd\", outside the document"},
        {"nesting past the limit", make_zip(dir, "deep.docx", {{"word/document.xml", word_body(deep)}}),
         false, "deep.docx: word/document.xml nests elements more than 1000 deep"},
        {"XML that is not well-formed",
         make_zip(dir, "broken.docx", {{"word/document.xml", word_body("<w:p><w:r></w:p>")}}), false,
         "broken.docx: word/document.xml is not well-formed XML (line 1: mismatched tag)"},
        {"no document part", document_fixture("tide_tables.epub"), false,
         "tide_tables.epub has no Word document part (word/document.xml)"},
        {"no content part", document_fixture("salt_ledger.docx"), true,
         "salt_ledger.docx has no OpenDocument content part (content.xml)"},
        {"not a zip at all", document_fixture("page.html"), true,
         "page.html is not a readable ODT (zip) file: "},
        {"a missing file", dir.path / "absent.docx", false, "cannot open absent.docx: "},
    };
    for (const Case& c : cases) {
        const auto text = c.odt ? read_odt_text(c.file, small) : read_docx_text(c.file, small);
        ASSERT_FALSE(text) << c.what;
        // rfind from position 0 tests for a prefix, so each message has to begin with the expected
        // text but may go on after it.
        EXPECT_EQ(text.error().rfind(c.error_part, 0), 0u) << c.what << ": " << text.error();
    }

    // A package cut short.
    const std::string whole = read_file(document_fixture("salt_ledger.docx")).value();
    const fs::path cut = dir.path / "cut.docx";
    // A zip keeps its directory at the end, so half the file has none. The unnamed stream closes
    // at the end of this statement, so the data is written before the read.
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_FALSE(read_docx_text(cut));

    EXPECT_TRUE(part_name_escapes("../x"));
    // Backslashes separate names as well, and any ".." between separators counts, even where the
    // path as a whole would stay inside.
    EXPECT_TRUE(part_name_escapes("a\\..\\x"));
    // A leading slash counts as leaving the document here, although a relationship target may
    // begin with one, as the case with "/text/main.xml" shows.
    EXPECT_TRUE(part_name_escapes("/etc/passwd"));
    EXPECT_TRUE(part_name_escapes("C:x"));
    // Two dots at the start of a longer name are harmless; only a whole component of ".." climbs.
    EXPECT_FALSE(part_name_escapes("word/..x/document.xml"));
    EXPECT_FALSE(part_name_escapes("word/document.xml"));
}

TEST(OfficeReader, LoadersReadBothFormats) {
    for (const char* name : {"salt_ledger.docx", "salt_ledger.odt"}) {
        const auto doc = load_document(document_fixture(name));
        ASSERT_TRUE(doc) << doc.error();
        // The kind is the extension without its dot: ".docx" gives "docx".
        EXPECT_EQ(doc->kind, fs::path(name).extension().string().substr(1));
        EXPECT_EQ(doc->text.rfind("## The Salt Ledger\n\n", 0), 0u);
        // The Import tab's "📄 File" takes the same text.
        const auto file = load_text_file(document_fixture(name));
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(file->text, doc->text);
        // The import name is the file name without folder and extension.
        EXPECT_EQ(file->name, "salt_ledger");
    }
    // A refused part name must fail in both loaders, not turn into an empty or partial text.
    EXPECT_FALSE(load_document(document_fixture("hostile_dotdot.docx")));
    EXPECT_FALSE(load_text_file(document_fixture("hostile_dotdot.docx")));
}
