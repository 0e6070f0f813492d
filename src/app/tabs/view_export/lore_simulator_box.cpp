#include "app/tabs/view_export/lore_simulator_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "core/simulate/prompt_preview.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_combo.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

using ui::Theme;

QString q(const std::string& s) { return QString::fromStdString(s); }

// Changes to the lorebook often come in bursts (an import, a batch edit).
constexpr int PREPARE_DELAY_MS = 400;
// Lines of the prompt preview shown without scrolling.
constexpr int PROMPT_LINES = 8;

struct Simulated {
    SimulationResult result;
    std::string prompt;  // the prompt preview's text; empty without a message
};

// One line per activated entry for the label's tip: name, why, which step.
QString reasons_text(const SimulationResult& r) {
    QStringList lines;
    for (const auto& a : r.activated) {
        QString line = q(a.name) + QStringLiteral(" — ") + q(a.reason);
        if (a.step > 0) line += QStringLiteral(" (recursion step %1)").arg(a.step);
        lines << line;
    }
    for (const auto& k : r.skipped_keys)
        lines << QStringLiteral("⚠ skipped key %1 of entry %2: %3").arg(q(k.key)).arg(k.uid).arg(q(k.reason));
    return lines.join('\n');
}

}  // namespace

LoreSimulatorBox::LoreSimulatorBox(AppSession& session, QWidget* parent)
    : QFrame(parent), _session(session), _cache(std::make_shared<SimulatorCache>()) {
    setObjectName(QStringLiteral("loreSimulatorBox"));
    setStyleSheet(QStringLiteral("#loreSimulatorBox { background: %1; border: 1px solid %2; }")
                      .arg(Theme::hex(Theme::BG_CARD), Theme::hex(Theme::BORDER)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->addWidget(ui::text_label(this, QStringLiteral("🧪 Lore Simulator"), Theme::FONT, Theme::ACCENT));
    auto* hint = ui::text_label(this, QStringLiteral("Type a message to see which entries would activate:"),
                                Theme::FONT_XS, Theme::FG_DIM);
    hint->setWordWrap(true);
    col->addWidget(hint);

    _message = new QPlainTextEdit(this);
    _message->setObjectName(QStringLiteral("simulatorMessage"));
    _message->setPlaceholderText(QStringLiteral("Type your test message here..."));
    _message->setToolTip(QStringLiteral("One chat message per line; the last line is the newest."));
    _message->setFont(Theme::FONT);
    _message->setTabChangesFocus(true);
    _message->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG), Theme::hex(Theme::BORDER)));
    const QFontMetrics metrics(Theme::FONT);
    _message->setMinimumWidth(std::min(60 * metrics.averageCharWidth(), 420));
    _message->setFixedHeight(4 * metrics.lineSpacing() + 12);
    col->addWidget(_message);

    auto* row = new QHBoxLayout();
    _simulate = new ui::FlatButton(
        this, QStringLiteral("⚡ Simulate"), [this] { _run_lore_simulator(); }, true, 120, 28);
    row->addWidget(_simulate);
    _rules = new ui::FlatCombo(this);
    _rules->setObjectName(QStringLiteral("simulatorRules"));
    _rules->addItems({QString::fromUtf8(SIMPLE_RULES_LABEL), QString::fromUtf8(FRONTEND_RULES_LABEL)});
    _rules->setToolTip(QStringLiteral(
        "Simple: any key anywhere in the message, Trigger % as the chance.\n"
        "Front-end rules: scan depth 2, whole words, secondary keys, probability, order and recursion."));
    ui::style_combobox(_rules);
    row->addWidget(_rules);
    _result = ui::text_label(this, QString(), Theme::FONT_SM, Theme::SUCCESS);
    _result->setObjectName(QStringLiteral("simulatorResult"));
    _result->setWordWrap(true);
    _result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(_result, 1);
    col->addLayout(row);

    // Its room is kept from the start, so that the export blocks below do
    // not move when a simulation fills it.
    auto* caption = ui::text_label(this, QStringLiteral("Where SillyTavern puts them in the prompt:"),
                                   Theme::FONT_XS, Theme::FG_DIM);
    col->addWidget(caption);
    auto* prompt_box =
        new ui::DarkScrolledText(this, PROMPT_LINES, Theme::FONT_SM, {}, {}, QPlainTextEdit::NoWrap, true);
    _prompt = prompt_box->text();
    _prompt->setObjectName(QStringLiteral("simulatorPrompt"));
    _prompt->setAccessibleName(QStringLiteral("Prompt preview"));
    _prompt->setUndoRedoEnabled(false);
    _prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _prompt->setPlaceholderText(QStringLiteral(
        "After a simulation: the activated entries grouped where SillyTavern puts them, in its order, "
        "with their tokens."));
    _prompt->setToolTip(QStringLiteral(
        "Groups in prompt order; inside each, the entries as SillyTavern writes them (the highest order "
        "last). Tokens are the program's estimate."));
    prompt_box->setFixedHeight(prompt_box->sizeHint().height());
    col->addWidget(prompt_box);

    _prepare_timer = new QTimer(this);
    _prepare_timer->setSingleShot(true);
    _prepare_timer->setInterval(PREPARE_DELAY_MS);
    connect(_prepare_timer, &QTimer::timeout, this, [this] { _prepare_index(); });
    connect(_rules, &QComboBox::currentIndexChanged, this, [this] { _prepare_index(); });
    connect(&_session.document(), &LoreDocument::changed, _prepare_timer, qOverload<>(&QTimer::start));
}

void LoreSimulatorBox::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    _prepare_timer->start();
}

void LoreSimulatorBox::_prepare_index() {
    if (_rules->currentIndex() != 1 || !isVisible() || _running || _preparing) return;
    _preparing = true;
    run_async(
        this, [book = Lorebook(_session.document().entries()), cache = _cache] { cache->index_for(book); },
        [this] {
            _preparing = false;
            if (_simulate_when_prepared) {
                _simulate_when_prepared = false;
                _run_lore_simulator();
            }
        });
}

LoreSimulatorBox::~LoreSimulatorBox() = default;

void LoreSimulatorBox::_run_lore_simulator() {
    if (_running) return;
    if (_preparing) {
        _simulate_when_prepared = true;
        _result->setText(QStringLiteral("⏳ Simulating..."));
        return;
    }
    SimulatorOptions options;
    options.rules = _rules->currentIndex() == 1 ? SimulatorRules::FrontEnd : SimulatorRules::Simple;
    const std::vector<std::string> messages = split_test_messages(_message->toPlainText().toStdString());
    _running = true;
    _simulate->set_disabled(true);
    _result->setText(QStringLiteral("⏳ Simulating..."));
    // One simulation at a time, so the cache is never used by two workers.
    run_async(
        this,
        [book = Lorebook(_session.document().entries()), messages, options, draw = draw, cache = _cache] {
            Simulated out;
            out.result = simulate_lore(book, messages, options, draw, cache.get());
            if (!messages.empty()) {
                std::vector<Uid> uids;
                uids.reserve(out.result.activated.size());
                for (const auto& a : out.result.activated) uids.push_back(a.uid);
                const int budget = options.rules == SimulatorRules::FrontEnd ? options.token_budget : 0;
                out.prompt =
                    prompt_preview_text(tw::prompt_preview(book, uids, budget, out.result.budget_reached));
            }
            return out;
        },
        [this](Simulated done) {
            _running = false;
            _simulate->set_disabled(false);
            _show(done.result, done.prompt);
            Q_EMIT simulated();
        });
}

void LoreSimulatorBox::_show(const SimulationResult& result, const std::string& prompt) {
    _result->setText(q(result.label));
    _result->setToolTip(reasons_text(result));
    _prompt->setPlainText(q(prompt));
}

}  // namespace tw::app
