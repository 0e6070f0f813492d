// The AI Brain's AI analyses: tone, proofreading, glossary and gaps. Each
// click builds its prompt here, sends it through the session's guarded AI
// call on one worker and fills its panel when the answer comes back.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>

#include "app/common/result_panel.h"
#include "app/session/app_session.h"
#include "app/tabs/ai_brain/ai_brain_tab.h"
#include "core/analyses/ai_analyses.h"
#include "core/helpers/logs.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor color_of(AnswerTone tone) {
    switch (tone) {
        case AnswerTone::Success: return Theme::SUCCESS;
        case AnswerTone::Warning: return Theme::WARNING;
        case AnswerTone::Error: return Theme::ERROR;
        case AnswerTone::Plain: break;
    }
    return Theme::FG;
}

AnalysisScope scope_of(const AppSession& session, const QString& scope) {
    return {scope == QStringLiteral("current"), session.current_edit_uid};
}

}  // namespace

void AiBrainTab::_run_ai(ResultPanel* panel, bool& running, const AiAnalysisRequest& request,
                         const QString& action, const QString& status, const QString& working_line,
                         const QString& failure_words, const QString& closing,
                         std::function<void(const std::string&)> show, bool spacer) {
    if (request.refused()) {
        session_.set_status(q(request.refusal));
        return;
    }
    if (running) {
        session_.set_status(action + QStringLiteral(" is still running - wait for its answer"));
        return;
    }
    bool* flag = &running;
    const bool sent = session_.guarded_ai_call(
        this, action, request.title, request.prompt,
        [this, flag, panel, failure_words, closing, show = std::move(show), spacer](Result<ai::Summary> r) {
            *flag = false;
            panel->clear();
            if (r) {
                show(r->content);
            } else {
                panel->add_line(failure_words + q(r.error()), Theme::FONT_XS, Theme::ERROR);
            }
            if (spacer) panel->add_spacer(8);
            session_.set_status(closing);
        });
    if (!sent) return;
    running = true;
    session_.set_status(status);
    panel->clear();
    panel->add_line(working_line, Theme::FONT_XS, Theme::FG_DIM);
}

void AiBrainTab::_add_answer_lines(ResultPanel* panel, const std::string& answer,
                                   AnswerTone (*rule)(const std::string&)) {
    for (const std::string& line : answer_lines(answer)) {
        QLabel* l = panel->add_line(q(line), Theme::FONT_XS, color_of(rule(line)));
        l->setMaximumWidth(600);
        l->setContentsMargins(0, 0, 0, 1);
    }
}

void AiBrainTab::_ai_brain_tone(const QString& scope) {
    const std::string tone = session_.editor_ai_settings().options.tone;
    _run_ai(_tone_display, _tone_running,
            build_tone_request(session_.document().entries(), scope_of(session_, scope), tone),
            QStringLiteral("Tone analysis"), QStringLiteral("🎭 Analyzing tones..."),
            QStringLiteral("⏳ AI is analyzing tones..."), QStringLiteral("❌ Analysis failed: "),
            QStringLiteral("🎭 Tone analysis complete"), [this, tone](const std::string& answer) {
                _tone_display->add_title(QStringLiteral("🎭 Tone Analysis Results"));
                _tone_display
                    ->add_line(QStringLiteral("Target tone: ") + q(tone), Theme::ui_font(9, true),
                               Theme::FG_DIM)
                    ->setContentsMargins(0, 0, 0, 4);
                _add_answer_lines(_tone_display, answer, tone_line_tone);
            });
}

void AiBrainTab::_ai_brain_proofread(const QString& scope) {
    _run_ai(_proof_display, _proof_running,
            build_proofread_request(session_.document().entries(), scope_of(session_, scope)),
            QStringLiteral("Proofreading"), QStringLiteral("📝 Proofreading..."),
            QStringLiteral("⏳ AI is proofreading..."), QStringLiteral("❌ Proofread failed: "),
            QStringLiteral("📝 Proofread complete"), [this](const std::string& answer) {
                _proof_display->add_title(QStringLiteral("📝 Proofread Results"));
                _add_answer_lines(_proof_display, answer, proofread_line_tone);
            });
}

void AiBrainTab::_ai_brain_glossary() {
    // The entry names the provider and model that were asked.
    const ai::AiPanelSettings settings = session_.ai_panel_settings();
    _run_ai(
        _gloss_display, _gloss_running, build_glossary_request(session_.document().entries()),
        QStringLiteral("Glossary generation"), QStringLiteral("📖 Generating glossary..."),
        QStringLiteral("⏳ AI is building your glossary..."), QStringLiteral("❌ Glossary generation failed: "),
        QStringLiteral("📖 Glossary generation complete"),
        [this, provider = settings.provider, model = settings.model](const std::string& answer) {
            ResultPanel* p = _gloss_display;
            p->add_title(QStringLiteral("📖 Generated Glossary"));
            auto* box = new ui::DarkScrolledText(p, 12, Theme::FONT_XS, Theme::BG_INPUT, Theme::FG,
                                                 QPlainTextEdit::WidgetWidth, true);
            box->setObjectName("glossaryText");
            box->text()->document()->setDocumentMargin(4);
            box->set(q(answer));
            p->add_row(8)->addWidget(box, 1);
            QHBoxLayout* row = p->add_row(8);
            if (gloss_auto_add_var->isChecked()) {
                _add_glossary_entry(answer, provider, model);
            } else {
                auto* add = new ui::FlatButton(
                    p, QStringLiteral("➕ Add as Entry"),
                    [this, answer, provider, model] { _add_glossary_entry(answer, provider, model); }, false,
                    140, 28);
                add->setObjectName("glossaryAddButton");
                row->addWidget(add);
            }
            row->addStretch(1);
        },
        false);
}

void AiBrainTab::_add_glossary_entry(const std::string& text, const std::string& provider,
                                     const std::string& model) {
    session_.document().change(QStringLiteral("Glossary entry"), [&](LorebookState& lore) {
        const Uid uid = lore.next_uid;
        lore.entries.set(uid, make_glossary_entry(text, uid, provider, model));
        ++lore.next_uid;
    });
    session_.set_status(QStringLiteral("📖 Glossary added as new entry!"));
    STATUS_LOG().success("Glossary entry created by AI Brain");
}

void AiBrainTab::_ai_brain_whats_missing() {
    _run_ai(_missing_display, _missing_running, build_gaps_request(session_.document().entries()),
            QStringLiteral("Gap analysis"), QStringLiteral("❓ Analyzing gaps..."),
            QStringLiteral("⏳ AI is searching for gaps..."), QStringLiteral("❌ Analysis failed: "),
            QStringLiteral("❓ Gap analysis complete"), [this](const std::string& answer) {
                _missing_display->add_title(QStringLiteral("❓ Gap Analysis Results"));
                _add_answer_lines(_missing_display, answer, gaps_line_tone);
            });
}

}  // namespace tw::app
