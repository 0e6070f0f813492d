// The Presets tab: a card sets the writing options and opens the wiki; the
// random-entry generator adds an entry from a local provider's answer, and
// refuses without a provider.
#include <QSignalSpy>
#include <QtTest>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/presets/presets_tab.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "gui/user_input.h"
#include "support/http_test_server.h"
#include "support/temp_home.h"
#include "widgets/flat_button.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;

namespace {

// An ephemeral session without a window or a profile. The members are declared in the order they
// depend on each other, so the session is destroyed before pm and the temporary home.
struct Run {
    test::TempHome home;
    ProfileManager pm{home.settings_dir()};
    std::unique_ptr<AppSession> session;
    Run() { session = std::make_unique<AppSession>("ephemeral", std::nullopt, pm, AppPrompts{}); }
};

// Fills in what the generator needs before it will send a request, aimed at the given server. The
// voice matters too: "Serious" must turn up in the prompt as "Grounded and dramatic".
void use_provider(AppSession& session, const std::string& base_url) {
    SettingsObject& s = session.settings();
    s.select_provider("Custom (OpenAI-compatible)");
    s.set_api_key("sk-test");
    s.set_model("m");
    s.set_base_url(base_url);
    s.set_voice("Serious");
}

}  // namespace

class PresetsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ui::Theme::load(json::object()); }
    // Runs after each test, failed ones included, so no background worker carries over into the
    // next.
    void cleanup() { wait_for_workers(); }

    void a_card_sets_the_writing_options_and_opens_its_wiki() {
        Run run;
        PresetsTab tab(*run.session, nullptr);
        SettingsObject& settings = run.session->settings();
        // All three values differ from the preset's, so each must report a change: Lyrical to
        // Neutral, 5 to 3, In-World to Meta/References. Done before connecting, so this setup is
        // not recorded itself.
        settings.set_writing_options("Lyrical", 5, "In-World");
        QList<SettingsField> changed;
        connect(&settings, &SettingsObject::changed, &tab, [&](SettingsField f) { changed << f; });
        QList<QUrl> opened;
        // Catches the address, so no browser is started.
        tab.open_url = [&](const QUrl& u) { opened << u; };
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(tab.cards().size(), std::size_t(8));
        PresetCard* pokemon = tab.cards()[1];
        QCOMPARE(pokemon->preset_id(), std::string("pokemon"));
        QTest::mouseClick(pokemon, Qt::LeftButton);
        const Settings& v = settings.values();
        QCOMPARE(std::make_tuple(v.voice, v.detail_level, v.perspective),
                 std::make_tuple(std::string("Neutral"), 3, std::string("Meta/References")));
        // Checks the order too, and that each field is reported exactly once.
        QCOMPARE(changed, (QList<SettingsField>{SettingsField::Voice, SettingsField::DetailLevel,
                                                SettingsField::Perspective}));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(
            run.session->status_var(),
            QStringLiteral("🌐 Opened Pokémon Wiki - find a Category page, copy its URL to Discover tab"));
        // rfind with position 0 is a starts-with test; the rest of the address is left open.
        QVERIFY(STATUS_LOG().records().back().message.rfind("Preset 'pokemon' → opened https://", 0) == 0);
        // An unknown id must be ignored: no second page and no fourth change.
        tab._apply_preset("no_such_preset");
        QCOMPARE(opened.size(), 1);
        QCOMPARE(changed.size(), 3);

        for (const auto* card : tab.cards()) {
            const QPixmap pix = draw_preset_icon(card->preset_id(), Qt::white);
            QVERIFY(!pix.isNull());
            // pixelColor gives an invalid colour outside the image, so this asks for at least 25
            // by 25 pixels, not for a painted one.
            QVERIFY(pix.toImage().pixelColor(24, 24).isValid());
        }
        QVERIFY(draw_preset_icon("nope", Qt::white).isNull());
    }

    void random_entries_come_from_the_provider() {
        Run run;
        PresetsTab tab(*run.session, nullptr);
        // No provider is set yet, so the click must end in a message.
        QVERIFY(test::click(tab, "randomCharacterButton"));
        QCOMPARE(run.session->status_var(),
                 QStringLiteral("⚠ Configure AI provider first (API key + model)"));

        // The handler holds both variables by reference, so they are declared before the server
        // and outlive it. Changing fail affects the next request.
        std::string prompt;
        bool fail = false;
        test::HttpTestServer server([&](const test::RecordedRequest& r) {
            // Stored before the failure branch, so a refused request leaves its prompt behind as
            // well.
            prompt = json::parse(r.body)["messages"][0]["content"].get<std::string>();
            if (fail) return test::TestResponse{500, {}, "provider down"};
            // A chat completion in the OpenAI format. The text has a Markdown heading and one line
            // below it, which must become the entry's title and content, with the # and * signs
            // removed.
            return test::TestResponse{
                200,
                {{"Content-Type", "application/json"}},
                json{{"choices",
                      json::array({{{"message", {{"content", "## **The Ember Court**\nA hall of fire."}}}}})}}
                    .dump()};
        });
        use_provider(*run.session, server.base_url());
        QSignalSpy tabs(run.session.get(), &AppSession::tab_requested);
        QVERIFY(test::click(tab, "randomLocationButton"));
        QCOMPARE(run.session->status_var(), QStringLiteral("🎲 Generating random location..."));
        // Keeps the event loop running for up to ten seconds, since the answer arrives while the
        // test waits.
        QTRY_COMPARE_WITH_TIMEOUT(run.session->document().entries().size(), std::size_t(1), 10000);
        QVERIFY(prompt.find("fantasy location") != std::string::npos);
        QVERIFY(prompt.find("Write in this voice: Grounded and dramatic") != std::string::npos);
        const json& e = run.session->document().entries().at(0);
        QCOMPARE(e["comment"].get<std::string>(), std::string("The Ember Court"));
        QCOMPARE(e["content"].get<std::string>(), std::string("A hall of fire."));
        QCOMPARE(e["key"], json::array({"the"}));
        QCOMPARE(e["_provenance"]["extraction_method"].get<std::string>(), std::string("ai_random"));
        QCOMPARE(run.session->status_var(), QStringLiteral("🎲 Created: The Ember Court"));
        QCOMPARE(tabs.last().at(0).toString(), QStringLiteral("editor"));
        // The whole entry is one undo step.
        QCOMPARE(run.session->document().undo_depth(), 1u);

        fail = true;
        // A press without a release is enough to start. The wait would also pass if nothing had
        // begun; the error status below rules that out.
        QTest::mousePress(tab.random_button(2), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tab.generating(), 10000);
        QVERIFY2(run.session->status_var().startsWith(QStringLiteral("❌ API Error: HTTP 500")),
                 qPrintable(run.session->status_var()));
        // Still the entry from the first request: a failure adds nothing.
        QCOMPARE(run.session->document().entries().size(), std::size_t(1));
        // The second request overwrote the prompt, so this text shows that button 2 sent its own.
        QVERIFY(prompt.find("surprise me!") != std::string::npos);
    }
};

// Needs a QApplication, which this macro creates, because the tab and its icons are widgets and
// pixmaps.
QTEST_MAIN(PresetsTabTest)
#include "presets_tab_test.moc"
