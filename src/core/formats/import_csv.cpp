#include "core/formats/import_csv.h"

#include "core/formats/project_file.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/utf8.h"

namespace tw {

CsvParse parse_csv(std::string_view raw) {
    CsvParse result;
    if (starts_with(raw, "\xEF\xBB\xBF")) raw.remove_prefix(3);
    const std::string text = make_valid_utf8(raw);
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::size_t line = 1;
    CsvRow row;
    std::string field;
    bool row_open = false;  // something of the current row has been read
    while (i < n) {
        const char c = text[i];
        if (c == '"' && field.empty()) {
            // Quoted field.
            const std::size_t start_line = line;
            ++i;
            bool closed = false;
            while (i < n) {
                const char q = text[i];
                if (q == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (q == '\n') ++line;
                field.push_back(q);
                ++i;
            }
            if (!closed) {
                result.error = "unbalanced quotes: the quoted field starting on line " +
                               std::to_string(start_line) + " never ends";
                return result;
            }
            row_open = true;
            continue;
        }
        if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            row_open = true;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            if (row_open || !field.empty()) {
                row.push_back(std::move(field));
                result.rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            row_open = false;
            continue;
        }
        // Plain run up to the next special character.
        std::size_t j = i;
        while (j < n && text[j] != ',' && text[j] != '\r' && text[j] != '\n' && text[j] != '"') ++j;
        if (j == i) j = i + 1;  // a quote inside an unquoted field is kept as is
        field.append(text, i, j - i);
        row_open = true;
        i = j;
    }
    if (row_open || !field.empty()) {
        row.push_back(std::move(field));
        result.rows.push_back(std::move(row));
    }
    return result;
}

namespace {

// Header names match whatever their case and surrounding blanks: our own
// export writes "Name", "Triggers", "Content".
int find_column(const std::vector<std::string>& lower_header, const char* name) {
    for (std::size_t i = 0; i < lower_header.size(); ++i)
        if (lower_header[i] == name) return static_cast<int>(i);
    return -1;
}

// The first non-empty cell among the named columns.
std::string first_cell(const CsvRow& row, const std::vector<int>& columns) {
    for (int c : columns) {
        if (c >= 0 && static_cast<std::size_t>(c) < row.size() && !row[c].empty()) return row[c];
    }
    return {};
}

}  // namespace

CsvImport import_csv_text(std::string_view text, Lorebook& book, Uid& next_uid) {
    CsvImport result;
    result.replaced_bytes = invalid_utf8_bytes(text);
    CsvParse table = parse_csv(text);
    if (!table.rows.empty()) {
        std::vector<std::string> header;
        for (const auto& cell : table.rows.front()) header.push_back(utf8_lower(trim(cell)));
        const std::vector<int> name_cols = {find_column(header, "name"), find_column(header, "title"),
                                            find_column(header, "comment")};
        const std::vector<int> content_cols = {find_column(header, "content"),
                                               find_column(header, "description")};
        const std::vector<int> key_cols = {find_column(header, "keys"), find_column(header, "key"),
                                           find_column(header, "triggers")};
        for (std::size_t r = 1; r < table.rows.size(); ++r) {
            const CsvRow& row = table.rows[r];
            std::string content = first_cell(row, content_cols);
            if (content.empty()) continue;
            Entry e = make_default_entry();
            e["comment"] = first_cell(row, name_cols);
            e["content"] = std::move(content);
            json keys = json::array();
            const std::string key_text = first_cell(row, key_cols);
            std::size_t start = 0;
            while (!key_text.empty() && start <= key_text.size()) {
                std::size_t comma = key_text.find(',', start);
                if (comma == std::string::npos) comma = key_text.size();
                std::string piece = utf8_lower(trim(std::string_view(key_text).substr(start, comma - start)));
                if (!piece.empty()) keys.push_back(std::move(piece));
                start = comma + 1;
            }
            e["key"] = std::move(keys);
            add_entry(book, next_uid, std::move(e));
            ++result.added;
        }
    }
    result.error = std::move(table.error);
    if (result.added == 0 && result.error.empty()) {
        result.error = table.rows.empty()
                           ? "The table is empty"
                           : "No rows with content: the table needs a \"content\" or \"description\" "
                             "column with text below its header";
    }
    return result;
}

CsvImport import_csv_file(const std::filesystem::path& path, Lorebook& book, Uid& next_uid) {
    auto text = read_file(path, LOREBOOK_READ_LIMIT);
    if (!text) return CsvImport{0, text.error()};
    return import_csv_text(*text, book, next_uid);
}

}  // namespace tw
