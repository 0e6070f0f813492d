#include "app/tabs/rules/rules_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

struct RulesSection {
    const char* icon;
    const char* title;
    bool highlighted;
    const char* body;
};

const RulesSection SECTIONS[] = {
    {"📚", "What Is Tomewright?", false,
     "Tomewright is a tool for building lorebooks: the structured knowledge bases that AI role-play front "
     "ends such as SillyTavern and NovelAI insert into a chat when their keys come up. It builds them from "
     "wikis, from fan fiction and from your own ideas."},
    {"🎯", "Intended Use", false,
     "Tomewright is designed for:\n"
     "  • personal, non-commercial creative projects\n"
     "  • private role-play with AI front ends\n"
     "  • organising lore from public wikis for your own use\n"
     "  • summarizing your own writing\n\n"
     "It is not designed for:\n"
     "  • commercial scraping or redistributing content\n"
     "  • mass-downloading whole wikis\n"
     "  • getting around paywalls or logins\n"
     "  • anything that breaks a site's terms of service"},
    {"©️", "Copyright & Content Ownership", true,
     "Content you crawl belongs to its creators and stays under their licences (most fan wikis use Creative "
     "Commons licences). Lorebooks built from it are derivative works for your personal use. Tomewright "
     "stores, hosts and redistributes nothing: all your data stays on this computer."},
    {"💰", "API Usage & Costs", true,
     "AI requests use your own API key and cost real money. The token and cost estimates in Tomewright are "
     "approximate, so watch your provider's dashboard. Use the cost estimates and the API call cap before "
     "large batch runs. The developer bears none of your API charges. Some providers offer free access "
     "that is enough to try everything."},
    {"🔒", "Data Privacy & Security", false,
     "Your data stays local. Nothing is sent anywhere except to the AI provider you choose: there is no "
     "telemetry and no account, and your keys are stored on this computer only.\n\n"
     "Your part: do not share your keys, remember that each provider's privacy policy applies to what you "
     "send it, back up your work, and use ephemeral mode on shared computers."},
    {"🌐", "Web Crawling Etiquette", false,
     "Be a good guest on the wikis you crawl: keep the delay at 1.0 seconds or more, crawl only the pages "
     "you need, respect robots rules and the site's terms of service, and back off when a site blocks you. "
     "Parallel crawling is experimental. The built-in rate limiting helps, but it does not lift your "
     "responsibility for how you crawl."},
    {"🛡️", "Content Filtering & Safety", false,
     "Wikis and stories may hold mature content. The User tab's content filter and custom keyword filters "
     "can keep it out of your lorebook. AI providers may refuse some content under their own policies. "
     "Tomewright never alters crawled text on its own."},
    {"🤖", "AI-Generated Content", false,
     "AI text can be inaccurate or biased, and it varies between runs. Always review what the AI writes "
     "before you use it. History lets you compare versions of an entry, and Refine improves them."},
    {"⚠️", "Warranty & Liability", true,
     "Tomewright is provided \"as is\", without warranty of any kind. Its developer is not liable for lost "
     "data, API costs or any other damages. Back up your work regularly. This is a hobby project, made with "
     "care but without guarantees."},
    {"💜", "Credits & Acknowledgments", false,
     "Made by one lore-obsessed developer, with thanks to the wiki editors who write the worlds we love, the "
     "authors of the open-source libraries Tomewright is built on, and everyone who tried early versions "
     "and said what broke."},
    {"📄", "Open Source & Licensing", true,
     "Tomewright is free and open source. You may use it, modify it, share it and build on it, as long as "
     "you give credit. You may not sell it, pass it off as your own, remove its attribution, or use it to "
     "harm others."},
};

QLabel* rules_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
    return label;
}

}  // namespace

RulesTab::RulesTab(AppSession& session, QWidget* parent) : QFrame(parent), session_(session) {
    QVBoxLayout* column =
        build_scrolling_tab_page(*this, QStringLiteral("rules"), QStringLiteral("rulesPage"));
    // The page keeps clear of the scroll bar.
    column->setContentsMargins(0, 0, 20, 0);
    column->setSpacing(4);
    auto* page = column->parentWidget();

    column->addWidget(rules_label(page, QStringLiteral("⚖️ Rules, Disclaimers & Legal"),
                                  Theme::ui_font(14, true), Theme::ACCENT));
    column->addWidget(rules_label(page, QStringLiteral("Please read before using Tomewright."),
                                  Theme::FONT_SM, Theme::FG_DIM));
    column->addSpacing(8);

    int index = 0;
    for (const RulesSection& section : SECTIONS) {
        auto* panel = new QFrame(page);
        const QString name = QStringLiteral("rulesSection%1").arg(index++);
        panel->setObjectName(name);
        panel->setStyleSheet(
            QStringLiteral("#%1 { background: %2; }")
                .arg(name, Theme::hex(section.highlighted ? Theme::BG_HOVER : Theme::BG_INPUT)));
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(14, 12, 14, 12);
        inner->setSpacing(6);
        auto* title = rules_label(
            panel, QString::fromUtf8(section.icon) + QStringLiteral("  ") + QString::fromUtf8(section.title),
            Theme::ui_font(11, true), Theme::ACCENT);
        title->setObjectName("rulesSectionTitle");
        inner->addWidget(title);
        auto* body = rules_label(panel, QString::fromUtf8(section.body), Theme::FONT, Theme::FG);
        body->setObjectName("rulesSectionBody");
        body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        inner->addLayout(ui::wrapped_label_row(body, 650));
        column->addWidget(panel);
    }

    auto* ack_panel = new QFrame(page);
    ack_panel->setObjectName("rulesAckPanel");
    ack_panel->setStyleSheet(
        QStringLiteral("#rulesAckPanel { background: %1; }").arg(Theme::hex(Theme::BG_CARD)));
    auto* ack_layout = new QVBoxLayout(ack_panel);
    ack_layout->setContentsMargins(0, 12, 0, 12);
    ack_layout->setSpacing(6);
    _ack_box =
        new QCheckBox(QStringLiteral("I have read and understand these rules and disclaimers"), ack_panel);
    _ack_box->setObjectName("rulesAckBox");
    _ack_box->setFont(Theme::ui_font(10, true));
    _ack_box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(Theme::hex(Theme::ACCENT)));
    _ack_box->setChecked(session_.settings_values().rules_acked.value_or(false));
    connect(_ack_box, &QCheckBox::toggled, this, [this](bool on) { _ack_rules(on); });
    ack_layout->addWidget(_ack_box);
    ack_layout->addWidget(rules_label(ack_panel, QStringLiteral("Happy tomewrighting! 📚✨"),
                                      Theme::ui_font(12), Theme::ACCENT_DIM));
    column->addWidget(ack_panel);
    column->addStretch(1);
}

void RulesTab::_ack_rules(bool ticked) {
    session_.settings().set_rules_acked(ticked);
    if (ticked) session_.set_status(QStringLiteral("✅ Rules acknowledged - happy tomewrighting!"));
}

}  // namespace tw::app
