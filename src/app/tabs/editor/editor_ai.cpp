// The Editor tab's AI actions: summarize, refine, ask, summarize all, and the
// custom prompt. Requests run on workers; results come back to the
// user-interface thread tied to the tab, so a closed tab gets no late result.
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/editor/editor_list_model.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/editor/trash_history_windows.h"
#include "core/editor/ai_assist.h"
#include "core/helpers/logs.h"
#include "core/helpers/tokens.h"
#include "core/util/clock.h"
#include "core/util/utf8.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/flat_button.h"
#include "widgets/flat_entry.h"
#include "widgets/kit_functions.h"
#include "widgets/outline_button.h"
#include "widgets/theme.h"
#include "widgets/themed_progress_bar.h"

namespace tw::app {

namespace {

using ui::Theme;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& text) { return text.toStdString(); }

// Runs `fn` on the user-interface thread unless the tab is gone by then. The
// worker only copies the guard; it is read on the user-interface thread.
void post_to(const QPointer<EditorTab>& tab, std::function<void()> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [tab, fn = std::move(fn)] {
            if (tab) fn();
        },
        Qt::QueuedConnection);
}

bool configured(const ai::SummarizeOptions& o) {
    return !o.api_key.empty() && !o.model.empty() && !o.base_url.empty();
}

}  // namespace

QWidget* EditorTab::refine_button() const { return _refine_button; }

QWidget* EditorTab::stop_button() const { return _stop_button; }

void EditorTab::ai_summarize_current() {
    if (_session._check_safe_mode(QStringLiteral("AI Summarize"))) return;
    if (!current_edit_uid) {
        _set_status(QStringLiteral("⚠ Select an entry first"));
        return;
    }
    const std::string content = trim(s(_content->get()));
    if (content.empty()) {
        _set_status(QStringLiteral("⚠ No content to summarize"));
        return;
    }
    std::string title = s(_name->get_value());
    if (title.empty()) title = "Entry";
    const int before = estimate_tokens(content);
    ai::SummarizeOptions o = _session.editor_ai_settings().options;
    if (!configured(o)) {
        _set_status(QStringLiteral("⚠ Configure AI provider first"));
        return;
    }
    _set_status(QStringLiteral("⏳ Summarizing..."));
    STATUS_LOG().info("Summarizing: " + title);
    _session.save_config();
    if (_custom_box->isChecked() && !_custom_prompt_text.trimmed().isEmpty())
        o.custom_prompt = s(_custom_prompt_text);
    o.title = title;
    o.content = content;
    const Uid uid = *current_edit_uid;
    const std::string provider = _session.editor_ai_settings().provider;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    run_async(
        this,
        [o, stop, policy = _retry_policy()] {
            return summarize_with_retry(o, stoppable_sleeper(stop.get()), policy);
        },
        [this, uid, title, before, model = o.model, provider](const Result<ai::Summary>& r) {
            if (!r) {
                STATUS_LOG().error("Summarize error: " + r.error());
                _set_status(q(failure_status(r.error())));
                return;
            }
            const AiMark mark{model, provider, before};
            if (current_edit_uid != uid) {
                // Another entry is open: the rewrite goes into its own entry.
                _save_rewrite_elsewhere(uid, QStringLiteral("AI Summarize of "), *r, mark,
                                        QStringLiteral("✅ Summary saved to "));
                return;
            }
            _content->set(q(r->content));
            if (!r->keys.empty()) _keys->set_value(q(merge_keys_field(s(_keys->get_value()), r->keys)));
            // The AI mark goes on with the save that writes the rewrite.
            _pending_ai_mark = PendingAiMark{uid, mark};
            const int after = estimate_tokens(r->content);
            _set_status(q(summarize_status(before, after, r->usage.latency_ms)));
            STATUS_LOG().success("Summarized: " + title);
            _update_token_estimate();
            _refine_button->show();
        });
}

void EditorTab::_refine_current() {
    if (!current_edit_uid) return;
    const std::string content = s(_content->get());
    if (trim(content).empty()) return;
    ai::SummarizeOptions o = _session.editor_ai_settings().options;
    if (o.api_key.empty() || o.model.empty()) {
        _set_status(QStringLiteral("⚠ Configure AI provider first"));
        return;
    }
    std::string title = s(_name->get_value());
    if (title.empty()) title = "Entry";
    o.title = title;
    o.content = content;
    o.detail_level = refine_detail_level(o.detail_level);
    o.custom_prompt.reset();
    const int before = estimate_tokens(trim(content));
    const Uid uid = *current_edit_uid;
    _set_status(QStringLiteral("⏳ Refining..."));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    run_async(
        this,
        [o, stop, policy = _retry_policy()] {
            return summarize_with_retry(o, stoppable_sleeper(stop.get()), policy);
        },
        [this, uid, before](const Result<ai::Summary>& r) {
            if (!r) {
                _set_status(q(failure_status(r.error())));
                return;
            }
            if (current_edit_uid != uid) {
                _save_rewrite_elsewhere(uid, QStringLiteral("AI Refine of "), *r, std::nullopt,
                                        QStringLiteral("✅ Refined text saved to "));
                return;
            }
            _content->set(q(r->content));
            _set_status(q(refine_status(before, estimate_tokens(r->content))));
            _update_token_estimate();
            _refresh_editor();
        });
}

RetryPolicy EditorTab::_retry_policy() {
    // A wait before a retry is said on the status line while it lasts.
    RetryPolicy policy;
    const QPointer<EditorTab> self(this);
    policy.on_retry = [self](int seconds, int retry, int of) {
        post_to(self, [self, seconds, retry, of] { self->_set_status(q(retry_status(seconds, retry, of))); });
    };
    return policy;
}

void EditorTab::_save_rewrite_elsewhere(Uid uid, const QString& label, const ai::Summary& rewrite,
                                        const std::optional<AiMark>& mark, const QString& saved_status) {
    const Entry* e = _session.document().entries().find(uid);
    if (!e) {
        _set_status(QStringLiteral("⚠ AI result dropped: its entry was deleted"));
        return;
    }
    std::string name = entry_comment(*e);
    if (name.empty()) name = "Entry";
    bool changed = false;
    _session.document().change(label + q(name), [&](LorebookState& lore) {
        changed = save_ai_rewrite(lore, uid, rewrite.content, rewrite.keys, mark, iso_now());
    });
    if (!changed) {
        _set_status(q("✅ " + name + " already reads as the AI wrote it"));
        return;
    }
    _set_status(saved_status + q(name));
    STATUS_LOG().success(s(saved_status.mid(2)) + name);
}

void EditorTab::_ask_ai_about_entry() {
    if (_session._check_safe_mode(QStringLiteral("Ask AI"))) return;
    if (!current_edit_uid) {
        _set_status(QStringLiteral("⚠ Select an entry first"));
        return;
    }
    const ai::SummarizeOptions settings = _session.editor_ai_settings().options;
    if (!configured(settings)) {
        _set_status(QStringLiteral("⚠ Configure AI provider first"));
        return;
    }
    std::string title = s(_name->get_value());
    if (title.empty()) title = "Entry";
    const std::string content = trim(s(_content->get()));

    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("🔎 Ask AI About Entry"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* page = new QVBoxLayout(dialog);
    auto* head = new QLabel(q("🔎 Ask AI About: " + title), dialog);
    head->setFont(Theme::ui_font(13, true));
    head->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    page->addWidget(head);
    auto* note = new QLabel(QStringLiteral("Ask a specific question and the AI will research it for you.\n"
                                           "Results can be appended to your entry."),
                            dialog);
    note->setAlignment(Qt::AlignCenter);
    note->setFont(Theme::FONT_XS);
    page->addWidget(note);
    page->addWidget(new QLabel(QStringLiteral("Your Question:"), dialog));
    auto* question = new ui::DarkScrolledText(dialog, 3);
    question->set(q("What is " + title + "'s "));
    question->text()->moveCursor(QTextCursor::End);
    page->addWidget(question);
    auto* hint =
        new QLabel(q("Try:  \"" + title + "'s height and eye color\"  |  \"" + title +
                     "'s romantic relationships\"  |  \"What happens to " + title + " at the end?\""),
                   dialog);
    hint->setWordWrap(true);
    hint->setFont(Theme::FONT_XS);
    page->addWidget(hint);
    page->addWidget(new QLabel(QStringLiteral("AI Response:"), dialog));
    auto* response =
        new ui::DarkScrolledText(dialog, 10, Theme::FONT, {}, {}, QPlainTextEdit::WidgetWidth, true);
    response->set(QStringLiteral("Ask a question and click 'Ask AI' to get a response."));
    page->addWidget(response, 1);
    auto* status = new QLabel(dialog);
    status->setFont(Theme::FONT_XS);
    page->addWidget(status);
    auto* row = new QHBoxLayout();
    auto* add = new ui::FlatButton(dialog, QStringLiteral("📝 Add to Entry"), {}, false, 160, 36);
    add->set_disabled(true);
    auto* ask = new ui::FlatButton(dialog, QStringLiteral("🔎 Ask AI"), {}, true, 140, 36);
    row->addWidget(ask);
    row->addWidget(add);
    row->addStretch(1);
    row->addWidget(new ui::FlatButton(
        dialog, QStringLiteral("Close"), [dialog] { dialog->close(); }, false, 80, 36));
    page->addLayout(row);
    dialog->setObjectName(QStringLiteral("ask_ai_dialog"));

    ask->set_command([=, this] {
        const std::string text = trim(s(question->get()));
        if (text.empty()) {
            status->setText(QStringLiteral("⚠ Type a question first"));
            return;
        }
        status->setText(QStringLiteral("⏳ Asking AI..."));
        response->set(QStringLiteral("Thinking..."));
        ai::AiRequest req;
        req.api_key = settings.api_key;
        req.model = settings.model;
        req.base_url = settings.base_url;
        req.prompt = build_ask_ai_prompt(title, content, text);
        req.on_success = settings.on_success;
        req.on_failure = settings.on_failure;
        const std::string format = settings.api_format;
        run_async(
            dialog, [req, format] { return usable_answer(ai::call_with_format(format, req)); },
            [=](const Result<std::string>& r) {
                if (!r) {
                    response->set(q("Error: " + r.error()));
                    status->setText(q(failure_status(r.error(), 60)));
                    return;
                }
                response->set(q(*r));
                status->setText(
                    QStringLiteral("✅ Response received. Review and add to entry if it looks good."));
                add->set_disabled(false);
            });
    });
    add->set_command([=, this] {
        const auto answer = addable_answer(s(response->get()));
        if (!answer) {
            status->setText(QStringLiteral("⚠ Nothing to add"));
            return;
        }
        _content->set(q(append_answer(s(_content->get()), *answer)));
        _update_token_estimate();
        status->setText(QStringLiteral("✅ Added to entry"));
        _refresh_editor();
    });
    ui::center_window(dialog, window(), 720, 660);
    dialog->setModal(true);
    dialog->show();
    question->text()->setFocus();
}

void EditorTab::_summarize_all_confirm() {
    if (_session._check_safe_mode(QStringLiteral("Batch AI Summarize"))) return;
    const Lorebook& entries = _session.document().entries();
    if (entries.empty()) {
        _set_status(QStringLiteral("⚠ No entries to summarize"));
        return;
    }
    // The scope is said in the question, and "Yes to All" switches a
    // selection to every entry not yet rewritten.
    const SummarizeScope scope = summarize_all_scope(entries, _get_selected_uids());
    const std::vector<Uid>& targets = scope.first();
    if (targets.empty()) {
        _set_status(QStringLiteral("✅ All entries already summarized"));
        return;
    }
    // Refused before the question, as a single summary is: a batch without a
    // provider would ask, then fail every entry.
    if (!configured(_session.editor_ai_settings().options)) {
        _set_status(QStringLiteral("⚠ Configure AI provider first"));
        return;
    }
    const bool selected = !scope.selected.empty();
    const std::size_t other = selected ? scope.not_rewritten.size() : 0;
    const long long tokens = targets_tokens(entries, targets);
    const double cost = summarize_all_cost(_session.editor_ai_settings().provider, tokens);
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (other > 0) buttons |= QMessageBox::YesToAll;
    const auto answer =
        _session.prompts.ask(this, QStringLiteral("✨ AI Summarize All Selected"),
                             q(summarize_all_question(targets.size(), selected, tokens, cost, other)),
                             buttons, QMessageBox::Question);
    if (answer == QMessageBox::YesToAll && other > 0) _summarize_all_batch(scope.not_rewritten);
    else if (answer == QMessageBox::Yes) _summarize_all_batch(targets);
}

void EditorTab::_summarize_all_batch(const std::vector<Uid>& uids) {
    if (_batch_stop) return;  // one batch at a time from this tab
    const EditorAiSettings ai_settings = _session.editor_ai_settings();
    const ai::SummarizeOptions& settings = ai_settings.options;
    // The run's call count is shared with the workers; the call cap holds
    // across the batch and the other AI actions.
    const std::shared_ptr<ai::AiCallCounter> calls = _session.shared_ai_call_counter();
    const int parallel = ai_settings.requests_at_once, call_cap = ai_settings.call_cap;
    const std::size_t total = uids.size();
    _set_status(q("⏳ Summarizing 0/" + std::to_string(total) + "..."));
    _progress->set_progress(0, QStringLiteral("0/%1").arg(total));
    _progress->show();
    _summarize_all_button->hide();
    _stop_button->show();
    _stop_button->raise();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    _batch_stop = stop;
    const Lorebook snapshot = _session.document().entries();  // the worker reads this copy only
    // Each rewrite joins the lorebook as it lands, so its row changes at
    // once; together they are one undo step (a change made meanwhile splits
    // it, so each undo still takes back exactly its own change).
    _batch_step = LoreDocument::Step{};
    const QPointer<EditorTab> self(this);
    auto post = [self](std::function<void()> fn) { post_to(self, std::move(fn)); };
    const RetryPolicy policy = _retry_policy();
    const std::string model = settings.model, provider = ai_settings.provider;
    run_async(
        this,
        [=] {
            BatchCallbacks cb;
            cb.on_success = [=](Uid uid, const ai::Summary& summary) {
                post([=] {
                    if (self) self->_apply_batch_rewrite(uid, summary, AiMark{model, provider, 0});
                });
            };
            cb.on_progress = [=](std::size_t n, std::size_t all) {
                post([=] {
                    if (!self) return;
                    self->_set_status(q(batch_progress_status(n, all)));
                    self->_progress->set_progress(static_cast<double>(n) / static_cast<double>(all),
                                                  QStringLiteral("%1/%2").arg(n).arg(all));
                });
            };
            return run_summarize_batch(snapshot, uids, settings, *stop, cb, stoppable_sleeper(stop.get()),
                                       policy, BatchLimits{parallel, call_cap, calls.get()});
        },
        [this](const BatchOutcome& out) {
            // The rewrites posted before this arrived first (one queue).
            _finish_batch(out.successes, out.total, q(out.status), out.stopped);
        });
}

void EditorTab::stop_summarize_all() {
    if (_batch_stop) _batch_stop->store(true);
}

void EditorTab::_apply_batch_rewrite(Uid uid, const ai::Summary& rewrite, AiMark mark) {
    // Written as a save would write it (a history version), marked as the
    // AI's only where it changed the text.
    _session.document().change(
        QStringLiteral("AI Summarize All"),
        [&](LorebookState& lore) {
            const Entry* e = lore.entries.find(uid);
            if (!e) return;
            mark.original_tokens = estimate_tokens(entry_fields(*e).content);
            (void)save_ai_rewrite(lore, uid, rewrite.content, rewrite.keys, mark, iso_now());
        },
        _batch_step);
}

void EditorTab::_finish_batch(std::size_t successes, std::size_t total, const QString& status, bool stopped) {
    _batch_stop.reset();
    _stop_button->hide();
    _summarize_all_button->show();
    _set_status(status);
    STATUS_LOG().info(status.toStdString());
    // A stopped batch says so; "Done!" only when it ran to the end.
    if (stopped)
        _progress->set_progress(
            static_cast<double>(successes) / static_cast<double>(std::max<std::size_t>(total, 1)),
            QStringLiteral("⏹ Stopped: %1 of %2 done").arg(successes).arg(total));
    else _progress->set_progress(1.0, QStringLiteral("Done! %1/%2").arg(successes).arg(total));
    QTimer::singleShot(3000, this, [this] {
        if (!_batch_stop) _progress->hide();
    });
}

void EditorTab::_on_custom_prompt_toggle() {
    if (!_custom_box->isChecked()) {
        _edit_prompt_button->hide();
        return;
    }
    _edit_prompt_button->show();
    if (_custom_prompt_text.isEmpty()) {
        _custom_prompt_text = QString::fromUtf8(DEFAULT_CUSTOM_PROMPT);
        _show_prompt_editor();
    }
}

void EditorTab::_show_prompt_editor() {
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("prompt_editor"));
    dialog->setWindowTitle(QStringLiteral("Custom AI Prompt Template"));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* page = new QVBoxLayout(dialog);
    auto* head = new QLabel(QStringLiteral("✏️ Custom Summarization Prompt"), dialog);
    head->setFont(Theme::ui_font(13, true));
    head->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    page->addWidget(head);
    auto* hint = new QLabel(
        QStringLiteral(
            "Edit the template below. Use {content} for source material and {title} for entry name."),
        dialog);
    hint->setWordWrap(true);
    hint->setFont(Theme::FONT_XS);
    page->addWidget(hint);
    auto* box = new ui::DarkScrolledText(dialog, 22, Theme::mono_font(10));
    box->set(_custom_prompt_text.isEmpty() ? QString::fromUtf8(DEFAULT_CUSTOM_PROMPT) : _custom_prompt_text);
    page->addWidget(box, 1);
    auto* strip = new QLabel(
        QStringLiteral("Available placeholders:  {content} = raw source text  ·  {title} = entry name"),
        dialog);
    strip->setFont(Theme::FONT_XS);
    strip->setStyleSheet(QStringLiteral("background: %1; color: %2;")
                             .arg(Theme::hex(Theme::BG_HOVER), Theme::hex(Theme::ACCENT)));
    page->addWidget(strip);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(new ui::FlatButton(
        dialog, QStringLiteral("Cancel"), [dialog] { dialog->close(); }, false, 80, 32));
    row->addWidget(new ui::FlatButton(
        dialog, QStringLiteral("🔄 Restore Default"),
        [box] { box->set(QString::fromUtf8(DEFAULT_CUSTOM_PROMPT)); }, false, 160, 32));
    row->addWidget(new ui::FlatButton(
        dialog, QStringLiteral("💾 Save"),
        [this, box, dialog] {
            _custom_prompt_text = box->get().trimmed();
            // Written into the profile at once; a profile that cannot be
            // written says so on the status line, and the prompt still holds
            // for this run.
            STATUS_LOG().success("Custom prompt saved");
            _set_status(QStringLiteral("✅ Custom prompt saved"));
            _session.settings().set_custom_prompt(s(_custom_prompt_text));
            dialog->close();
        },
        true, 90, 32));
    page->addLayout(row);
    ui::center_window(dialog, window(), 780, 680);
    dialog->setModal(true);
    dialog->show();
}

}  // namespace tw::app
