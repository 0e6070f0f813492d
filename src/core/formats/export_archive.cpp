#include "core/formats/export_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "core/helpers/logs.h"
#include "core/util/fs.h"
#include "core/util/utf8.h"

namespace tw {

namespace fs = std::filesystem;

std::string archive_name(const fs::path& exported, Clock::time_point t) {
    const std::tm tm = Clock::local(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "_%04d%02d%02d_%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return exported.stem().string() + buf + exported.extension().string();
}

bool is_archive_of(const std::string& name, const std::string& base) {
    if (name.size() < base.size() + 16 || name.compare(0, base.size(), base) != 0) return false;
    const std::string_view stamp = std::string_view(name).substr(base.size(), 16);
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const char c = stamp[i];
        const bool ok = (i == 0 || i == 9) ? c == '_' : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    std::string_view rest = std::string_view(name).substr(base.size() + 16);
    // A second archive of the same second is numbered: "-2", "-3"...
    if (rest.size() > 1 && rest.front() == '-' && rest[1] >= '0' && rest[1] <= '9') {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    }
    return rest.empty() || rest.front() == '.';
}

Result<std::string> auto_archive(const fs::path& exported, std::size_t quota) {
    std::error_code ec;
    const fs::path dir = exported.parent_path().empty() ? fs::path(".") : exported.parent_path();
    const fs::path archive_dir = dir / "tws_archives";
    const std::string name = archive_name(exported, Clock::now());
    auto failed = [](const std::string& why) -> Result<std::string> {
        STATUS_LOG().info("Archive failed: " + why);
        return make_error(why);
    };
    fs::create_directories(archive_dir, ec);
    if (ec) return failed("cannot create " + archive_dir.string() + ": " + ec.message());
    // Written like any save (whole or not at all), under a name no other
    // archive has: a second export in the same second gets "-2". Each
    // archive has a name of its own, so the temporary files of killed ones
    // are cleaned from the whole folder.
    remove_stale_temporaries_in(archive_dir);
    auto data = read_file(exported);
    if (!data) return failed("cannot copy " + exported.string() + ": " + data.error());
    const fs::path plain(name);
    std::string unique = name;
    fs::path target;
    for (int n = 1;; ++n) {
        if (n > 1) unique = plain.stem().string() + "-" + std::to_string(n) + plain.extension().string();
        target = archive_dir / unique;
        auto written = atomic_create_file(target, *data);
        if (written) break;
        if (written.error_info().brief != FILE_EXISTS || n >= 1000) return failed(written.error());
    }
    const auto mtime = fs::last_write_time(exported, ec);
    if (!ec) fs::last_write_time(target, mtime, ec);
    STATUS_LOG().info("📁 Auto-archived → " + unique);

    const std::string base = exported.stem().string();
    std::vector<std::string> mine;
    for (fs::directory_iterator it(archive_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (is_archive_of(n, base)) mine.push_back(std::move(n));
    }
    // Newest first: by the time in the name, then by the number of a
    // second archive of the same second ("-2" after the plain one).
    const auto order = [&base](const std::string& n) {
        const std::string stamp = n.substr(base.size(), 16);
        long number = 1;
        if (n.size() > base.size() + 17 && n[base.size() + 16] == '-')
            number = std::strtol(n.c_str() + base.size() + 17, nullptr, 10);
        return std::make_pair(stamp, number);
    };
    std::sort(mine.begin(), mine.end(),
              [&](const std::string& a, const std::string& b) { return order(a) > order(b); });
    for (std::size_t i = quota; i < mine.size(); ++i) {
        std::error_code rm;
        fs::remove(archive_dir / mine[i], rm);  // skipped silently on failure
    }
    return unique;
}

std::string ExportChangelog::update(const Lorebook& entries, const std::string& format,
                                    const std::string& schema) {
    std::map<Uid, Seen> now;
    entries.for_each([&](Uid uid, const Entry& e) {
        now[uid] = Seen{entry_comment(e), std::hash<std::string>{}(entry_content(e)), entry_enabled(e)};
    });
    const std::string stamp = "[" + hms_now() + "] ";
    const std::string target = format + " (" + schema + ")";
    std::string line;
    if (!_has_snapshot) {
        line = stamp + "Initial export: " + std::to_string(entries.size()) + " entries as " + target;
    } else {
        auto label = [](const Seen& s, Uid uid) {
            return s.name.empty() ? "Entry " + std::to_string(uid) : s.name;
        };
        auto names = [&](const std::vector<std::string>& list) {
            std::string out;
            for (std::size_t i = 0; i < list.size() && i < 3; ++i) out += (i ? ", " : "") + list[i];
            if (list.size() > 3) out += "...";
            return out;
        };
        std::vector<std::string> added, modified;
        std::size_t removed = 0;
        for (const auto& [uid, seen] : now) {
            auto it = _last_export_snapshot.find(uid);
            if (it == _last_export_snapshot.end()) added.push_back(label(seen, uid));
            else if (it->second.content_hash != seen.content_hash) modified.push_back(label(seen, uid));
        }
        for (const auto& [uid, seen] : _last_export_snapshot)
            if (!now.count(uid)) ++removed;
        std::vector<std::string> parts;
        if (!added.empty())
            parts.push_back("+" + std::to_string(added.size()) + " new (" + names(added) + ")");
        if (removed) parts.push_back("-" + std::to_string(removed) + " removed");
        if (!modified.empty())
            parts.push_back("~" + std::to_string(modified.size()) + " modified (" + names(modified) + ")");
        if (parts.empty()) {
            line = stamp + "No changes since last export → " + target;
        } else {
            line = stamp;
            for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? " | " : "") + parts[i];
            line += " → " + target;
        }
    }
    _last_export_snapshot = std::move(now);
    _has_snapshot = true;
    _export_history.push_back(line);
    return line;
}

std::string ExportChangelog::box_text() const {
    std::string out;
    const std::size_t from = _export_history.size() > 10 ? _export_history.size() - 10 : 0;
    for (std::size_t i = from; i < _export_history.size(); ++i) out += _export_history[i] + "\n";
    return out;
}

}  // namespace tw
