/*
 * Flattens a lorebook into one item per entry, either copied records or bare content views; both
 * walk the book the same way, so a position in one result is the same entry in the other.
 */
#include "core/analyses/analysis_entries.h"

namespace tw {

std::vector<AnalysisEntry> analysis_entries(const Lorebook& book, bool with_content) {
    std::vector<AnalysisEntry> out;
    out.reserve(book.size());
    book.for_each([&](Uid uid, const Entry& e) {
        AnalysisEntry a;
        a.uid = uid;
        a.comment = entry_comment(e);
        a.name = entry_display_name(e, uid);
        if (with_content) a.content = entry_content(e);
        a.keys = entry_keys(e);
        out.push_back(std::move(a));
    });
    return out;
}

std::vector<std::string_view> analysis_contents(const Lorebook& book) {
    std::vector<std::string_view> out;
    out.reserve(book.size());
    book.for_each([&](Uid, const Entry& e) {
        std::string_view text;
        if (e.is_object()) {
            const auto c = e.find("content");
            if (c != e.end() && c->is_string()) text = c->get_ref<const std::string&>();
        }
        // Pushed even when empty, or later positions would shift.
        out.push_back(text);
    });
    return out;
}

}  // namespace tw
