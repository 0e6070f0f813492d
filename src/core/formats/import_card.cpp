#include "core/formats/import_card.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

#include "core/formats/import_lorebook.h"
#include "core/util/utf8.h"

namespace tw {

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    auto b = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

bool is_text_chunk(std::string_view type) { return type == "tEXt" || type == "zTXt" || type == "iTXt"; }

std::string megabytes(std::size_t bytes) {
    return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

// Walks the chunk headers and returns the stream libpng reads: the
// signature, every chunk before the first IDAT except image data, the text
// chunks after it, and an empty IDAT header that ends png_read_info. The
// image is never inflated, whatever its size.
Result<std::string> card_chunk_stream(std::string_view png) {
    if (!looks_like_png(png)) return make_error("Not a PNG file");
    std::string stream(PNG_SIGNATURE);
    bool seen_idat = false;
    bool seen_iend = false;
    std::size_t pos = PNG_SIGNATURE.size();
    while (pos < png.size() && !seen_iend) {
        if (png.size() - pos < 12) return make_error("PNG file ends inside a chunk header");
        const std::uint32_t length = be32(png, pos);
        const std::string_view type = png.substr(pos + 4, 4);
        for (char c : type) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!letter) return make_error("Malformed PNG chunk at byte " + std::to_string(pos));
        }
        const std::string name(type);
        if (length > 0x7FFFFFFFu) return make_error("Malformed PNG chunk " + name + ": impossible length");
        if (is_text_chunk(type) && length > CARD_CHUNK_LIMIT)
            return make_error("PNG text chunk " + name + " of " + megabytes(length) + " is larger than the " +
                              megabytes(CARD_CHUNK_LIMIT) + " limit");
        if (length > png.size() - pos - 12)
            return make_error("PNG chunk " + name + " is cut short: it declares " + std::to_string(length) +
                              " bytes, the file holds " + std::to_string(png.size() - pos - 12));
        const std::size_t total = 12 + static_cast<std::size_t>(length);
        if (type == "IDAT") seen_idat = true;
        else if (type == "IEND") seen_iend = true;
        else if (!seen_idat || is_text_chunk(type)) stream.append(png.substr(pos, total));
        pos += total;
    }
    if (stream.size() == PNG_SIGNATURE.size()) return make_error("PNG file holds no chunks");
    stream.append(std::string_view("\0\0\0\0IDAT", 8));
    return stream;
}

struct PngContext {
    std::string_view data;
    std::size_t pos = 0;
    char error[256] = {};
    char warning[256] = {};
};

void copy_message(char (&to)[256], const char* message) {
    std::strncpy(to, message ? message : "", sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

void on_png_error(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    copy_message(ctx->error, message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    copy_message(ctx->warning, message);
}

void on_png_read(png_structp png, png_bytep out, png_size_t count) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (count > ctx->data.size() - ctx->pos) png_error(png, "file ends inside a chunk");
    std::memcpy(out, ctx->data.data() + ctx->pos, count);
    ctx->pos += count;
}

// Reads the text chunks named `chara` and `ccv3` with libpng (which checks
// each chunk's CRC and inflates compressed text within the chunk limit).
// Only plain C objects live in this frame: libpng leaves it by longjmp.
bool read_card_chunks(PngContext& ctx, std::string& chara, std::string& ccv3) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_png_error, on_png_warning);
    if (!png) {
        copy_message(ctx.error, "cannot start the PNG reader");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) copy_message(ctx.error, "cannot start the PNG reader");
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &ctx, on_png_read);
    png_set_chunk_malloc_max(png, CARD_CHUNK_LIMIT + 1024);
    png_read_info(png, info);
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        std::string* target = std::strcmp(text[i].key, "ccv3") == 0    ? &ccv3
                              : std::strcmp(text[i].key, "chara") == 0 ? &chara
                                                                       : nullptr;
        if (!target || !target->empty()) continue;
        if (text[i].text) target->assign(text[i].text);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

const json* member(const json& obj, const char* name) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

std::string text_of(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

// A name: the first non-empty of the given members, else "Entry <uid>".
std::string entry_name(const json& item, std::initializer_list<const char*> fields, Uid uid) {
    for (const char* f : fields) {
        std::string s = text_of(member(item, f));
        if (!trim(s).empty()) return s;
    }
    return "Entry " + std::to_string(uid);
}

json provenance(const char* method, const std::string& file_name) {
    return json{{"extraction_method", method}, {"source_file", file_name}};
}

Entry card_entry(const json& item, const std::string& file_name, Uid uid) {
    Entry e = make_default_entry();
    e["comment"] = entry_name(item, {"name", "comment"}, uid);
    e["content"] = text_of(member(item, "content"));
    if (const json* keys = member(item, "keys")) e["key"] = keys_from_file_value(*keys);
    if (const json* keys = member(item, "secondary_keys")) e["keysecondary"] = keys_from_file_value(*keys);
    if (const json* v = member(item, "enabled"); v && v->is_boolean()) e["disable"] = !v->get<bool>();
    if (const json* v = member(item, "insertion_order"); v && v->is_number()) e["order"] = *v;
    if (const json* v = member(item, "constant"); v && v->is_boolean()) e["constant"] = *v;
    if (const json* v = member(item, "selective"); v && v->is_boolean()) e["selective"] = *v;
    if (const json* v = member(item, "case_sensitive"); v && v->is_boolean()) e["caseSensitive"] = *v;
    const std::string position = text_of(member(item, "position"));
    if (position == "before_char") e["position"] = 0;
    else if (position == "after_char") e["position"] = 1;
    e["_provenance"] = provenance("character_card_import", file_name);
    return e;
}

Entry risu_entry(const json& item, const std::string& file_name, Uid uid) {
    Entry e = make_default_entry();
    e["comment"] = entry_name(item, {"comment"}, uid);
    e["content"] = text_of(member(item, "content"));
    if (const json* keys = member(item, "key")) e["key"] = keys_from_file_value(*keys);
    if (const json* keys = member(item, "secondkey")) e["keysecondary"] = keys_from_file_value(*keys);
    if (const json* v = member(item, "insertorder"); v && v->is_number_integer()) e["order"] = *v;
    const bool always = member(item, "alwaysActive") && member(item, "alwaysActive")->is_boolean() &&
                        member(item, "alwaysActive")->get<bool>();
    e["constant"] = always || text_of(member(item, "mode")) == "constant";
    if (const json* v = member(item, "selective"); v && v->is_boolean()) e["selective"] = *v;
    if (const json* ext = member(item, "extentions")) {
        if (const json* v = member(*ext, "risu_case_sensitive"); v && v->is_boolean())
            e["caseSensitive"] = *v;
    }
    e["_provenance"] = provenance("risu_import", file_name);
    return e;
}

Result<std::size_t> import_items(const json& items, const char* what, Lorebook& book, Uid& next_uid,
                                 const std::function<bool(const json&)>& wanted,
                                 const std::function<Entry(const json&, Uid)>& make) {
    if (items.size() > CARD_BOOK_ENTRY_LIMIT)
        return make_error(std::string("The ") + what + " holds " + std::to_string(items.size()) +
                          " entries, more than the " + std::to_string(CARD_BOOK_ENTRY_LIMIT) +
                          " one import takes; nothing was added");
    std::size_t added = 0;
    for (const json& item : items) {
        if (!item.is_object() || !wanted(item)) continue;
        if (trim(text_of(member(item, "content"))).empty()) continue;
        add_entry(book, next_uid, make(item, next_uid));
        ++added;
    }
    return added;
}

}  // namespace

bool looks_like_png(std::string_view bytes) { return bytes.substr(0, PNG_SIGNATURE.size()) == PNG_SIGNATURE; }

Result<std::string> decode_base64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+' || c == '-') v = 62;
        else if (c == '/' || c == '_') v = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        else return make_error("the card text is not base64");
        if (padding) return make_error("the card text is not base64 (data after padding)");
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

Result<json> read_png_card(std::string_view png_bytes) {
    auto stream = card_chunk_stream(png_bytes);
    if (!stream) return make_error(stream.error());
    PngContext ctx;
    ctx.data = *stream;
    std::string chara, ccv3;
    if (!read_card_chunks(ctx, chara, ccv3)) return make_error(std::string("Unreadable PNG: ") + ctx.error);
    const std::string& encoded = !ccv3.empty() ? ccv3 : chara;
    if (encoded.empty()) {
        std::string why = "The PNG holds no character card (no \"chara\" or \"ccv3\" text chunk)";
        if (ctx.warning[0]) why += std::string("; PNG reader: ") + ctx.warning;
        return make_error(why);
    }
    auto decoded = decode_base64(encoded);
    if (!decoded) return make_error("Unreadable character card: " + decoded.error());
    auto doc = parse_json(*decoded);
    if (!doc) return make_error("Unreadable character card: the card text is not JSON (" + doc.error() + ")");
    if (!doc->is_object()) return make_error("Unreadable character card: the card text is not a JSON object");
    return std::move(*doc);
}

bool is_character_card(const json& doc) {
    if (!doc.is_object()) return false;
    if (starts_with(text_of(member(doc, "spec")), "chara_card_v")) return true;
    const json* data = member(doc, "data");
    return data && data->is_object() && member(*data, "character_book");
}

bool is_risu_lorebook(const json& doc) { return text_of(member(doc, "type")) == "risu"; }

Result<std::size_t> import_card_book(const json& card, const std::string& file_name, Lorebook& book,
                                     Uid& next_uid) {
    const json* data = member(card, "data");
    const json* cbook = data ? member(*data, "character_book") : nullptr;
    std::string name = data ? text_of(member(*data, "name")) : std::string();
    if (name.empty()) name = file_name;
    if (!cbook || cbook->is_null()) return make_error("The character card \"" + name + "\" has no lorebook");
    const json* items = member(*cbook, "entries");
    if (!items || !items->is_array())
        return make_error("The lorebook of the character card \"" + name + "\" has no entry list");
    return import_items(
        *items, "character card's lorebook", book, next_uid, [](const json&) { return true; },
        [&](const json& item, Uid uid) { return card_entry(item, file_name, uid); });
}

Result<std::size_t> import_risu_book(const json& doc, const std::string& file_name, Lorebook& book,
                                     Uid& next_uid) {
    const json* items = member(doc, "data");
    if (!items || !items->is_array()) return make_error("The RisuAI lorebook has no entry list (\"data\")");
    return import_items(
        *items, "RisuAI lorebook", book, next_uid,
        [](const json& item) { return text_of(member(item, "mode")) != "folder"; },
        [&](const json& item, Uid uid) { return risu_entry(item, file_name, uid); });
}

}  // namespace tw
