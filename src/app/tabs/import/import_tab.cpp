#include "app/tabs/import/import_tab.h"

#include <filesystem>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "core/formats/import_csv.h"
#include "core/formats/import_lorebook.h"
#include "core/helpers/logs.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

std::filesystem::path to_path(const QString& path) { return std::filesystem::path(path.toStdString()); }
QString q(const std::string& s) { return QString::fromStdString(s); }

// Entries read on a worker into a lorebook of their own, numbered from the
// session's next_uid at the start; they join the session's lorebook on the
// user-interface thread.
struct ReadBook {
    Lorebook fresh;
    Uid next = 0;
};

// Moves the entries of `fresh` to the end of the session's lorebook with
// fresh uids (the same ones unless entries were added meanwhile), as one
// undo step named `label`.
void append_entries(AppSession& session, const QString& label, Lorebook& fresh) {
    if (fresh.empty()) return;
    session.document().change(label, [&](LorebookState& lore) {
        for (Uid uid : fresh.uids()) {
            Entry* e = fresh.edit(uid);
            add_entry(lore.entries, lore.next_uid, std::move(*e));
        }
    });
}

bool is_lorebook_file(const QString& suffix) {
    return suffix == QLatin1String("json") || suffix == QLatin1String("lorebook") ||
           suffix == QLatin1String("png");
}

}  // namespace

ImportTab::ImportTab(AppSession& session, QWidget* parent) : ui::Card(parent, 16), _session(session) {
    setObjectName(QStringLiteral("tabFrame_import"));
    setAcceptDrops(true);
    QVBoxLayout* col = vbox();
    col->setSpacing(8);
    col->addWidget(
        ui::text_label(this, QStringLiteral("📥 Import Content"), Theme::ui_font(11, true), Theme::ACCENT));

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto add_button = [&](const QString& text, const char* name, void (ImportTab::*fn)()) {
        auto* b = new ui::FlatButton(
            this, text, [this, fn] { (this->*fn)(); }, false, 120, 34);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    add_button(QStringLiteral("📋 Clipboard"), "importClipboardButton", &ImportTab::import_clipboard);
    add_button(QStringLiteral("📄 File"), "importFileButton", &ImportTab::import_file);
    add_button(QStringLiteral("📊 CSV"), "importCsvButton", &ImportTab::import_csv);
    add_button(QStringLiteral("📚 Lorebook"), "loadLorebookButton", &ImportTab::load_lorebook);
    buttons->addStretch(1);
    col->addLayout(buttons);

    col->addWidget(
        ui::text_label(this, QStringLiteral("Or paste content directly:"), Theme::FONT_SM, Theme::FG_DIM));
    _paste = new ui::DarkScrolledText(this, 12, Theme::FONT);
    _paste->setObjectName(QStringLiteral("importPasteBox"));
    _paste->text()->setMinimumHeight(60);
    _paste->setMinimumHeight(60);
    col->addWidget(_paste, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(8);
    bottom->addWidget(ui::text_label(this, QStringLiteral("Entry name:"), Theme::FONT, Theme::FG));
    _name = new ui::FlatEntry(this, QStringLiteral("New Entry"));
    _name->setObjectName(QStringLiteral("importNameField"));
    _name->setMinimumWidth(QFontMetrics(Theme::FONT).horizontalAdvance(QLatin1Char('x')) * 30);
    bottom->addWidget(_name);
    bottom->addStretch(1);
    auto* add = new ui::FlatButton(
        this, QStringLiteral("+ Add Entry"), [this] { import_pasted(); }, true, 120, 34);
    add->setObjectName(QStringLiteral("importPastedButton"));
    bottom->addWidget(add);
    col->addLayout(bottom);
}

bool ImportTab::_start_work(const QString& status) {
    if (_busy) {
        _session.set_status(QStringLiteral("⏳ An import is still running"));
        return false;
    }
    _busy = true;
    _session.set_status(status);
    return true;
}

void ImportTab::_finish_work(bool refresh) {
    if (!refresh) {
        _busy = false;
        Q_EMIT import_finished();
        return;
    }
    // A large book is listed in the event loop's next turn (the editor defers
    // it): joining 10,000 entries and listing them are each a few tens of
    // milliseconds, and the window answers in between. The import ends after.
    QTimer::singleShot(0, this, [this] {
        _busy = false;
        Q_EMIT import_finished();
    });
}

void ImportTab::import_clipboard() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        _session.set_status(QStringLiteral("⚠ Nothing in clipboard"));
        return;
    }
    _paste->set(text);
    _session.set_status(QStringLiteral("📋 Pasted from clipboard"));
}

void ImportTab::import_file() {
    const QString path = _session.prompts.open_path(
        _session.dialog_parent(), QStringLiteral("Open text file"),
        QStringLiteral("Text (*.txt);;Markdown (*.md);;Documents (*.docx *.odt);;All (*)"));
    if (!path.isEmpty()) load_text_path(path);
}

void ImportTab::import_csv() {
    const QString path = _session.prompts.open_path(_session.dialog_parent(), QStringLiteral("Import CSV"),
                                                    QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty()) import_csv_path(path);
}

void ImportTab::load_lorebook() {
    const QString path = _session.prompts.open_path(
        _session.dialog_parent(), QStringLiteral("Load lorebook"),
        QStringLiteral("All Lorebooks (*.json *.lorebook *.png);;SillyTavern JSON (*.json);;NovelAI Lorebook "
                       "(*.lorebook);;Character Cards (*.png *.json);;RisuAI Lorebook (*.json)"));
    if (!path.isEmpty()) load_lorebook_path(path);
}

void ImportTab::load_text_path(const QString& path) {
    const QString file_name = QFileInfo(path).fileName();
    if (!_start_work(QStringLiteral("⏳ Loading %1...").arg(file_name))) return;
    const auto file = to_path(path);
    run_async(
        this, [file] { return load_text_file(file); },
        [this, file_name](const Result<TextFileLoad>& r) {
            if (!r) {
                _session.set_status(QStringLiteral("❌ Failed to load file: ") + q(r.error()));
            } else {
                _paste->set(q(r->text));
                _name->set_value(q(r->name));
                _session.set_status(QStringLiteral("📄 Loaded ") + file_name);
            }
            _finish_work(false);
        });
}

void ImportTab::import_csv_path(const QString& path) {
    if (!_start_work(QStringLiteral("⏳ Importing %1...").arg(QFileInfo(path).fileName()))) return;
    const auto file = to_path(path);
    const Uid start = _session.document().next_uid();
    struct Out {
        ReadBook read;
        CsvImport result;
        MergePlan plan;
    };
    run_async(
        this,
        [file, start, book = Lorebook(_session.document().entries())] {
            Out out;
            out.read.next = start;
            out.result = import_csv_file(file, out.read.fresh, out.read.next);
            out.plan = plan_import_merge(book, out.read.fresh);
            return out;
        },
        [this, name = QFileInfo(path).fileName()](Out out) {
            // Rows already in the lorebook are asked about, as for a lorebook file.
            const std::optional<QString> merged = _merge_entries(name, std::move(out.read.fresh), out.plan);
            if (!out.result.error.empty())
                _session.set_status(QStringLiteral("❌ CSV import failed: ") + q(out.result.error));
            else if (merged) _session.set_status(*merged);
            else _session.set_status(QStringLiteral("📊 Imported %1 entries from CSV").arg(out.result.added));
            _finish_work(out.result.added > 0);
        });
}

void ImportTab::load_lorebook_path(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (!_start_work(QStringLiteral("⏳ Loading %1...").arg(name))) return;
    const auto file = to_path(path);
    const Uid start = _session.document().next_uid();
    struct Out {
        ReadBook read;
        Result<LorebookImport> result = LorebookImport{};
        MergePlan plan;
    };
    run_async(
        this,
        // The entries already in the lorebook are found on the worker, in a
        // copy of the book taken now (shared, not copied entry by entry).
        [file, start, book = Lorebook(_session.document().entries())] {
            Out out;
            out.read.next = start;
            out.result = import_lorebook_file(file, out.read.fresh, out.read.next);
            out.plan = plan_import_merge(book, out.read.fresh);
            return out;
        },
        [this, name](Out out) {
            const std::string file_name = name.toStdString();
            const bool read_entries = !out.read.fresh.empty();
            const std::optional<QString> merged = _merge_entries(name, std::move(out.read.fresh), out.plan);
            if (!out.result) {
                _session.set_status(QStringLiteral("❌ Failed to load lorebook: ") + q(out.result.error()));
                STATUS_LOG().error("Lorebook load error: " + out.result.error());
            } else {
                const LorebookImport& r = *out.result;
                _session.set_status(merged ? *merged : q(lorebook_import_status(r)));
                const std::string count = " (" + std::to_string(r.added) + " entries)";
                switch (r.shape) {
                    case LorebookShape::NovelAI:
                        STATUS_LOG().success("NovelAI import: " + file_name + count);
                        break;
                    case LorebookShape::CharacterCard:
                        STATUS_LOG().success("Character card import: " + file_name + count);
                        break;
                    case LorebookShape::Risu:
                        STATUS_LOG().success("RisuAI import: " + file_name + count);
                        break;
                    case LorebookShape::Unrecognised: break;
                    default: STATUS_LOG().success("Loaded lorebook: " + file_name); break;
                }
            }
            _finish_work(read_entries || (out.result && out.result->shape != LorebookShape::Unrecognised));
        });
}

std::optional<QString> ImportTab::_merge_entries(const QString& name, Lorebook fresh, const MergePlan& plan) {
    if (fresh.empty()) return std::nullopt;
    const QString step = QStringLiteral("Import of ") + name;
    if (plan.existing == 0) {
        append_entries(_session, step, fresh);
        return std::nullopt;
    }
    // Some are in the lorebook already: the user chooses, skipping them
    // by default; the whole import is one undo step.
    const QStringList options = {QStringLiteral("Skip them"), QStringLiteral("Update the changed ones"),
                                 QStringLiteral("Add them all")};
    int chosen = 0;
    if (_session.prompts.choose)
        chosen = _session.prompts.choose(this, QStringLiteral("Already in the Lorebook"),
                                         q(name.toStdString() + ": " + merge_counts_text(plan) +
                                           ".\n\nWhat should happen to the entries already there?"),
                                         options);
    if (chosen < 0) return QStringLiteral("Import of %1 cancelled").arg(name);
    const OnExisting choice = chosen == 1   ? OnExisting::Update
                              : chosen == 2 ? OnExisting::Add
                                            : OnExisting::Skip;
    MergeOutcome outcome;
    _session.document().change(step, [&](LorebookState& lore) {
        outcome = apply_import_merge(lore, std::move(fresh), plan, choice, iso_now());
    });
    QString status = QStringLiteral("📚 Imported %1 new entries from %2").arg(outcome.added).arg(name);
    if (outcome.updated > 0) status += QStringLiteral(", updated %1").arg(outcome.updated);
    if (outcome.skipped > 0) status += QStringLiteral(", %1 already there skipped").arg(outcome.skipped);
    return status;
}

void ImportTab::import_pasted() {
    const std::string name = _name->get_value().toStdString();
    const std::string text = _paste->get().toStdString();
    if (trim(text).empty()) {
        _session.set_status(QStringLiteral("⚠ Nothing to import"));
        return;
    }
    // The entry is made apart, and looked for in the lorebook on a worker
    // (the same name and keys, or the same content) before it joins.
    Lorebook pasted;
    Uid next = _session.document().next_uid();
    if (!tw::import_pasted(text, name, pasted, next)) return;
    const QString shown = name.empty() ? QStringLiteral("New Entry") : q(name);
    if (!_start_work(QStringLiteral("⏳ Adding %1...").arg(shown))) return;
    run_async(
        this,
        [pasted, book = Lorebook(_session.document().entries())] { return plan_import_merge(book, pasted); },
        [this, pasted, shown](const MergePlan& plan) mutable {
            _finish_work(false);
            if (plan.existing == 0) {
                append_entries(_session, QStringLiteral("Pasted entry"), pasted);
                _paste->set(QString());
                _session.set_status(QStringLiteral("✅ Added: ") + shown);
                return;
            }
            // An entry there just as pasted has nothing to update.
            QStringList options = {QStringLiteral("Skip it")};
            if (plan.changed > 0) options << QStringLiteral("Update the entry there");
            options << QStringLiteral("Add it anyway");
            int chosen = 0;  // without a way to ask: skip it
            if (_session.prompts.choose)
                chosen = _session.prompts.choose(
                    this, QStringLiteral("Already in the Lorebook"),
                    QStringLiteral("'%1' is already in the lorebook%2.\n\nWhat should happen to it?")
                        .arg(shown, plan.changed > 0 ? QStringLiteral(" with another text")
                                                     : QStringLiteral(", just as pasted")),
                    options);
            if (chosen < 0 || chosen >= options.size()) {
                _session.set_status(QStringLiteral("Paste cancelled"));
                return;
            }
            if (chosen == 0) {
                _session.set_status(
                    QStringLiteral("⏭ '%1' is already in the lorebook: nothing added").arg(shown));
                return;
            }
            const OnExisting choice =
                options[chosen] == QStringLiteral("Add it anyway") ? OnExisting::Add : OnExisting::Update;
            MergeOutcome outcome;
            _session.document().change(QStringLiteral("Pasted entry"), [&](LorebookState& lore) {
                outcome = apply_import_merge(lore, std::move(pasted), plan, choice, iso_now());
            });
            _paste->set(QString());
            _session.set_status(outcome.updated > 0 ? QStringLiteral("✅ Updated: ") + shown
                                                    : QStringLiteral("✅ Added: ") + shown);
        });
}

void ImportTab::open_dropped_path(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) import_csv_path(path);
    else if (is_lorebook_file(suffix)) load_lorebook_path(path);
    else load_text_path(path);
}

void ImportTab::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void ImportTab::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    // One file per drop: an import takes its own undo snapshot.
    open_dropped_path(urls.first().toLocalFile());
}

}  // namespace tw::app
