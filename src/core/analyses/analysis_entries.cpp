#include "core/analyses/analysis_entries.h"

namespace tw {

std::vector<AnalysisEntry> analysis_entries(const Lorebook& book) {
    std::vector<AnalysisEntry> out;
    out.reserve(book.size());
    book.for_each([&](Uid uid, const Entry& e) {
        AnalysisEntry a;
        a.uid = uid;
        a.comment = entry_comment(e);
        a.name = entry_display_name(e, uid);
        a.content = entry_content(e);
        a.keys = entry_keys(e);
        out.push_back(std::move(a));
    });
    return out;
}

}  // namespace tw
