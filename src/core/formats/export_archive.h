#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/model/lorebook.h"
#include "core/util/clock.h"
#include "core/util/result.h"

namespace tw {

inline constexpr std::size_t ARCHIVE_QUOTA = 20;

// "<stem>_YYYYMMDD_HHMMSS<extension>" for the exported file at local time t.
std::string archive_name(const std::filesystem::path& exported, Clock::time_point t);

// True when `name` is an archive of `base`: base, "_", 8 digits, "_", 6
// digits, maybe "-" and a number, then nothing or an extension.
bool is_archive_of(const std::string& name, const std::string& base);

// Copies the exported file (timestamps kept) into "tws_archives" beside it,
// named after tw::Clock's now ("-2", "-3"... after the time when an archive
// of that second exists), written whole or not at all, then keeps only the `quota` newest archives of
// the same base name in any format; files that cannot be deleted are
// skipped. Logs "📁 Auto-archived → " and the name, or "Archive failed: " and
// the error, as info. Returns the archive's name.
Result<std::string> auto_archive(const std::filesystem::path& exported, std::size_t quota = ARCHIVE_QUOTA);

// The export changelog of one run.
class ExportChangelog {
public:
    // Compares the lorebook with the previous export's snapshot, stores the
    // new snapshot, appends the change line to the history and returns it.
    std::string update(const Lorebook& entries, const std::string& format, const std::string& schema);
    const std::vector<std::string>& history() const { return _export_history; }
    // The changelog box: the last 10 lines, each ended by a line feed.
    std::string box_text() const;

    static constexpr const char* EMPTY_TEXT =
        "No exports yet. Export your lorebook to see changes tracked here.";

private:
    struct Seen {
        std::string name;
        std::size_t content_hash;
        bool enabled;
    };
    bool _has_snapshot = false;
    std::map<Uid, Seen> _last_export_snapshot;
    std::vector<std::string> _export_history;
};

}  // namespace tw
