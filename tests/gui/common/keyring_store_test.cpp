// API keys in a real Secret Service: gnome-keyring-daemon on a private D-Bus
// session bus (dbus-run-session), with a throwaway home folder. Skipped, with
// the reason, where those programs are not installed.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/common/keyring_store.h"
#include "core/config/key_store.h"

using namespace tw;
using namespace tw::app;

// Stores, reads and deletes keys through a running secret service, first by the store alone and
// then through KeyVault on top of it. The single test runs in two processes: the outer one starts
// this same program under a private session bus and judges its exit code and output, and the inner
// one, marked by an environment variable, starts the daemon and does the checks.
class KeyringStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secret_service_round_trip() {
        // The variable is set only for the child below, which keeps the relaunch from repeating
        // itself without end.
        if (!qEnvironmentVariableIsSet("TW_KEYRING_SESSION")) {
            const QString bus = QStandardPaths::findExecutable("dbus-run-session");
            const QString daemon = QStandardPaths::findExecutable("gnome-keyring-daemon");
            if (bus.isEmpty() || daemon.isEmpty())
                QSKIP(
                    "dbus-run-session or gnome-keyring-daemon is not installed (Debian: dbus-daemon, "
                    "gnome-keyring)");
            // Run this test again inside a private session bus.
            QTemporaryDir home;
            QVERIFY(home.isValid());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TW_KEYRING_SESSION", "1");
            env.insert("HOME", home.path());
            env.insert("XDG_DATA_HOME", home.path() + "/data");
            env.insert("XDG_RUNTIME_DIR", home.path());
            // Drops the inherited address of the desktop's bus, so the child depends on the one
            // dbus-run-session provides.
            env.remove("DBUS_SESSION_BUS_ADDRESS");
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // Naming the test function limits the child to this one test.
            child.start(bus, {"--", QCoreApplication::applicationFilePath(), "secret_service_round_trip"});
            QVERIFY(child.waitForStarted());
            QVERIFY2(child.waitForFinished(120000), "the keyring session did not end");
            const QString out = QString::fromUtf8(child.readAll());
            QVERIFY2(child.exitCode() == 0, qPrintable(out));
            // A skipped Qt test still exits with 0, so the skip is found in the output and passed
            // on with up to 300 characters of its reason; otherwise it would count as a pass here.
            if (out.contains("SKIP")) QSKIP(qPrintable(out.section("SKIP", 1).left(300)));
            return;
        }

        // Inside the session: an unlocked login keyring with a known password.
        QProcess daemon;
        daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
        QVERIFY(daemon.waitForStarted());
        daemon.write("test-password\n");
        // The daemon reads the password from standard input up to its end, so the channel must be
        // closed before waiting.
        daemon.closeWriteChannel();
        // The started process puts the service in the background and exits, so its end means the
        // service can be used, not that it stopped.
        QVERIFY(daemon.waitForFinished(30000));

        auto store = make_keyring_store();
        std::string error;
        const auto wrote = store->write("T/openai", "sk-real-1", &error);
        // Only this first write may skip the test; once it has succeeded, every later mismatch is
        // a failure.
        if (wrote != SecretStore::Status::Ok)
            QSKIP(qPrintable("the secret service refused the first write: " + QString::fromStdString(error)));
        auto got = store->read("T/openai");
        QCOMPARE(int(got.status), int(SecretStore::Status::Ok));
        QCOMPARE(got.secret, std::string("sk-real-1"));
        QCOMPARE(int(store->read("T/none").status), int(SecretStore::Status::NotFound));

        // The vault through the real service: the key leaves the file.
        KeyVault vault(store.get());
        json profile = {{"keys", {{"anthropic", "sk-real-2"}}}};
        // A copy, so the key is still at hand in keys when place empties the profile's own object.
        json keys = profile["keys"];
        QVERIFY(vault.load(keys, profile, "T"));
        vault.place(profile, keys, "T");
        QVERIFY(profile["keys"].empty());
        QCOMPARE(store->read("T/anthropic").secret, std::string("sk-real-2"));

        // Both names count: openai was written straight to the store as T/openai and anthropic by
        // the vault, which shows that the vault uses the same profile/name form.
        QCOMPARE(vault.forget_profile("T", {"openai", "anthropic"}), 2);
        QCOMPARE(int(store->read("T/openai").status), int(SecretStore::Status::NotFound));
    }
};

QTEST_MAIN(KeyringStoreTest)
#include "keyring_store_test.moc"
