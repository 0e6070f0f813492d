// Character cards (V2/V3 JSON and PNG) and RisuAI lorebooks brought in as
// entries, and the PNG and card inputs they must refuse cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/formats/import_card.h"
#include "core/formats/import_lorebook.h"
#include "core/formats/project_file.h"
#include "core/util/fs.h"
#include "support/cli_runner.h"
#include "support/temp_home.h"
#include "support/test_data.h"

using namespace tw;
namespace fs = std::filesystem;

namespace {

fs::path lorebook_fixture(const std::string& name) { return test::fixtures_dir() / "lorebooks" / name; }

// Computes the CRC-32 that PNG uses, bit by bit and without a table: start from all ones, work
// from the low bit, and invert at the end.
std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the high byte first; a length of 13 becomes 00 00 00 0D.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// One PNG chunk; `declared` overrides the length field (for damaged files).
std::string chunk(const std::string& type, const std::string& data,
                  std::optional<std::uint32_t> declared = {}) {
    // The checksum covers type and data but not the length, so a chunk with a false declared
    // length still carries a correct CRC for the bytes it really holds.
    const std::string body = type + data;
    return be32(declared.value_or(static_cast<std::uint32_t>(data.size()))) + body + be32(crc32_of(body));
}

// Three bytes form 24 bits, written as four characters of six bits each. "[1,2]", used below, has
// five: the first three give "WzEs", the other two "Ml0=". The casts to uint8_t keep bytes of 0x80
// and above from being sign-extended into the neighbouring bits.
std::string base64(std::string_view in) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const std::uint32_t v =
            (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out.push_back(A[(v >> s) & 63]);
    }
    // One byte left over gives two characters and "==", two give three characters and "=". An
    // input whose length is a multiple of three, empty included, gets no padding.
    if (i + 1 == in.size()) {
        const std::uint32_t v = std::uint8_t(in[i]) << 16;
        out += {A[(v >> 18) & 63], A[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8);
        out += {A[(v >> 18) & 63], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
    }
    return out;
}

const std::string SIGNATURE("\x89PNG\r\n\x1a\n", 8);
// The length has to be given: the data starts with a zero byte, and a string built from the bare
// literal would be empty. These constants are initialised in the order written, and chunk() uses
// none of them.
const std::string IHDR = chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\0\0\0\0", 13));
const std::string IDAT =
    chunk("IDAT", std::string("\x78\x01\x01\x02\x00\xfd\xff\x00\x80\x00\x82\x00\x81", 13));
const std::string IEND = chunk("IEND", "");

std::string text_chunk(const std::string& key, const std::string& text) {
    // The separator is appended as a char. As the string literal "\0" it would add nothing, and
    // keyword and text would run together.
    return chunk("tEXt", key + '\0' + text);
}
// An uncompressed iTXt chunk: keyword, flag 0, method 0, empty language and
// translated keyword.
std::string itxt_chunk(const std::string& key, const std::string& text) {
    // The five zero bytes are the end of the keyword, the compression flag, the method, and the
    // ends of the empty language tag and the empty translated keyword.
    return chunk("iTXt", key + std::string("\0\0\0\0\0", 5) + text);
}

// Assembles a whole image with room for extra chunks on either side of the image data, since a
// reader may meet text chunks in both places.
std::string png_with(const std::string& middle, const std::string& after_idat = "") {
    return SIGNATURE + IHDR + middle + IDAT + after_idat + IEND;
}

fs::path write_temp(const fs::path& dir, const std::string& name, const std::string& bytes) {
    const fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

}  // namespace

TEST(CharacterCards, EveryCardFormLoadsItsBook) {
    test::TempHome home;
    const std::string v3 = test::read_fixture("lorebooks/character_card_v3.json");
    const std::string v2 = test::read_fixture("lorebooks/character_card_v2.json");
    struct Case {
        const char* name;
        fs::path file;
        std::size_t added;
        const char* first_name;
    };
    // The two PNG outcomes differ on purpose: with both chunks present, one entry named "Entry 5"
    // would mean that chara was taken, and three starting with "Saltmarch" that ccv3 was.
    const Case cases[] = {
        {"V2 JSON", lorebook_fixture("character_card_v2.json"), 1, "Entry 5"},
        {"V3 JSON", lorebook_fixture("character_card_v3.json"), 3, "Saltmarch"},
        {"V2 PNG tEXt chara", lorebook_fixture("character_card.png"), 1, "Entry 5"},
        // A V3 card keeps a V2 copy in `chara` for older readers; `ccv3` wins,
        // wherever the chunks stand.
        {"V3 PNG iTXt ccv3 after the image",
         write_temp(home.path(), "v3.png",
                    png_with(text_chunk("chara", base64(v2)), itxt_chunk("ccv3", base64(v3)))),
         3, "Saltmarch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lorebook book;
        // Starting at 5 and not at 0 shows that the caller's counter is respected. An entry
        // without a name is called after its uid, hence "Entry 5" in the table.
        Uid next = 5;
        auto r = import_lorebook_file(c.file, book, next);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->shape, LorebookShape::CharacterCard);
        EXPECT_EQ(r->added, c.added);
        // The wording is not adapted to the number: a single entry is still reported as "1
        // entries".
        EXPECT_EQ(lorebook_import_status(*r),
                  "📚 Imported " + std::to_string(c.added) + " entries from character card");
        ASSERT_EQ(book.size(), c.added);
        EXPECT_EQ(book.at(5)["comment"], c.first_name);
        // Only the file name is recorded, not the directory it was read from.
        EXPECT_EQ(book.at(5)["_provenance"]["source_file"], c.file.filename().string());
    }
}

TEST(CharacterCards, FieldsMapToTheEntryRecord) {
    Lorebook book;
    Uid next = 20;
    auto r = import_lorebook_file(lorebook_fixture("character_card_v3.json"), book, next);
    ASSERT_TRUE(r.ok()) << r.error();
    // The entry of blank content is skipped; the others keep file order.
    ASSERT_EQ(book.uids(), (std::vector<Uid>{20, 21, 22}));
    const Entry& a = book.at(20);
    EXPECT_EQ(a["uid"], 20);
    EXPECT_EQ(a["comment"], "Saltmarch");  // `name` before `comment`
    EXPECT_EQ(a["key"], json::array({"Saltmarch", "the marsh"}));
    EXPECT_EQ(a["keysecondary"], json::array({"flood"}));
    EXPECT_EQ(a["order"], 40);
    EXPECT_EQ(a["disable"], false);
    EXPECT_EQ(a["constant"], false);
    EXPECT_EQ(a["selective"], true);
    EXPECT_EQ(a["caseSensitive"], true);
    EXPECT_EQ(a["position"], 1);  // after_char
    EXPECT_EQ(a["_provenance"]["extraction_method"], "character_card_import");

    const Entry& b = book.at(21);
    EXPECT_EQ(b["comment"], "The compass");
    EXPECT_EQ(b["key"], json::array({"compass", "brass compass"}));  // one text split at commas
    EXPECT_EQ(b["disable"], true);                                   // enabled: false
    EXPECT_EQ(b["order"], 250);
    EXPECT_EQ(b["constant"], true);
    EXPECT_EQ(b["selective"], false);
    // Null is distinct from false: it marks a setting the card did not give, whereas entry 20 has
    // an explicit true.
    EXPECT_TRUE(b["caseSensitive"].is_null());  // absent: the template's
    EXPECT_EQ(b["position"], 0);                // before_char

    // This entry has neither a name nor keys. It is kept all the same, gets a name from its uid,
    // and has an empty array where the keys would be.
    EXPECT_EQ(book.at(22)["comment"], "Entry 22");
    EXPECT_EQ(book.at(22)["key"], json::array());
}

TEST(RisuLorebooks, FieldsMapToTheEntryRecord) {
    Lorebook book;
    // Counting from 0 gives the three items kept the uids 0 to 2; the unnamed second one is
    // therefore "Entry 1".
    Uid next = 0;
    auto r = import_lorebook_file(lorebook_fixture("risu_lorebook.json"), book, next);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->shape, LorebookShape::Risu);
    EXPECT_EQ(lorebook_import_status(*r), "📚 Imported 3 entries from RisuAI lorebook");
    ASSERT_EQ(book.size(), 3u);  // the folder is not an entry
    const Entry& v = book.at(0);
    EXPECT_EQ(v["comment"], "Vellmoor");
    EXPECT_EQ(v["key"], json::array({"Vellmoor", "reed country"}));
    EXPECT_EQ(v["keysecondary"], json::array({"night"}));
    EXPECT_EQ(v["order"], 30);
    EXPECT_EQ(v["selective"], true);
    EXPECT_EQ(v["constant"], false);
    EXPECT_EQ(v["caseSensitive"], true);
    EXPECT_EQ(v["_provenance"]["extraction_method"], "risu_import");
    EXPECT_EQ(book.at(1)["comment"], "Entry 1");
    EXPECT_EQ(book.at(1)["constant"], true);  // mode "constant"
    EXPECT_EQ(book.at(1)["keysecondary"], json::array());
    EXPECT_EQ(book.at(2)["constant"], true);  // alwaysActive
}

TEST(CharacterCards, HostileInputsAreRefusedWithoutAddingAnything) {
    test::TempHome home;
    const std::string card = test::read_fixture("lorebooks/character_card_v2.json");
    json huge = json::parse(card);
    json& items = huge["data"]["character_book"]["entries"];
    // items is a reference into huge, so the pushes below grow that document itself. one is a copy
    // taken beforehand and does not depend on the array while it grows. With the original, 30000
    // copies make the 30001 named in the expected error.
    const json one = items[0];
    for (int i = 0; i < 30000; ++i) items.push_back(one);
    json bookless = json::parse(card);
    bookless["data"].erase("character_book");
    std::string bad_crc = text_chunk("chara", base64(card));
    // A chunk ends with its CRC, so this alters only the checksum and leaves the text intact. Such
    // a chunk is passed over, which is why the expected error is that there is no card.
    bad_crc[bad_crc.size() - 1] ^= 0x55;

    struct Case {
        const char* name;
        std::string file_name;
        std::string bytes;
        const char* error;
    };
    // The first file declares 100 MB but holds ten bytes; expecting the size error and not "cut
    // short" means the declared length is judged first. The short chunk promises 5000 bytes and
    // has two. In the junk file the length reads as 0x01010101, or 16843009, and the type is not
    // made of letters. "hello there" decodes properly and fails only as JSON, while "{" and the
    // quotes are outside the base64 alphabet.
    const Case cases[] = {
        {"100 MB text chunk", "big.png",
         SIGNATURE + IHDR + chunk("tEXt", std::string("chara\0AAAA", 10), 100u * 1024 * 1024),
         "larger than the 16 MB limit"},
        {"chunk cut short", "short.png", SIGNATURE + IHDR + chunk("IDAT", "xx", 5000), "cut short"},
        {"garbage after the signature", "junk.png", SIGNATURE + std::string(40, '\x01'),
         "Malformed PNG chunk"},
        {"damaged chara chunk", "crc.png", png_with(bad_crc), "no character card"},
        {"no card chunk", "plain.png", png_with(text_chunk("Comment", "hello")), "no character card"},
        {"base64 that is not JSON", "notjson.png", png_with(text_chunk("chara", base64("hello there"))),
         "not JSON"},
        {"text that is not base64", "notb64.png", png_with(text_chunk("chara", "{\"spec\": 1}")),
         "not base64"},
        {"JSON that is not an object", "array.png", png_with(text_chunk("chara", base64("[1,2]"))),
         "not a JSON object"},
        {"30,000 entries", "huge.json", huge.dump(), "30001 entries, more than the 10000"},
        {"card without a book", "bookless.json", bookless.dump(), "has no lorebook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lorebook book;
        // An arbitrary start value, compared again below: a refused import must not use up uids,
        // and the book must stay empty.
        Uid next = 3;
        auto r = import_lorebook_file(write_temp(home.path(), c.file_name, c.bytes), book, next);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        EXPECT_TRUE(book.empty());
        EXPECT_EQ(next, 3);
    }
}

TEST(CharacterCards, CommandLineImportTakesCardsAndRisuBooks) {
    test::TempHome home;
    const fs::path project = home.path() / "p.twproj";
    auto run = test::run_cli({"import", lorebook_fixture("character_card.png").string(),
                              lorebook_fixture("risu_lorebook.json").string(), "--into", project.string()},
                             home.path());
    ASSERT_EQ(run.status, 0) << run.err;
    auto data = load_project_file(project);
    ASSERT_TRUE(data.ok()) << data.error();
    // One entry from the card and three from the RisuAI book. Inputs are taken in command-line
    // order and a new project counts from 0, so entry 0 is the card's.
    EXPECT_EQ(data->entries.size(), 4u);
    EXPECT_EQ(data->entries.at(0)["content"], "The lamp room smells of whale oil.");

    // "%" is not a base64 character. The chunk itself is well formed with a correct CRC, so the
    // failure comes from its text.
    const fs::path bad = write_temp(home.path(), "bad.png", png_with(text_chunk("chara", "%%%")));
    run = test::run_cli({"import", bad.string(), "--into", project.string()}, home.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not base64"), std::string::npos) << run.err;
}

// The card recorded from a chat front end, when present.
TEST(CorpusCharacterCard, PngAndItsExtractedJsonGiveTheSameEntries) {
    // Has to stand first, because the next line dereferences corpus_dir(), which needs the corpus
    // to be present.
    TW_REQUIRE_CORPUS();
    const fs::path dir = *test::corpus_dir() / "lorebooks";
    Lorebook from_png, from_json;
    // Each import has its own counter and both start at 0, so entries at the same place in the two
    // files get the same uid and can be compared pairwise.
    Uid a = 0, b = 0;
    auto png =
        import_lorebook_file(dir / "sillytavern_card_v2_Seraphina_with_character_book.png", from_png, a);
    ASSERT_TRUE(png.ok()) << png.error();
    auto js = import_lorebook_file(dir / "sillytavern_card_v2_Seraphina_chara_extracted.json", from_json, b);
    ASSERT_TRUE(js.ok()) << js.error();
    EXPECT_EQ(png->shape, LorebookShape::CharacterCard);
    EXPECT_EQ(png->added, 4u);
    // This must stop the test on a mismatch, since the loop below looks up each uid in both books.
    ASSERT_EQ(from_png.size(), from_json.size());
    // After the import a is one past the last uid used, so with four entries the loop runs from 0
    // to 3.
    for (Uid u = 0; u < a; ++u) {
        EXPECT_EQ(from_png.at(u)["content"], from_json.at(u)["content"]);
        EXPECT_EQ(from_png.at(u)["key"], from_json.at(u)["key"]);
    }
    EXPECT_EQ(from_png.at(0)["key"], json::array({"eldoria", "wood", "forest", "magical forest"}));
}
