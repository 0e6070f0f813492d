// The guarded AI call of the run: one request on one worker, with the call
// cap, the fallback model and retries of rate-limited answers.
#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/editor/ai_assist.h"

namespace tw::app {

namespace {

// A successful AI call, reported from a worker thread, records "ai_call"
// activity on the user-interface thread while the session exists; every
// call's outcome is told there (the AI status dot follows it).
std::function<void(const ai::AiUsage&)> activity_recorder(AppSession& session) {
    AppSession* target = &session;
    QPointer<QObject> guard(target);
    return [guard, target](const ai::AiUsage&) {
        post_to_ui(guard, [target] {
            target->_log_activity("ai_call");
            Q_EMIT target->ai_call_ended(true, QString());
        });
    };
}

std::function<void(const std::string&)> failure_reporter(AppSession& session) {
    AppSession* target = &session;
    QPointer<QObject> guard(target);
    return [guard, target](const std::string& error) {
        post_to_ui(guard,
                   [target, error] { Q_EMIT target->ai_call_ended(false, QString::fromStdString(error)); });
    };
}

}  // namespace

EditorAiSettings AppSession::editor_ai_settings() {
    EditorAiSettings out = settings_values().editor_ai_settings();
    out.options.on_success = activity_recorder(*this);
    out.options.on_failure = failure_reporter(*this);
    return out;
}

ai::AiPanelSettings AppSession::ai_panel_settings() {
    ai::AiPanelSettings out = settings_values().ai_call_settings();
    out.on_success = activity_recorder(*this);
    out.on_failure = failure_reporter(*this);
    return out;
}

bool AppSession::guarded_ai_call(QObject* context, const QString& action_name, const std::string& title,
                                 const std::string& prompt, GuardedDone done) {
    if (_check_safe_mode(action_name)) return false;
    ai::AiPanelSettings settings = ai_panel_settings();
    run_async(
        context,
        [settings = std::move(settings), calls = _ai_calls, stop = _ai_stop, title, prompt] {
            return safe_summarize_with_retry(settings, *calls, title, prompt, stoppable_sleeper(stop.get()));
        },
        [done = std::move(done)](Result<ai::Summary> result) { done(std::move(result)); });
    return true;
}

}  // namespace tw::app
