#pragma once

#include <QFrame>

class QCheckBox;

namespace tw::app {

class AppSession;

// The Rules tab: the terms of use in sections (intended use, ownership,
// costs, privacy, crawling, safety, AI text, liability, credits, licence),
// ending with an acknowledgement tick kept as rules_acked.
class RulesTab : public QFrame {
    Q_OBJECT

public:
    RulesTab(AppSession& session, QWidget* parent);

    QCheckBox* ack_box() const { return _ack_box; }
    // Stores the tick as rules_acked; a tick also says so on the status bar.
    void _ack_rules(bool ticked);

private:
    AppSession& session_;
    QCheckBox* _ack_box = nullptr;
};

}  // namespace tw::app
