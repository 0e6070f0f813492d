#include "widgets/status_log_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <mutex>

#include "core/helpers/logs.h"
#include "widgets/theme.h"

namespace tw::ui {

// Shared between the panel and the listener the log keeps forever; the
// listener posts only while the panel is alive, under the lock.
struct StatusLogPanel::Relay {
    std::mutex mutex;
    StatusLogPanel* panel = nullptr;
};

StatusLogPanel::StatusLogPanel(QWidget* parent, tw::StatusLog& log)
    : QFrame(parent), _log(log), _relay(std::make_shared<Relay>()) {
    setObjectName("twStatusLogPanel");
    setStyleSheet(
        QString("QFrame#twStatusLogPanel { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel("📋 Status Log", this);
    caption->setFont(Theme::FONT_SM);
    caption->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::FG_DIM)));
    _clear = new QLabel("Clear", this);
    _clear->setFont(Theme::FONT_XS);
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    _clear->installEventFilter(this);
    header->addWidget(caption);
    header->addStretch(1);
    header->addWidget(_clear);
    outer->addLayout(header);

    _box = new QPlainTextEdit(this);
    _box->setReadOnly(true);
    _box->setFrameShape(QFrame::NoFrame);
    _box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _box->setFont(Theme::FONT_MONO);
    _box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // As many lines as the log keeps records: the oldest go first in a long run.
    _box->setMaximumBlockCount(static_cast<int>(tw::MAX_STATUS_RECORDS));
    _box->setStyleSheet(QString("QPlainTextEdit { background: %1; color: %2; border: none;"
                                " selection-background-color: %3; selection-color: %4; }")
                            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::FG),
                                 Theme::hex(Theme::ACCENT), Theme::hex(Theme::BG)));
    const int line = QFontMetrics(Theme::FONT_MONO).lineSpacing();
    _box->setFixedHeight(line * 6 + 2 * static_cast<int>(_box->document()->documentMargin()) + 4);
    outer->addWidget(_box);

    _relay->panel = this;
    std::weak_ptr<Relay> weak = _relay;
    _log.add_listener([weak](const tw::StatusRecord& record) {
        auto relay = weak.lock();
        if (!relay) return;
        std::lock_guard lock(relay->mutex);
        if (!relay->panel) return;
        StatusLogPanel* panel = relay->panel;
        // Queued on the panel: dropped by Qt if the panel goes before delivery.
        QMetaObject::invokeMethod(
            panel, [panel, record] { panel->_append(record); }, Qt::QueuedConnection);
    });
}

StatusLogPanel::~StatusLogPanel() {
    std::lock_guard lock(_relay->mutex);
    _relay->panel = nullptr;
}

void StatusLogPanel::clear() {
    _log.clear();
    _box->clear();
}

bool StatusLogPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _clear && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        clear();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void StatusLogPanel::_append(const tw::StatusRecord& record) {
    QColor color = Theme::FG;
    if (record.level == "warn")
        color = Theme::WARNING;
    else if (record.level == "error")
        color = Theme::ERROR;
    else if (record.level == "success")
        color = Theme::SUCCESS;
    QTextCharFormat format;
    format.setForeground(color);
    QTextCursor cursor(_box->document());
    cursor.movePosition(QTextCursor::End);
    if (!_box->document()->isEmpty()) cursor.insertBlock();
    const QString line = QString("[%1] %2").arg(QString::fromStdString(record.timestamp),
                                                QString::fromStdString(record.message));
    cursor.insertText(line, format);
    _box->verticalScrollBar()->setValue(_box->verticalScrollBar()->maximum());
}

}  // namespace tw::ui
