// The choices as the settings file keeps them: every key in the group
// "General" of the INI file that any other program reads the same way, one
// file per copy, and what a value that is missing or damaged reads as.

#include "windowsettings.h"

#include <QTest>

#include <functional>

using ReadValue = std::function<QVariant(const WindowSettings &)>;
// Registers the std::function type with the meta-type system, which QTest::addColumn needs to hold
// the per-row reader of storedValue.
Q_DECLARE_METATYPE(ReadValue)

namespace {

// The settings file of copy `copyNumber`, as any other program reads it.
QSettings rawSettings(int copyNumber)
{
    // Opens the file with the format, scope and names that WindowSettings is expected to match.
    // Copy 1 has the bare application name, and any copy n above 1 gets the suffix -n, so copy 2
    // reads VeskPrinter-2.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Trelk"),
                     copyNumber > 1 ? QStringLiteral("VeskPrinter-%1").arg(copyNumber)
                                    : QStringLiteral("VeskPrinter"));
}

// Every field is set away from what a missing key loads as, so a key that save skipped or load
// ignored shows up as a mismatch. The printer name carries a semicolon, brackets, an equals sign
// and a percent sign, which the INI format has to quote or escape.
WindowSettings allChanged()
{
    WindowSettings settings;
    settings.printer = QStringLiteral("Board; [A4] = 100%");
    settings.interval = 7;
    settings.narrow = true;
    settings.changedOnly = true;
    settings.changedRows = 12;
    settings.changedMinutes = 30;
    settings.finishedOnly = true;
    settings.topPlaces = 10;
    settings.periodic = true;
    settings.boardEnabled = true;
    settings.boardPort = 9000;
    settings.boardFolder = QStringLiteral("/srv/www/results");
    return settings;
}

} // namespace

class TestWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void savedAsOtherProgramsReadThem();
    void loadGivesWhatWasSaved();
    void eachCopyKeepsItsOwnFile();
    void storedValue_data();
    void storedValue();
};

// Runs before every test function and every data row, emptying both copies' files so no stored
// value leaks from one case into the next. The missing-key rows of storedValue rely on this.
void TestWindowSettings::init()
{
    WindowSettings::clear(1);
    WindowSettings::clear(2);
}

void TestWindowSettings::savedAsOtherProgramsReadThem()
{
    QCOMPARE(allChanged().save(), QSettings::NoError);
    const QSettings raw = rawSettings(1);
    // Raw values are compared as strings because that is how any other program sees them: booleans
    // as true or false, numbers as plain digits.
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("General")});
    QCOMPARE(raw.value(QStringLiteral("General/printer")).toString(),
             QStringLiteral("Board; [A4] = 100%"));
    QCOMPARE(raw.value(QStringLiteral("General/interval")).toString(), QStringLiteral("7"));
    QCOMPARE(raw.value(QStringLiteral("General/narrow")).toString(), QStringLiteral("true"));
    QCOMPARE(raw.value(QStringLiteral("General/changedOnly")).toString(), QStringLiteral("true"));
    QCOMPARE(raw.value(QStringLiteral("General/changedRows")).toString(), QStringLiteral("12"));
    QCOMPARE(raw.value(QStringLiteral("General/changedMinutes")).toString(), QStringLiteral("30"));
    QCOMPARE(raw.value(QStringLiteral("General/finishedOnly")).toString(), QStringLiteral("true"));
    QCOMPARE(raw.value(QStringLiteral("General/topPlaces")).toString(), QStringLiteral("10"));
    QCOMPARE(raw.value(QStringLiteral("General/periodic")).toString(), QStringLiteral("true"));
    QCOMPARE(raw.value(QStringLiteral("General/boardEnabled")).toString(), QStringLiteral("true"));
    QCOMPARE(raw.value(QStringLiteral("General/boardPort")).toString(), QStringLiteral("9000"));
    QCOMPARE(raw.value(QStringLiteral("General/boardFolder")).toString(),
             QStringLiteral("/srv/www/results"));
    // fileName must name the very file that QSettings resolves for copy 1.
    QCOMPARE(WindowSettings::fileName(1), raw.fileName());

    // Saving defaults over the file must write false rather than leave the earlier true, so save
    // writes each key, default or not.
    QCOMPARE(WindowSettings().save(), QSettings::NoError);
    QCOMPARE(rawSettings(1).value(QStringLiteral("General/narrow")).toString(),
             QStringLiteral("false"));
}

void TestWindowSettings::loadGivesWhatWasSaved()
{
    const WindowSettings saved = allChanged();
    QCOMPARE(saved.save(), QSettings::NoError);
    // load with no argument reads the same file that save with no argument wrote, the copy 1 file
    // checked above.
    const WindowSettings loaded = WindowSettings::load();
    QCOMPARE(loaded.printer, saved.printer);
    QCOMPARE(loaded.interval, saved.interval);
    QCOMPARE(loaded.narrow, saved.narrow);
    QCOMPARE(loaded.changedOnly, saved.changedOnly);
    QCOMPARE(loaded.changedRows, saved.changedRows);
    QCOMPARE(loaded.changedMinutes, saved.changedMinutes);
    QCOMPARE(loaded.finishedOnly, saved.finishedOnly);
    QCOMPARE(loaded.topPlaces, saved.topPlaces);
    QCOMPARE(loaded.periodic, saved.periodic);
    QCOMPARE(loaded.boardEnabled, saved.boardEnabled);
    QCOMPARE(loaded.boardPort, saved.boardPort);
    QCOMPARE(loaded.boardFolder, saved.boardFolder);
}

void TestWindowSettings::eachCopyKeepsItsOwnFile()
{
    // Saving copy 2 leaves copy 1 untouched: its file stays empty and its interval loads as the
    // default 0.
    QCOMPARE(allChanged().save(2), QSettings::NoError);
    QVERIFY(WindowSettings::fileName(2).endsWith(QLatin1String("VeskPrinter-2.ini")));
    QCOMPARE(WindowSettings::load(2).interval, 7);
    QCOMPARE(WindowSettings::load(1).interval, 0);
    QVERIFY(rawSettings(1).allKeys().isEmpty());
}

void TestWindowSettings::storedValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored"); // invalid: the key is missing
    QTest::addColumn<ReadValue>("read");
    QTest::addColumn<QVariant>("loaded");

    // Each reader picks one field out of a loaded WindowSettings, so a single test body can check
    // every key against its fallback.
    const ReadValue interval = [](const WindowSettings &s) { return QVariant(s.interval); };
    const ReadValue narrow = [](const WindowSettings &s) { return QVariant(s.narrow); };
    const ReadValue rows = [](const WindowSettings &s) { return QVariant(s.changedRows); };
    const ReadValue minutes = [](const WindowSettings &s) { return QVariant(s.changedMinutes); };
    const ReadValue periodic = [](const WindowSettings &s) { return QVariant(s.periodic); };
    const ReadValue printer = [](const WindowSettings &s) { return QVariant(s.printer); };
    const ReadValue finished = [](const WindowSettings &s) { return QVariant(s.finishedOnly); };
    const ReadValue places = [](const WindowSettings &s) { return QVariant(s.topPlaces); };
    const ReadValue board = [](const WindowSettings &s) { return QVariant(s.boardEnabled); };
    const ReadValue port = [](const WindowSettings &s) { return QVariant(s.boardPort); };
    const ReadValue folder = [](const WindowSettings &s) { return QVariant(s.boardFolder); };
    const QVariant missing;
    // Fallbacks as the rows expect them: 0 for interval, changedMinutes and topPlaces, 1 for
    // changedRows, false for the flags and an empty string for printer and boardFolder. boardPort
    // falls back to 8088 whenever the stored port is absent, not a number, zero, or above 65535 as
    // 70000 is.
    QTest::newRow("interval missing") << "interval" << missing << interval << QVariant(0);
    QTest::newRow("interval not a number")
        << "interval" << QVariant(QStringLiteral("ten")) << interval << QVariant(0);
    QTest::newRow("narrow missing") << "narrow" << missing << narrow << QVariant(false);
    QTest::newRow("changedRows missing") << "changedRows" << missing << rows << QVariant(1);
    QTest::newRow("changedMinutes missing")
        << "changedMinutes" << missing << minutes << QVariant(0);
    QTest::newRow("periodic missing") << "periodic" << missing << periodic << QVariant(false);
    QTest::newRow("printer missing") << "printer" << missing << printer << QVariant(QString());
    QTest::newRow("finishedOnly missing")
        << "finishedOnly" << missing << finished << QVariant(false);
    QTest::newRow("topPlaces missing: every place")
        << "topPlaces" << missing << places << QVariant(0);
    QTest::newRow("topPlaces not a number")
        << "topPlaces" << QVariant(QStringLiteral("ten")) << places << QVariant(0);
    // A negative count such as -3 loads as 0, the same as a missing key, which the row calls every
    // place.
    QTest::newRow("topPlaces below nothing")
        << "topPlaces" << QVariant(QStringLiteral("-3")) << places << QVariant(0);
    QTest::newRow("boardEnabled missing") << "boardEnabled" << missing << board << QVariant(false);
    QTest::newRow("boardPort missing") << "boardPort" << missing << port << QVariant(8088);
    QTest::newRow("boardPort not a number")
        << "boardPort" << QVariant(QStringLiteral("http")) << port << QVariant(8088);
    QTest::newRow("boardPort out of range")
        << "boardPort" << QVariant(70000) << port << QVariant(8088);
    QTest::newRow("boardPort zero") << "boardPort" << QVariant(0) << port << QVariant(8088);
    QTest::newRow("boardFolder missing")
        << "boardFolder" << missing << folder << QVariant(QString());
}

void TestWindowSettings::storedValue()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(ReadValue, read);
    QFETCH(QVariant, loaded);

    // An invalid QVariant means the row leaves the key out. Otherwise the temporary QSettings
    // writes the value, and because it is destroyed at the end of the statement, it flushes the
    // value to disk before load reads the file.
    if (stored.isValid())
        rawSettings(1).setValue(QStringLiteral("General/") + key, stored);
    QCOMPARE(read(WindowSettings::load()), loaded);
}

QTEST_GUILESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
