#include "app/common/api_log_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "core/util/json_numbers.h"
#include "widgets/dark_scrolled_text.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr std::size_t SHOWN_CALLS = 30;

std::int64_t int_field(const json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end()) return 0;
    return json_int64(*it).value_or(0);
}

// The time of day of an ISO time stamp ("2024-05-01T13:04:05.123" -> "13:04:05").
QString time_of_day(const json& record) {
    const auto it = record.find("timestamp");
    if (it == record.end() || !it->is_string()) return QStringLiteral("--:--:--");
    const QString stamp = QString::fromStdString(it->get<std::string>());
    const int t = stamp.indexOf(QLatin1Char('T'));
    return t >= 0 ? stamp.mid(t + 1, 8) : stamp.left(8);
}

}  // namespace

QString with_thousands(long long value) {
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return value < 0 ? QStringLiteral("-") + digits : digits;
}

QString api_log_summary(const ApiTotals& totals) {
    return QStringLiteral("Calls: %1 | Tokens: %2 | Cost: $%3")
        .arg(totals.calls)
        .arg(with_thousands(totals.total_tokens))
        .arg(QString::number(totals.total_cost, 'f', 4));
}

QStringList api_log_lines(const std::vector<json>& calls) {
    QStringList lines;
    const std::size_t shown = std::min(calls.size(), SHOWN_CALLS);
    for (std::size_t i = 0; i < shown; ++i) {
        const json& record = calls[calls.size() - 1 - i];
        const auto model = record.find("model");
        const QString model_text = model != record.end() && model->is_string()
                                       ? QString::fromStdString(model->get<std::string>())
                                       : QString();
        lines << QStringLiteral("[%1] %2 | %3t")
                     .arg(time_of_day(record), model_text)
                     .arg(int_field(record, "total_tokens"));
    }
    return lines;
}

ApiLogWindow::ApiLogWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("API Logs"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setObjectName("apiLogWindow");
    setStyleSheet(QStringLiteral("#apiLogWindow { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    _summary = new QLabel(this);
    _summary->setObjectName("apiLogSummary");
    _summary->setFont(Theme::FONT);
    _summary->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG)));
    layout->addWidget(_summary);
    _rows = new ui::DarkScrolledText(this, 20, Theme::FONT_MONO, {}, {}, QPlainTextEdit::NoWrap, true);
    _rows->setObjectName("apiLogRows");
    layout->addWidget(_rows, 1);
    refresh();
    ui::center_window(this, parent ? parent->window() : nullptr, 720, 540);
}

void ApiLogWindow::refresh() {
    _summary->setText(api_log_summary(API_LOG().get_totals()));
    _rows->set(api_log_lines(API_LOG().latest_calls(SHOWN_CALLS)).join(QLatin1Char('\n')));
}

QString ApiLogWindow::summary_text() const { return _summary->text(); }

QString ApiLogWindow::rows_text() const { return _rows->get(); }

}  // namespace tw::app
