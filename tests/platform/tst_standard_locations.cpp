/*
 * Checks where StandardLocations puts a program's documentation, scripts, state and device
 * inventory, for program folders in small trees built under a temporary root. Each _data method
 * adds columns and rows, and the slot of the same name reads them back with QFETCH, so the column
 * names and types must match. The rows set XDG_STATE_HOME and XDG_DATA_HOME before each call,
 * because the state and inventory folders depend on them. Expected strings hold placeholders,
 * which are filled in only once the temporary root exists.
 */
#include "platform/StandardLocations.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The folders of a program in a build tree and of an installed one, built as
// small trees in a temporary folder.
class TestStandardLocations : public QObject
{
    Q_OBJECT

private slots:
    void folders_data();
    void folders();
    void xdgVariables_data();
    void xdgVariables();
    void packageManaged_data();
    void packageManaged();
    void defaultInstallFolderNeedsNoRoot();
};

void TestStandardLocations::folders_data()
{
    // The tree is a list of folders made under the temporary root; program is
    // the program's folder relative to it. Expected paths use "ROOT" for the
    // temporary root, "STATE" and "DATA" for the XDG folders and "CWD" for
    // the current folder.
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("documentation");
    QTest::addColumn<QString>("scripts");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("inventory");

    // In a build tree the program's own folder holds documentation and state, scripts sit in its
    // scripts subfolder, and the inventory is the current folder.
    QTest::newRow("build tree") << QStringList{"build/bin/scripts"} << "build/bin" << false << "ROOT/build/bin"
                                << "ROOT/build/bin/scripts" << "ROOT/build/bin" << "CWD";
    // The documentation path is expected under share/doc/korvex although that folder is never
    // made, so only the prefix is derived from the tree.
    QTest::newRow("installed into a folder")
        << QStringList{"opt/korvex-studio/bin", "opt/korvex-studio/share/korvex/scripts"} << "opt/korvex-studio/bin"
        << true << "ROOT/opt/korvex-studio/share/doc/korvex" << "ROOT/opt/korvex-studio/share/korvex/scripts"
        << "STATE/korvex" << "DATA/korvex";
    // Only usr/share/korvex is made here, yet scripts resolve to its scripts subfolder, so that
    // subfolder's existence does not decide anything.
    QTest::newRow("installed under usr") << QStringList{"usr/bin", "usr/share/korvex"} << "usr/bin" << true
                                         << "ROOT/usr/share/doc/korvex" << "ROOT/usr/share/korvex/scripts"
                                         << "STATE/korvex" << "DATA/korvex";
    // Another program's share folder beside a build tree's bin does not make it installed.
    QTest::newRow("share without korvex") << QStringList{"usr/bin", "usr/share/other"} << "usr/bin" << false
                                          << "ROOT/usr/bin" << "ROOT/usr/bin/scripts" << "ROOT/usr/bin" << "CWD";
    // share/korvex beside a folder that is not "bin" is a source tree, not a prefix.
    QTest::newRow("not a bin folder") << QStringList{"tree/out", "tree/share/korvex"} << "tree/out" << false
                                      << "ROOT/tree/out" << "ROOT/tree/out/scripts" << "ROOT/tree/out" << "CWD";
}

void TestStandardLocations::folders()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, program);
    QFETCH(bool, installed);
    QFETCH(QString, documentation);
    QFETCH(QString, scripts);
    QFETCH(QString, state);
    QFETCH(QString, inventory);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    for (const QString &folder : tree)
        QVERIFY(QDir(root.path()).mkpath(folder));
    // XDG folders under the temporary root keep the expected state and inventory paths independent
    // of the user's own environment; they are not created.
    qputenv("XDG_STATE_HOME", (root.path() + "/xdg-state").toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + "/xdg-data").toUtf8());

    // Turns a row's placeholders into real paths, for example "STATE/korvex" into
    // "<root>/xdg-state/korvex".
    const auto expand = [&](QString path) {
        path.replace("ROOT", root.path());
        path.replace("STATE", root.path() + "/xdg-state");
        path.replace("DATA", root.path() + "/xdg-data");
        path.replace("CWD", QDir::currentPath());
        return path;
    };
    // The program folder is passed as an absolute path under the temporary root.
    const QString folder = root.path() + '/' + program;
    QCOMPARE(StandardLocations::isInstalledLayout(folder), installed);
    QCOMPARE(StandardLocations::documentationFolder(folder), expand(documentation));
    QCOMPARE(StandardLocations::scriptsFolder(folder), expand(scripts));
    QCOMPARE(StandardLocations::stateFolder(folder), expand(state));
    QCOMPARE(StandardLocations::deviceInventoryFolder(folder), expand(inventory));
}

void TestStandardLocations::xdgVariables_data()
{
    // The XDG rules: an unset, empty or relative variable means the default
    // under the home folder.
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("inventory");
    // The trailing slash of the state variable is not doubled: "/var/tmp/st/" gives
    // "/var/tmp/st/korvex".
    QTest::newRow("set") << QByteArray("/var/tmp/st/") << QByteArray("/var/tmp/dt") << "/var/tmp/st/korvex"
                         << "/var/tmp/dt/korvex";
    // A default-constructed QByteArray is null, while QByteArray("") in the next row is empty but
    // not null, so setOrUnset unsets the variable only for this row.
    QTest::newRow("unset") << QByteArray() << QByteArray() << "HOME/.local/state/korvex" << "HOME/.local/share/korvex";
    QTest::newRow("empty") << QByteArray("") << QByteArray("") << "HOME/.local/state/korvex"
                           << "HOME/.local/share/korvex";
    QTest::newRow("relative") << QByteArray("state") << QByteArray("data") << "HOME/.local/state/korvex"
                              << "HOME/.local/share/korvex";
}

void TestStandardLocations::xdgVariables()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, state);
    QFETCH(QString, inventory);

    QTemporaryDir root;
    // bin beside share/korvex makes an installed layout, the one in which the folders rows read
    // the XDG variables; a build tree uses the program folder and CWD instead.
    QVERIFY(QDir(root.path()).mkpath("bin"));
    QVERIFY(QDir(root.path()).mkpath("share/korvex"));
    const auto setOrUnset = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    setOrUnset("XDG_STATE_HOME", stateHome);
    setOrUnset("XDG_DATA_HOME", dataHome);
    // HOME is replaced with QDir::homePath() at run time, so the rows need not know the home
    // folder.
    state.replace("HOME", QDir::homePath());
    inventory.replace("HOME", QDir::homePath());
    QCOMPARE(StandardLocations::stateFolder(root.path() + "/bin"), state);
    QCOMPARE(StandardLocations::deviceInventoryFolder(root.path() + "/bin"), inventory);
}

void TestStandardLocations::packageManaged_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("managed");
    QTest::newRow("Debian package") << "/usr/bin" << true;
    QTest::newRow("usr local") << "/usr/local/bin" << true;
    // A trailing slash on the program folder does not change the answer.
    QTest::newRow("trailing slash") << "/usr/bin/" << true;
    QTest::newRow("user's own folder") << "/home/ana/.local/opt/korvex-studio/bin" << false;
    QTest::newRow("opt") << "/opt/korvex-studio/bin" << false;
    // "/usrx" only shares its first letters with "/usr", which is not enough.
    QTest::newRow("usr lookalike") << "/usrx/bin" << false;
    // The folder must be a bin folder; lying under /usr alone does not count.
    QTest::newRow("usr but no bin") << "/usr/lib/korvex" << false;
}

void TestStandardLocations::packageManaged()
{
    QFETCH(QString, program);
    QFETCH(bool, managed);
    QCOMPARE(StandardLocations::isPackageManaged(program), managed);
}

void TestStandardLocations::defaultInstallFolderNeedsNoRoot()
{
    // The default install folder lies under the home folder, so writing to it needs no root
    // rights. installPrefix of its bin subfolder must give that same folder back.
    QCOMPARE(StandardLocations::defaultInstallFolder(), QDir::homePath() + "/.local/opt/korvex-studio");
    QCOMPARE(StandardLocations::installPrefix(QDir::homePath() + "/.local/opt/korvex-studio/bin"),
             StandardLocations::defaultInstallFolder());
}

QTEST_GUILESS_MAIN(TestStandardLocations)
#include "tst_standard_locations.moc"
