#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model/lorebook.h"
#include "core/util/json_io.h"
#include "core/util/result.h"

namespace tw {

// Largest PNG card read, largest text chunk in it (also the most its
// compressed text may inflate to), and most entries a card's or a RisuAI
// lorebook may bring in one import.
inline constexpr std::uintmax_t CARD_FILE_LIMIT = 64ull * 1024 * 1024;
inline constexpr std::size_t CARD_CHUNK_LIMIT = 16ull * 1024 * 1024;
inline constexpr std::size_t CARD_BOOK_ENTRY_LIMIT = 10000;

// True when `bytes` start with the PNG signature.
bool looks_like_png(std::string_view bytes);

// The card JSON held by a PNG: the base64 text of its `ccv3` text chunk
// (tEXt, zTXt or iTXt) when there is one, else of its `chara` chunk, decoded
// and parsed. Chunk lengths are checked before anything is read; damaged
// chunks, a chunk over CARD_CHUNK_LIMIT, base64 that is not base64 and a
// payload that is not a JSON object are errors naming the problem.
Result<json> read_png_card(std::string_view png_bytes);

// Standard base64 (RFC 4648, padding optional, white space ignored); an
// error for any other character.
Result<std::string> decode_base64(std::string_view text);

// A V2 or V3 character card: its format marker reads "chara_card_v2" or
// "chara_card_v3", or, without one, a `data` object holds a
// `character_book`.
bool is_character_card(const json& doc);
// A RisuAI lorebook export: `type` "risu".
bool is_risu_lorebook(const json& doc);

// Adds the entries of a card's `data.character_book` after the existing ones
// with fresh uids. Entries without content are skipped. A card without a
// book, or a book over CARD_BOOK_ENTRY_LIMIT entries, is an error and adds
// nothing.
Result<std::size_t> import_card_book(const json& card, const std::string& file_name, Lorebook& book,
                                     Uid& next_uid);

// Adds the entries of a RisuAI lorebook (`data` array). Folders and entries
// without content are skipped; over CARD_BOOK_ENTRY_LIMIT entries is an
// error and adds nothing.
Result<std::size_t> import_risu_book(const json& doc, const std::string& file_name, Lorebook& book,
                                     Uid& next_uid);

}  // namespace tw
