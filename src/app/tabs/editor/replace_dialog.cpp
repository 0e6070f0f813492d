/*
 * Runs a find and replace over the lorebook from a modal dialog, with the search kept off the
 * calling thread. Preview and Replace both end in _start, which captures the form's values and a
 * copy of the lore state, plans the changes on a worker and gets a ReplaceWork back in a second
 * lambda. Only that second lambda touches the widgets again, and only there, after _ask has
 * returned true, is the document changed. _serial ties each answer to its request, so an answer
 * overtaken by a later click is ignored.
 */
#include "app/tabs/editor/replace_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/lore_document.h"
#include "core/editor/activation_fields.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

using ui::Theme;

QString q(const std::string& s) { return QString::fromStdString(s); }

QCheckBox* option(QWidget* parent, const char* name, const QString& text, const QString& tip, bool on) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setToolTip(tip);
    box->setChecked(on);
    box->setFont(Theme::FONT_SM);
    return box;
}

// A field that is neither "comment" nor "key" is labelled Content, so a new searchable field needs
// its own case here.
const char* field_label(const std::string& field) {
    if (field == "comment") return "Name";
    if (field == "key") return "Keys";
    return "Content";
}

// A field's text for one preview line: one line, cut to a readable length.
std::string shown(const std::string& text) {
    // Each line break byte becomes one space, so "a\r\nb" shows with two spaces. Working byte by
    // byte is fine in UTF-8, where bytes of multi-byte characters never equal '\n' or '\r'. A text
    // of 120 code points stays whole; at 121 it is cut with a limit of 119 and gets the ellipsis.
    std::string one = text;
    for (char& c : one)
        if (c == '\n' || c == '\r') c = ' ';
    return codepoint_count(one) > 120 ? utf8_prefix(one, 119) + "…" : one;
}

}  // namespace

ReplaceDialog::ReplaceDialog(QWidget* parent, LoreDocument& document, std::vector<Uid> selection, Ask ask)
    : QDialog(parent), _document(document), _selection(std::move(selection)), _ask(std::move(ask)) {
    setObjectName(QStringLiteral("replaceDialog"));
    setWindowTitle(QStringLiteral("Find and replace"));
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    resize(720, 520);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(
        ui::text_label(this, QStringLiteral("🔁 Find and replace"), Theme::ui_font(14, true), Theme::ACCENT));
    // The inner layouts are created without a parent and become owned by the column through
    // addLayout; the widgets are children of the dialog.
    auto* form = new QFormLayout();
    _find = new QLineEdit(this);
    _find->setObjectName(QStringLiteral("replaceFind"));
    _find->setAccessibleName(QStringLiteral("Find"));
    _replace = new QLineEdit(this);
    _replace->setObjectName(QStringLiteral("replaceWith"));
    _replace->setAccessibleName(QStringLiteral("Replace with"));
    form->addRow(ui::text_label(this, QStringLiteral("Find"), Theme::FONT_SM, Theme::FG_DIM), _find);
    form->addRow(ui::text_label(this, QStringLiteral("Replace with"), Theme::FONT_SM, Theme::FG_DIM),
                 _replace);
    col->addLayout(form);

    auto* options = new QHBoxLayout();
    _regex = option(this, "replaceRegex", QStringLiteral("Pattern"),
                    QStringLiteral("Find is a regular expression (PCRE2); $1 in the replacement is its first "
                                   "group"),
                    false);
    _case = option(this, "replaceCase", QStringLiteral("Match case"),
                   QStringLiteral("Upper and lower case must match"), false);
    _in_name =
        option(this, "replaceInName", QStringLiteral("Names"), QStringLiteral("Search the names"), true);
    _in_keys = option(this, "replaceInKeys", QStringLiteral("Keys"),
                      QStringLiteral("Search the trigger keys (stored in lower case)"), true);
    _in_content = option(this, "replaceInContent", QStringLiteral("Contents"),
                         QStringLiteral("Search the contents"), true);
    for (QCheckBox* b : {_regex, _case, _in_name, _in_keys, _in_content}) options->addWidget(b);
    options->addStretch(1);
    col->addLayout(options);

    auto* scope = new QHBoxLayout();
    auto* all = new QRadioButton(QStringLiteral("All entries"), this);
    all->setObjectName(QStringLiteral("replaceAll"));
    _only_selected = new QRadioButton(QStringLiteral("Selected entries (%1)").arg(_selection.size()), this);
    _only_selected->setObjectName(QStringLiteral("replaceSelected"));
    // One selected entry is enough to enable this choice, but it is preselected only from two on:
    // with 0 or 1 selected the dialog opens on "All entries". The two buttons exclude each other
    // because they share a parent, so _only_selected alone tells the scope and the other button
    // needs no member.
    _only_selected->setEnabled(!_selection.empty());
    (_selection.size() >= 2 ? _only_selected : all)->setChecked(true);
    scope->addWidget(all);
    scope->addWidget(_only_selected);
    scope->addStretch(1);
    col->addLayout(scope);

    _count = ui::text_label(this, QString(), Theme::FONT_SM, Theme::FG);
    _count->setObjectName(QStringLiteral("replaceCount"));
    col->addWidget(_count);
    _preview = new QPlainTextEdit(this);
    _preview->setObjectName(QStringLiteral("replacePreview"));
    _preview->setReadOnly(true);
    _preview->setFont(Theme::FONT_MONO);
    _preview->setAccessibleName(QStringLiteral("Preview of the changes"));
    col->addWidget(_preview, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = new ui::FlatButton(
        this, QStringLiteral("Close"), [this] { reject(); }, false, 90, 30);
    close->setObjectName(QStringLiteral("replaceClose"));
    auto* show = new ui::FlatButton(
        this, QStringLiteral("Preview"), [this] { preview(); }, false, 90, 30);
    show->setObjectName(QStringLiteral("replacePreviewButton"));
    auto* go = new ui::FlatButton(
        this, QStringLiteral("Replace"), [this] { replace(); }, true, 90, 30);
    go->setObjectName(QStringLiteral("replaceGo"));
    for (QWidget* b : {static_cast<QWidget*>(close), static_cast<QWidget*>(show), static_cast<QWidget*>(go)})
        buttons->addWidget(b);
    col->addLayout(buttons);
}

// Reads the widgets, so it has to run on the GUI thread. Nothing is checked here; an unusable
// search comes back as the error of plan_replace.
ReplaceOptions ReplaceDialog::_options() const {
    ReplaceOptions o;
    o.find = _find->text().toStdString();
    o.replace = _replace->text().toStdString();
    o.regex = _regex->isChecked();
    o.case_sensitive = _case->isChecked();
    o.in_name = _in_name->isChecked();
    o.in_keys = _in_keys->isChecked();
    o.in_content = _in_content->isChecked();
    return o;
}

namespace {

// What a worker hands back: the plan (or why there is none), the preview's
// text and, when asked for, the changes written into a copy.
struct ReplaceWork {
    // When this is not empty, the other members are still in their default state.
    std::string error;
    ReplacePlan plan;
    std::string text;
    // Filled only for a Replace whose plan has at least one entry.
    PreparedEdit prepared;
};

// At most this many entries are listed; the count covers them all.
constexpr std::size_t PREVIEW_ENTRIES = 500;

// The counter goes up before the test, so exactly 500 entries are listed in full, while 503 give
// 500 listings and then "… and 3 more entries". An entry that is not found in the book is named by
// its uid, such as "Entry 7".
std::string preview_lines(const ReplacePlan& plan, const Lorebook& book) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& er : plan.entries) {
        if (++listed > PREVIEW_ENTRIES) {
            text += "… and " + std::to_string(plan.entries.size() - PREVIEW_ENTRIES) + " more entries\n";
            break;
        }
        const Entry* e = book.find(er.uid);
        text += (e ? entry_display_name(*e, er.uid) : std::string("Entry ") + std::to_string(er.uid)) + "\n";
        for (const auto& f : er.fields)
            text += std::string("  ") + field_label(f.field) + " (" + std::to_string(f.count) +
                    "): " + shown(f.before) + "\n    → " + shown(f.after) + "\n";
    }
    return text;
}

}  // namespace

void ReplaceDialog::preview() { _start(false); }

// Plans afresh instead of reusing an earlier preview, so the question matches the fields as they
// are at this click.
void ReplaceDialog::replace() { _start(true); }

void ReplaceDialog::_start(bool then_write) {
    // Preview followed by Replace gives serials 1 and 2; if the first answer comes in after the
    // second click, it finds _serial at 2 and is dropped instead of overwriting the newer result.
    const std::uint64_t serial = ++_serial;
    // No value means all entries. The button cannot be chosen with an empty selection, so a scope
    // that is set holds at least one uid.
    const std::optional<std::vector<Uid>> scope =
        _only_selected->isChecked() ? std::optional<std::vector<Uid>>(_selection) : std::nullopt;
    _count->setText(QStringLiteral("⏳ Looking…"));
    // The captures are evaluated here, before the worker starts: the widgets are read on this
    // thread, and the worker gets its own state object and no pointer to the dialog.
    run_async(
        this,
        [base = _document.lore(), scope, options = _options(), then_write, now = iso_now()]() {
            auto w = std::make_shared<ReplaceWork>();
            auto plan = plan_replace(base.entries, scope, options);
            if (!plan) {
                w->error = plan.error();
                return w;
            }
            w->plan = std::move(*plan);
            w->text = preview_lines(w->plan, base.entries);
            // The costly part of the write is done on the worker as well: apply_replace edits only
            // the worked state, beside a second copy of the state the plan was made from, and
            // reports the uids for take_over.
            if (then_write && !w->plan.entries.empty()) {
                w->prepared = PreparedEdit{base, base, {}};
                w->prepared.uids = apply_replace(w->prepared.worked, w->plan, now);
            }
            return w;
        },
        [this, serial, then_write](std::shared_ptr<ReplaceWork> w) {
            if (serial != _serial) return;  // a newer request is under way
            if (!w->error.empty()) {
                // The old preview is cleared too, so lines from an earlier search do not stand
                // under an error.
                _count->setText(QStringLiteral("⚠ ") + q(w->error));
                _preview->clear();
                return;
            }
            // Shown before the question, so the list is already in the window when the user has to
            // decide. On a no, the list and the count stay.
            _preview->setPlainText(q(w->text));
            const QString count =
                QStringLiteral("%1 matches in %2 entries").arg(w->plan.matches).arg(w->plan.entries.size());
            _count->setText(count);
            if (!then_write || w->plan.entries.empty()) return;
            const QString question =
                QStringLiteral("Replace %1 matches in %2 entries?\n(One step: Undo takes it back)")
                    .arg(w->plan.matches)
                    .arg(w->plan.entries.size());
            if (!_ask(QStringLiteral("Find and replace"), question)) return;
            std::size_t written = 0;
            // The lambda sets written by reference and the next statement reads it, so change must
            // have run it before returning. The final number comes from what take_over returned,
            // not from the plan.
            _document.change(QStringLiteral("Replace of '%1'").arg(_find->text()),
                             [&](LorebookState& lore) { written = take_over(lore, w->prepared).size(); });
            _count->setText(QStringLiteral("✅ Replaced in %1 entries").arg(written));
            // The result holds whole lorebook states, so this callback's reference is let go
            // inside a job instead of here. The lambda is mutable because reset alters the
            // captured pointer.
            start_job([old = std::move(w)]() mutable { old.reset(); });
        });
}

// Reads the label as it stands, so while a worker is busy this is "⏳ Looking…".
QString ReplaceDialog::count_text() const { return _count->text(); }
QString ReplaceDialog::preview_text() const { return _preview->toPlainText(); }

}  // namespace tw::app
