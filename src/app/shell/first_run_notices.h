#pragma once

#include <functional>

#include <QDialog>

class QCheckBox;

namespace tw::app {

class AppSession;

// A notice window that only its own button closes: the window system's
// close button and Escape do nothing.
class NoticeDialog : public QDialog {
    Q_OBJECT

public:
    using QDialog::QDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    // Set by the notice's button just before it closes the window.
    bool _may_close = false;
};

// The author's note shown at first start: "Noted, Let Me Cook" sets
// dev_note_seen, closes the window and runs `then` (the disclaimer).
class DevNoteDialog : public NoticeDialog {
    Q_OBJECT

public:
    DevNoteDialog(QWidget* main_window, AppSession& session, std::function<void()> then);
    void acknowledge();

private:
    AppSession& session_;
    std::function<void()> _then;
};

// "Before You Begin": "✨ Begin Tomewrighting" closes it, and sets
// disclaimer_acked, only once the agreement box is ticked.
class DisclaimerDialog : public NoticeDialog {
    Q_OBJECT

public:
    DisclaimerDialog(QWidget* main_window, AppSession& session);
    QCheckBox* agree_box() const { return _agree; }
    void begin();

private:
    AppSession& session_;
    QCheckBox* _agree = nullptr;
};

}  // namespace tw::app
