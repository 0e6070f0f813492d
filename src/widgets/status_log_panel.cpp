#include "widgets/status_log_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "core/helpers/logs.h"
#include "widgets/plain_label.h"
#include "widgets/theme.h"

namespace tw::ui {

StatusLogPanel::StatusLogPanel(QWidget* parent, tw::StatusLog& log) : QFrame(parent), _log(log) {
    setObjectName("twStatusLogPanel");
    setStyleSheet(QString("QFrame#twStatusLogPanel { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(4);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto* caption = new PlainLabel("📋 Status Log", this);
    caption->setFont(Theme::FONT_SM);
    caption->setStyleSheet(QString("color: %1;").arg(Theme::hex(Theme::FG_DIM)));
    _clear = new PlainLabel("Clear", this);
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

    QPointer<StatusLogPanel> guard(this);
    _log.add_listener([guard](const tw::StatusRecord& record) { post_record(guard, record); });
}

void StatusLogPanel::post_record(const QPointer<StatusLogPanel>& panel, const tw::StatusRecord& record) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Queued on the application object, which lives on the user-interface
    // thread; the guard is read there, so a panel deleted meanwhile is never
    // touched. Records from one thread keep their order.
    QMetaObject::invokeMethod(
        app,
        [panel, record] {
            if (panel) panel->_append(record);
        },
        Qt::QueuedConnection);
}

StatusLogPanel::~StatusLogPanel() = default;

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
    if (record.level == "warn") color = Theme::WARNING;
    else if (record.level == "error") color = Theme::ERROR;
    else if (record.level == "success") color = Theme::SUCCESS;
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
