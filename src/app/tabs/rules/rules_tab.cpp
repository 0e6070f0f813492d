#include "app/tabs/rules/rules_tab.h"

#include "app/session/app_session.h"

namespace tw::app {

RulesTab::RulesTab(AppSession& session, QWidget* parent)
    : PlaceholderTab(QStringLiteral("rules"), QStringLiteral("⚖ Rules"),
                     QStringLiteral("The rules of use, the disclaimer and the author's note."), parent),
      session_(session) {}

}  // namespace tw::app
