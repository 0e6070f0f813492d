/*
 * Checks the document readers from end to end: markup stripping, EPUB and PDF text, and the loader
 * that picks a reader by file extension. Inputs are stored fixtures, recorded corpus books, or
 * files built on the spot by the helpers below inside a temporary folder that goes away with the
 * test. The readers report trouble through an error or a warning, so a check looks at the text and
 * at the message beside it. PDF checks run against the external tool and against the library,
 * because both must give the same answers.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/documents/child_process.h"
#include "core/documents/document_loader.h"
#include "core/documents/epub_reader.h"
#include "core/documents/markup_text.h"
#include "core/documents/pdf_reader.h"
#include "core/util/fs.h"
#include "core/util/utf8.h"
#include "support/test_data.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

// The team's small documents, and the recorded books made by others.
fs::path document_fixture(const std::string& name) { return test::fixtures_dir() / "documents" / name; }
// Without a corpus folder this yields a bare relative path, so a test calls TW_REQUIRE_CORPUS
// before it uses the result.
fs::path corpus_file(const std::string& rel) { return test::corpus_dir().value_or(fs::path()) / rel; }
fs::path corpus_book(const std::string& name) { return corpus_file("epub_pdf/" + name); }
// U+FFFD in UTF-8, which the readers put where input bytes are not valid UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// Owns one fresh folder and deletes it with its contents on destruction. Paths handed out by
// write() are only good while the object lives, and a copy would delete the same folder twice, so
// helpers take it by reference.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string of our
        // own, and it returns a pointer into that string. The path member copies the name before
        // tmpl goes away.
        std::string tmpl = (fs::temp_directory_path() / "tw-docs-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code overload keeps remove_all from throwing for filesystem errors, since an
        // exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path write(const std::string& name, const std::string& data) const {
        const fs::path p = path / name;
        // Binary mode keeps the bytes exactly as given. The stream is a temporary, so it is
        // flushed and closed at the end of this statement and the caller can read the file at
        // once. Writing the same name again replaces the old contents.
        std::ofstream(p, std::ios::binary) << data;
        return p;
    }
    fs::path path;
};

std::string slurp(const fs::path& p) { return read_file(p).value(); }

// Builds a zip with libzip; members keep the order given.
fs::path make_zip(const TempDir& dir, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& members) {
    const fs::path p = dir.path / name;
    int err = 0;
    zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    // libzip does not copy these buffers and reads them only in zip_close, so the data must stay
    // put until then. A deque does not move its elements on push_back; a vector would, and short
    // strings hold their characters inside the moved object.
    std::deque<std::string> keep;
    for (const auto& [member, data] : members) {
        keep.push_back(data);
        zip_source_t* src = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        // The raw flag is used because a test stores a name holding the lone byte E9, which is not
        // valid UTF-8.
        EXPECT_GE(zip_file_add(z, member.c_str(), src, ZIP_FL_ENC_RAW), 0) << member;
    }
    // The archive is written here, not in the loop, so keep must still be alive at this point.
    EXPECT_EQ(zip_close(z), 0);
    return p;
}

// Wraps the body in a small page with a style block, so each chapter also carries CSS that must
// not reach the text. The body is inserted as is, without escaping.
std::string chapter(const std::string& body) {
    return "<?xml version=\"1.0\"?><html><head><style>p { color: red; }</style></head><body><p>" + body +
           "</p></body></html>";
}

// A one-page PDF with correct cross-reference offsets.
std::string make_pdf(const std::string& content, const std::string& extra_object = "",
                     const std::string& trailer_extra = "") {
    // Index i becomes object i + 1, so the references inside these strings depend on the order.
    // The page content is object 4 and an extra object is number 5, which is what a trailer_extra
    // has to refer to.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
        ">>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    if (!extra_object.empty()) objects.push_back(extra_object);
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj" line, as the cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count includes entry 0, the head of the free list. Four objects give "0 5", and five
    // give "0 6".
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (auto off : offsets) {
        // A cross-reference entry must be exactly 20 bytes: ten digits, a blank, five digits, a
        // blank, the letter, a blank and the newline. The blank before the newline is therefore
        // part of the format.
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer_extra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Naming a tool that does not exist switches off the PATH lookup, so the library has to do the
// reading even where pdftotext is installed.
PdfOptions without_pdftotext() {
    PdfOptions o;
    o.pdftotext = "/nonexistent/pdftotext";
    return o;
}

// Both readers: the pdftotext tool when installed, and the library.
std::vector<PdfOptions> pdf_runs() {
    std::vector<PdfOptions> runs = {without_pdftotext()};
    // Default options leave the tool to be found on PATH. Adding that run only when the tool
    // exists lets the tests pass on a machine without it.
    if (find_program_on_path("pdftotext")) runs.insert(runs.begin(), PdfOptions{});
    return runs;
}

// The parts of an EPUB text, which "\n\n---\n\n" separates.
std::size_t part_count(const std::string& text) {
    // Counts separators plus one, so empty text is one part. Stepping by a single character lets
    // one separator's closing newlines also open the next: "\n\n---\n\n---\n\n" counts as three
    // parts.
    std::size_t parts = 1;
    for (std::size_t p = 0; (p = text.find("\n\n---\n\n", p)) != std::string::npos; ++p) ++parts;
    return parts;
}

// Growing an empty file sets its size without writing the data, so the size limits can be tested
// with a 1 GB file at little cost where the filesystem supports sparse files.
fs::path sparse_file(const TempDir& dir, const std::string& name, std::uintmax_t size) {
    const fs::path p = dir.write(name, "");
    fs::resize_file(p, size);
    return p;
}

}  // namespace

TEST(MarkupText, StripsElementsTagsAndBlankRuns) {
    // The table fixes the order of work. Tags go before references are decoded, so "&lt;p&gt;"
    // survives as "<p>", and decoding happens once, so "&amp;amp;" ends as "&amp;". A closed style
    // or script vanishes with its content, but an unclosed style loses only its tag. Other tags
    // leave a line break, and longer runs of breaks shrink to one blank line.
    const std::pair<std::string, std::string> cases[] = {
        {"<STYLE type=x>a{}\nb{}</Style>Hi<script>\nvar x = '<p>';\n</script>there", "Hithere"},
        {"<p>one</p>\n\n\n\n<p>two &amp; three</p>", "one\n\ntwo & three"},
        {"&lt;p&gt; is &quot;text&quot;&nbsp;&amp;amp; caf&eacute;&#8217;s",
         "<p> is \"text\" &amp; caf\xC3\xA9\xE2\x80\x99s"},
        {"a\n\n\n\nb", "a\n\nb"},
        {"x <> y < z", "x <> y < z"},
        {"<style>never closed <p>kept</p>", "never closed \nkept"},
        {"  <br/>  ", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(strip_markup(in), want) << in;
    // Many "<" without a ">" must not rescan the rest of the text each time.
    const std::string many(4 * 1024 * 1024, '<');
    // With no ">" to close them, the characters are plain text and each one must be kept.
    EXPECT_EQ(strip_markup(many).size(), many.size());
}

TEST(EpubReader, BookReadsInStoredOrder) {
    const EpubText book = read_epub_text(document_fixture("tide_tables.epub"));
    EXPECT_TRUE(book.error.empty()) << book.error;
    // The title page, the table of contents and two chapters; the cover page
    // holds 50 characters or fewer and is left out, as are the package files.
    EXPECT_EQ(part_count(book.text), 4u) << book.text;
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with". The same idiom is used further down.
    EXPECT_EQ(book.text.rfind("Title page", 0), 0u) << book.text;
    EXPECT_EQ(book.text.find("Cover"), std::string::npos);
    EXPECT_EQ(book.text.find("urn:uuid"), std::string::npos);
    EXPECT_EQ(book.text.find("font-family"), std::string::npos);
    const auto contents = book.text.find("Table of Contents");
    // The search string runs on into the first sentence of the chapter, so the same title in the
    // table of contents cannot match by mistake.
    const auto ch1 = book.text.find("Chapter One: High Water\n\nThe tide comes in");
    const auto ch2 = book.text.find("Chapter Two: The Causeway\n\nThe causeway is safe");
    // These must be fatal: npos is the largest value, so a missing chapter would pass the "less
    // than" checks below.
    ASSERT_NE(contents, std::string::npos);
    ASSERT_NE(ch1, std::string::npos);
    ASSERT_NE(ch2, std::string::npos);
    EXPECT_LT(contents, ch1);
    EXPECT_LT(ch1, ch2);
    EXPECT_NE(book.text.find("Odile Marsh & Daughters"), std::string::npos);  // references decoded
    EXPECT_NE(book.text.find("caf\u00e9 remembers"), std::string::npos);
    EXPECT_NE(book.text.find("low water \u2014 never more."), std::string::npos);
    EXPECT_EQ(book.text.find("<p"), std::string::npos);
    EXPECT_EQ(book.text.find("margin"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(book.text));
}

TEST(EpubReader, OddMembersAreReadSafely) {
    TempDir dir;
    // Sixty letters lift a chapter over the 50-character minimum. "Short title" has 11 and goes
    // without them, so it must be left out.
    const std::string long_body(60, 'w');
    const fs::path book =
        make_zip(dir, "odd.epub",
                 {{"mimetype", "application/epub+zip"},
                  {"OPS/ch2.xhtml", chapter("Second chapter stored first. " + long_body)},
                  {"OPS/title.xhtml", chapter("Short title")},
                  {"../../escape.xhtml", chapter("Dot-dot member text is just text. " + long_body)},
                  {"OPS/caf\xE9.xhtml", chapter("Latin-1 name, bytes \xE9\xFF inside. " + long_body)},
                  {"OPS/style.css", "p { margin: 0 }" + long_body},
                  {"OPS/ch1.xhtml", chapter("First chapter stored last. " + long_body)}});
    const EpubText r = read_epub_text(book);
    EXPECT_TRUE(r.error.empty()) << r.error;
    const auto second = r.text.find("Second chapter");
    const auto first = r.text.find("First chapter");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    // Chapter 2 was added to the archive first, so the text must follow the stored order and not
    // the member names.
    EXPECT_LT(second, first);
    EXPECT_EQ(r.text.find("Short title"), std::string::npos);
    // The stylesheet member is padded as well, so it is long enough to be kept and must be dropped
    // for its kind, not its length.
    EXPECT_EQ(r.text.find("margin"), std::string::npos);
    EXPECT_NE(r.text.find("Dot-dot member text"), std::string::npos);
    // The bytes E9 and FF are each invalid here, and each gets a replacement character of its own.
    EXPECT_NE(r.text.find("bytes " + kReplacement + kReplacement + " inside"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(r.text));
    // Two levels above the temporary folder is where "../../escape.xhtml" would land if members
    // were unpacked there by name.
    EXPECT_FALSE(fs::exists(dir.path.parent_path().parent_path() / "escape.xhtml"));
}

TEST(EpubReader, BrokenArchivesGiveAnErrorAndKeepEarlierText) {
    TempDir dir;
    const std::string long_body(60, 'w');
    // error_part is looked up as a substring, so the rest of the message may change freely.
    struct Case {
        const char* label;
        fs::path file;
        const char* error_part;
    };
    const std::string epub = test::read_fixture("documents/tide_tables.epub");
    // Makes sure half the file is a real cut. A zip keeps its directory of members at the end, so
    // the first half alone cannot be opened and gives no text at all.
    ASSERT_GT(epub.size(), 100u);
    const Case cases[] = {
        {"not a zip", dir.write("plain.epub", "This is plain text, not an archive."), "not a readable EPUB"},
        {"truncated", dir.write("cut.epub", epub.substr(0, epub.size() / 2)), "not a readable EPUB"},
        {"empty", dir.write("empty.epub", ""), "not a readable EPUB"},
        {"1 GB", sparse_file(dir, "huge.epub", 1ull << 30), "too large"},
        {"missing", dir.path / "missing.epub", "cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const EpubText r = read_epub_text(c.file);
        EXPECT_TRUE(r.text.empty());
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << r.error;
    }

    // A member that inflates past the per-member cap (64 MB) ends the
    // reading; the chapter before it is kept, and memory stays bounded.
    std::string bomb = "<p>";
    // One megabyte over the cap, so the limit must be hit before the member ends.
    bomb.append(EPUB_MEMBER_LIMIT + 1024 * 1024, 'a');
    const fs::path bomb_book = make_zip(dir, "bomb.epub",
                                        {{"a.xhtml", chapter("Chapter before the bomb. " + long_body)},
                                         {"bomb.xhtml", bomb},
                                         {"z.xhtml", chapter("Chapter after the bomb. " + long_body)}});
    // The archive is already on disk, so this copy of more than 64 MB can go before the reader
    // runs. clear() alone would keep the capacity.
    bomb.clear();
    bomb.shrink_to_fit();
    // A run of one letter compresses to almost nothing. The small file shows that a check on the
    // archive's size could not catch this; only counting the inflated bytes can.
    EXPECT_LT(fs::file_size(bomb_book), 1024u * 1024);
    const EpubText r = read_epub_text(bomb_book);
    EXPECT_NE(r.text.find("Chapter before the bomb"), std::string::npos);
    // The last chapter is fine by itself and is missing only because reading stops at the
    // oversized member.
    EXPECT_EQ(r.text.find("Chapter after the bomb"), std::string::npos);
    EXPECT_NE(r.error.find("bomb.xhtml inflates to more than 64 MB"), std::string::npos) << r.error;

    // A member whose headers claim about 4 GB.
    const fs::path liar = make_zip(dir, "liar.epub",
                                   {{"a.xhtml", chapter("Honest chapter. " + long_body)},
                                    {"big.xhtml", chapter("Small body behind a big claim. " + long_body)}});
    std::string bytes = slurp(liar);
    // Overwrites the stored uncompressed size of big.xhtml in each header that starts with sig.
    // The three offsets count from the signature, because the local and the central header lay out
    // the same fields differently.
    auto patch = [&](const std::string& sig, std::size_t size_at, std::size_t name_len_at,
                     std::size_t name_at) {
        for (std::size_t p = 0; (p = bytes.find(sig, p)) != std::string::npos; ++p) {
            // The name length is a 16-bit little-endian number; the shift binds tighter than the
            // "or", so only the second byte is moved up.
            const auto len = static_cast<unsigned char>(bytes[p + name_len_at]) |
                             static_cast<unsigned char>(bytes[p + name_len_at + 1]) << 8;
            if (bytes.compare(p + name_at, len, "big.xhtml") != 0) continue;
            // Little-endian F0000000, which is 4,026,531,840 bytes. The length is passed to
            // replace() explicitly because the claim begins with zero bytes, and four bytes
            // replace four, so later offsets stay right.
            const char claim[4] = {'\0', '\0', '\0', '\xF0'};
            bytes.replace(p + size_at, 4, claim, 4);
        }
    };
    // Both the local header and the central directory entry state the size, so both are patched to
    // make the same claim.
    patch(std::string("PK\x03\x04", 4), 22, 26, 30);
    patch(std::string("PK\x01\x02", 4), 24, 28, 46);
    const fs::path patched = dir.write("liar2.epub", bytes);
    const EpubText l = read_epub_text(patched);
    EXPECT_NE(l.text.find("Honest chapter"), std::string::npos) << l.error;
    // The test leaves open whether the second chapter is read or refused; it requires only that
    // the false size does not blow up the text.
    EXPECT_LT(l.text.size(), 1024u * 1024);
}

TEST(PdfReader, TextLayerWithAndWithoutTheTool) {
    for (const auto& opts : pdf_runs()) {
        auto r = read_pdf_text(document_fixture("tide_tables.pdf"), opts);
        ASSERT_TRUE(r.ok()) << r.error();
        SCOPED_TRACE(r->method);
        // A set path here is always the one that does not exist, so it means the library; an unset
        // one means the tool was found on PATH.
        EXPECT_EQ(r->method, opts.pdftotext ? "library" : "pdftotext");
        // Each search starts where the last line was found, so a line that comes too early counts
        // as missing.
        std::size_t at = 0;
        for (const char* line : {"The Tide Tables", "Spring tides, March 1887",
                                 "Keep off the causeway at high water.", "Appendix: lantern eels"}) {
            const auto found = r->text.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << " in\n" << r->text;
            at = found;  // in page and line order
        }
        EXPECT_TRUE(r->warning.empty());

        // A scanned page: an image under an invisible text layer.
        auto scan = read_pdf_text(document_fixture("scan_with_text_layer.pdf"), opts);
        ASSERT_TRUE(scan.ok()) << scan.error();
        EXPECT_NE(scan->text.find("HARBOUR RECORDS OF VELLMOOR"), std::string::npos) << scan->text;
        EXPECT_NE(scan->text.find("Ledger of the salt wardens"), std::string::npos);
    }
    // The library joins the pages with a blank line.
    auto lib = read_pdf_text(document_fixture("tide_tables.pdf"), without_pdftotext());
    ASSERT_TRUE(lib.ok());
    EXPECT_NE(lib->text.find("\n\nAppendix: lantern eels"), std::string::npos) << lib->text;
}

TEST(PdfReader, HostileAndTextlessFiles) {
    TempDir dir;
    // Random owner and user keys: the empty password does not open it.
    const std::string encrypt =
        "<< /Filter /Standard /V 1 /R 2 /P -44 "
        "/O <0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef> "
        "/U <fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210> >>";
    // The stream itself is not encrypted; only the trailer says the file is. The error must
    // therefore come from the failed password check, not from unreadable content.
    const std::string text_stream = "BT /F1 12 Tf 20 100 Td (Secret words here) Tj ET";
    struct Case {
        const char* label;
        fs::path file;
        const char* error_part;  // empty: not an error
    };
    const Case errors[] = {
        {"text file named .pdf", dir.write("notes.pdf", "just some notes\n"), "is not a PDF file"},
        {"empty", dir.write("empty.pdf", ""), "is not a PDF file"},
        {"encrypted",
         dir.write("locked.pdf", make_pdf(text_stream, encrypt,
                                          "/Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> "
                                          "<00112233445566778899aabbccddeeff>]")),
         "password-protected"},
        {"1 GB", sparse_file(dir, "huge.pdf", 1ull << 30), "too large"},
        {"missing", dir.path / "gone.pdf", "Cannot open"},
    };
    // Unlike pdf_runs(), this uses the default options even where no tool is installed, as the
    // outcome must be the same either way.
    for (const auto& opts : {PdfOptions{}, without_pdftotext()}) {
        for (const auto& c : errors) {
            SCOPED_TRACE(c.label);
            auto r = read_pdf_text(c.file, opts);
            ASSERT_FALSE(r.ok()) << r->text;
            EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
        }
        // A page without any text (as in a scan without a text layer).
        auto blank = read_pdf_text(dir.write("scan.pdf", make_pdf("")), opts);
        ASSERT_TRUE(blank.ok()) << blank.error();
        // A page without text is still a success: the text is empty and the warning carries the
        // explanation.
        EXPECT_TRUE(blank->text.empty());
        EXPECT_NE(blank->warning.find("no text layer"), std::string::npos);
        // A PDF header over garbage: no reader opens it, so the notice stands in.
        auto junk = read_pdf_text(dir.write("junk.pdf", "%PDF-1.4\n\x01\x02garbage\xFF\n"), opts);
        ASSERT_TRUE(junk.ok()) << junk.error();
        EXPECT_EQ(junk->text, pdf_reader_notice());
        EXPECT_EQ(junk->method, "notice");
    }
    const std::string& notice = pdf_reader_notice();
    // Compares only what follows the first line of the notice. Without a newline, npos + 1 wraps
    // to 0 and the whole notice would be compared.
    EXPECT_EQ(notice.substr(notice.find('\n') + 1),
              "Alternatively, copy-paste the text from your PDF reader directly into the text "
              "area above.");
}

TEST(PdfReader, ToolGetsThePathAsOneArgumentAndATimeLimit) {
    TempDir dir;
    const std::string pdf = test::read_fixture("documents/tide_tables.pdf");
    ASSERT_FALSE(pdf.empty());
    // A name a shell would act on: blanks, a command substitution, a
    // separator and a leading dash.
    const fs::path odd = dir.write("-n a b; $(touch pwned) `id`.pdf", pdf);
    // Prints each argument in brackets on its own line, so a path split at its blanks would show
    // up as several bracketed pieces.
    const fs::path echo_tool = dir.write("echo-args", "#!/bin/sh\nprintf '[%s]\\n' \"$@\"\n");
    fs::permissions(echo_tool, fs::perms::owner_all);
    PdfOptions opts;
    opts.pdftotext = echo_tool;
    auto r = read_pdf_text(odd, opts);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->method, "pdftotext");
    // Exactly two arguments: the whole path and "-". The path is made absolute, so it begins with
    // a slash and the file name's leading dash cannot be taken for an option.
    EXPECT_EQ(r->text, "[" + fs::absolute(odd).string() + "]\n[-]\n");
    // A shell would have created the file in its working folder, so both likely places are
    // checked.
    EXPECT_FALSE(fs::exists(dir.path / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    // A tool that hangs is stopped at the limit and the library takes over.
    const fs::path slow_tool = dir.write("slow", "#!/bin/sh\nsleep 30\n");
    fs::permissions(slow_tool, fs::perms::owner_all);
    opts.pdftotext = slow_tool;
    // Far below the script's 30 seconds, so the reader must stop waiting long before the tool
    // would finish.
    opts.timeout = std::chrono::milliseconds(300);
    auto s = read_pdf_text(document_fixture("tide_tables.pdf"), opts);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->method, "library");
    EXPECT_NE(s->text.find("The Tide Tables"), std::string::npos);

    // Found through PATH at call time; an empty PATH means no tool.
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.path.c_str(), 1);
    EXPECT_FALSE(find_program_on_path("pdftotext").has_value());
    // The lookup above ran while the folder had no such file; this copy makes the next one
    // succeed, with nothing cached in between.
    fs::copy_file(echo_tool, dir.path / "pdftotext");
    EXPECT_EQ(find_program_on_path("pdftotext"), dir.path / "pdftotext");
    auto via_path = read_pdf_text(document_fixture("tide_tables.pdf"));
    setenv("PATH", "", 1);
    auto no_tool = read_pdf_text(document_fixture("tide_tables.pdf"));
    // PATH belongs to the whole process, so it is restored before the fatal checks. One that
    // failed earlier would return and leave later tests with an empty PATH.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(via_path.ok());
    // The closing bracket comes from the echo script, which proves that the copy on PATH did the
    // reading.
    EXPECT_NE(via_path->text.find("tide_tables.pdf]"), std::string::npos);
    ASSERT_TRUE(no_tool.ok());
    EXPECT_EQ(no_tool->method, "library");
}

TEST(DocumentLoader, ReadsEachKindByExtension) {
    TempDir dir;
    struct Case {
        const char* label;
        fs::path file;
        const char* kind;
        std::string text;
    };
    const std::string jsonl =
        "{\"user_name\":\"U\",\"character_name\":\"C\"}\n"
        "{\"name\":\"C\",\"is_user\":false,\"mes\":\"Hello.\"}\n"
        "{\"name\":\"U\",\"is_user\":true,\"mes\":\"Hi!\"}\n";
    // 100,000 nested arrays, deep enough to exhaust the stack of a parser that recurses without a
    // limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // "page.HTML" and "chat.Json" show that the extension is matched without regard to case. In
    // "bad.txt", C3 opens a two-byte sequence but "(" cannot continue it, so only C3 is replaced
    // and "(" stays. JSON nested too deeply comes back whole as a single message.
    const Case cases[] = {
        {"html", dir.write("page.HTML", "<html><script>x()</script><b>Bold</b> text</html>"), "html",
         "Bold\n text"},
        {"htm", dir.write("page.htm", "<p>a</p>"), "html", "a"},
        {"markdown as is", dir.write("notes.md", "# Title\n\n<b>kept</b>"), "text", "# Title\n\n<b>kept</b>"},
        {"invalid utf-8", dir.write("bad.txt", "ok \xC3( \xFF"), "text",
         "ok " + kReplacement + "( " + kReplacement},
        {"empty", dir.write("empty.txt", ""), "text", ""},
        {"jsonl chat", dir.write("chat.jsonl", jsonl), "chat", "C: Hello.\n\nU: Hi!"},
        {"json chat", dir.write("chat.Json", R"(["one","two"])"), "chat", "Unknown: one\n\nUnknown: two"},
        {"deep json keeps its text", dir.write("deep.json", deep), "chat", "Speaker 1: " + deep},
        {"no extension", dir.write("README", "plain"), "text", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = load_document(c.file);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc->kind, c.kind);
        EXPECT_EQ(doc->text, c.text);
    }
    auto chat = load_document(dir.path / "chat.jsonl");
    // The file has three lines, but the first holds the chat's metadata, which leaves two
    // messages.
    ASSERT_EQ(chat->messages.size(), 2u);
    EXPECT_TRUE(chat->messages[1].is_user);
    EXPECT_EQ(chat->metadata["character_name"], "C");

    auto broken = load_document(dir.write("broken.epub", "nope"));
    ASSERT_TRUE(broken.ok());  // the reader keeps what it has: nothing
    EXPECT_TRUE(broken->text.empty());
    EXPECT_FALSE(broken->warning.empty());

    std::string binary;
    // 131 is odd, so each run of 256 steps goes through every byte value once; the file holds each
    // value 256 times.
    for (int i = 0; i < 1 << 16; ++i) binary.push_back(static_cast<char>((i * 131) & 0xFF));
    auto bin = load_document(dir.write("blob.txt", binary));
    ASSERT_TRUE(bin.ok());
    EXPECT_TRUE(is_valid_utf8(bin->text));
    // A replacement character takes three bytes where a single bad byte took one, so a shorter
    // text would mean that input had been dropped.
    EXPECT_GE(bin->text.size(), binary.size());
}

TEST(DocumentLoader, FilesOfEachKind) {
    struct Case {
        const char* file;
        const char* kind;
        // Only the beginning is compared, except for ferry_log.txt, where the expected start is
        // the entire file.
        std::string text_start;
    };
    const Case cases[] = {
        {"documents/page.html", "html",
         "Tide tables\n\nTide tables of the Vellmoor\n\nHigh water at \nnoon\n & midnight."},
        {"documents/ferry_log.txt", "text", test::read_fixture("documents/ferry_log.txt")},
        {"documents/field_notes.md", "text",
         "# Field notes\n\n- Lantern eels: **glow** after dusk.\n- <b>Do not</b>"},
        {"documents/tide_tables.epub", "epub", "Title page\n\nThe Tide Tables"},
        {"documents/tide_tables.pdf", "pdf", "The Tide Tables"},
        {"chats/tavern_greeting.jsonl", "chat", "Wren: *Wren looks up from the map table.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto doc = load_document(test::fixtures_dir() / c.file);
        ASSERT_TRUE(doc.ok()) << doc.error();
        EXPECT_EQ(doc->kind, c.kind);
        EXPECT_EQ(doc->text.rfind(c.text_start, 0), 0u) << doc->text;
        EXPECT_TRUE(doc->warning.empty()) << doc->warning;
        EXPECT_TRUE(is_valid_utf8(doc->text));
    }
    auto page = load_document(test::fixtures_dir() / "documents/page.html");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->text.find("not text"), std::string::npos);  // script and style are gone
    EXPECT_EQ(page->text.find("serif"), std::string::npos);
    EXPECT_TRUE(ends_with(page->text, "midnight.\n\nDo not cross the causeway after the second bell."))
        << page->text;
}

// The recorded chats and books made by others, when present.
TEST(CorpusDocuments, EpubBooksReadInStoredOrder) {
    TW_REQUIRE_CORPUS();
    const EpubText alice = read_epub_text(corpus_book("alice_in_wonderland_epub3.epub"));
    EXPECT_TRUE(alice.error.empty()) << alice.error;
    // Ten chapters, the title page and the table of contents; the cover
    // page holds 50 characters or fewer and is left out.
    EXPECT_EQ(part_count(alice.text), 12u);
    EXPECT_EQ(alice.text.rfind("Alice's Adventures in Wonderland", 0), 0u);
    const auto ch1 = alice.text.find("Down The Rabbit-Hole");
    const auto ch1_body = alice.text.find("Alice was beginning to get very tired");
    const auto ch10 = alice.text.find("Alice's Evidence");
    ASSERT_NE(ch1, std::string::npos);
    ASSERT_NE(ch1_body, std::string::npos);
    ASSERT_NE(ch10, std::string::npos);
    EXPECT_LT(ch1, ch10);
    EXPECT_EQ(alice.text.find("<p"), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(alice.text));

    const EpubText small = read_epub_text(corpus_book("alice_without_cover_minimal.epub"));
    EXPECT_TRUE(small.error.empty());
    EXPECT_NE(small.text.find("By Sam'l Gabriel Sons & Company"), std::string::npos);
    // One separator is enough to show that the book gave at least two parts.
    EXPECT_NE(small.text.find("\n\n---\n\n"), std::string::npos);
}

TEST(CorpusDocuments, PdfTextWithAndWithoutTheTool) {
    TW_REQUIRE_CORPUS();
    const std::string expected = test::read_corpus("epub_pdf/crazyones_expected_text.txt");
    for (const auto& opts : pdf_runs()) {
        auto r = read_pdf_text(corpus_book("crazyones_simple_text.pdf"), opts);
        ASSERT_TRUE(r.ok()) << r.error();
        SCOPED_TRACE(r->method);
        EXPECT_EQ(r->method, opts.pdftotext ? "library" : "pdftotext");
        for (const char* line :
             {"The Crazy Ones", "October 14, 1998", "The round pegs in the square holes."}) {
            // Also checks the line against the recorded text, so this list cannot drift away from
            // the recording.
            EXPECT_NE(expected.find(line), std::string::npos);
            EXPECT_NE(r->text.find(line), std::string::npos) << line;
        }
        EXPECT_TRUE(r->warning.empty());

        auto scan = read_pdf_text(corpus_book("siege_of_vicksburg_ocr_scan.pdf"), opts);
        ASSERT_TRUE(scan.ok()) << scan.error();
        EXPECT_NE(scan->text.find("SIEGE OF VICKSBURG"), std::string::npos);
    }
}

TEST(CorpusDocuments, LoaderReadsRecordedChatAndBook) {
    TW_REQUIRE_CORPUS();
    auto chat = load_document(corpus_file("chats/tavernai_Aqua_1673181146000.jsonl"));
    ASSERT_TRUE(chat.ok()) << chat.error();
    EXPECT_EQ(chat->kind, "chat");
    EXPECT_EQ(chat->text.rfind("Aqua: *I am in the town square", 0), 0u);

    auto epub = load_document(corpus_book("alice_without_cover_minimal.epub"));
    ASSERT_TRUE(epub.ok()) << epub.error();
    EXPECT_EQ(epub->kind, "epub");
    EXPECT_FALSE(epub->text.empty());
}

TEST(DocumentLoader, RefusesOversizedAndMissingFiles) {
    TempDir dir;
    // Each kind has its own limit. The 100 MB JSON file lies between the 64 MB chat limit and the
    // 256 MB text limit, so it is refused only if the chat limit is the one applied.
    const std::pair<fs::path, const char*> cases[] = {
        {sparse_file(dir, "big.txt", 1ull << 30), "the limit is 256 MB"},
        {sparse_file(dir, "big.json", 100ull << 20), "the limit is 64 MB"},
        {sparse_file(dir, "big.pdf", 1ull << 30), "the limit is 512 MB"},
        {dir.path / "none.txt", "no such file"},
        {dir.path, "is a folder"},
    };
    for (const auto& [file, part] : cases) {
        auto doc = load_document(file);
        ASSERT_FALSE(doc.ok()) << file;
        EXPECT_NE(doc.error().find(part), std::string::npos) << doc.error();
    }
}

TEST(DocumentLoader, PreviewAndStatusTexts) {
    EXPECT_EQ(format_thousands(0), "0");
    EXPECT_EQ(format_thousands(999), "999");
    EXPECT_EQ(format_thousands(1234567), "1,234,567");
    // The no-break space, C2 A0, separates words too. The literal is split because "f" is a hex
    // digit and would otherwise be read as part of the \xA0 escape.
    EXPECT_EQ(count_words("  one\ttwo\n\nthree\xC2\xA0"
                          "four "),
              4u);

    std::string text;
    // Each of these letters takes two bytes, so a limit counted in bytes would cut far too early.
    // With 50,002 characters and 2 reported as cut, 50,000 are kept.
    for (int i = 0; i < 50002; ++i) text += "é";
    const std::string preview = preview_text(text);
    EXPECT_TRUE(is_valid_utf8(preview));
    EXPECT_TRUE(ends_with(preview, "é\n\n... [2 more characters truncated] ..."));
    // The letters contain no newline, so the first one marks the end of the kept text.
    EXPECT_EQ(codepoint_count(preview.substr(0, preview.find('\n'))), PREVIEW_CHARS);
    EXPECT_EQ(preview_text("short"), "short");
    // The long run of letters is one word, which with "two words" makes three. The suffix adds 10
    // characters to 50,002, giving 50,012.
    EXPECT_EQ(loaded_status_text("book.epub", text + " two words"),
              "Loaded: book.epub - 3 words, 50,012 chars");
}
