/*
 * Stores the window's choices in an INI file in the user's scope, under one group, with a separate
 * file for every copy of the program after the first. Each function opens its own QSettings
 * through openSettings(). load() reads every key with a default and checks a few values; save()
 * writes them all, syncs and returns the status; clear() empties the file. isWritable() and
 * fileName() report on the same file that load() and save() use for that copy number.
 */
#include "windowsettings.h"

#include <algorithm>
#include <memory>

namespace {

namespace Key {
// QSettings builds the settings file's location from the organisation and application names.
constexpr QLatin1String Organisation("Trelk");
constexpr QLatin1String Application("VeskPrinter");
constexpr QLatin1String Group("General");
constexpr QLatin1String Printer("printer");
constexpr QLatin1String Interval("interval");
constexpr QLatin1String Narrow("narrow");
constexpr QLatin1String ChangedOnly("changedOnly");
constexpr QLatin1String ChangedRows("changedRows");
constexpr QLatin1String ChangedMinutes("changedMinutes");
constexpr QLatin1String FinishedOnly("finishedOnly");
constexpr QLatin1String TopPlaces("topPlaces");
constexpr QLatin1String Periodic("periodic");
constexpr QLatin1String BoardEnabled("boardEnabled");
constexpr QLatin1String BoardPort("boardPort");
constexpr QLatin1String BoardFolder("boardFolder");
} // namespace Key

// Copy 3, for example, uses the application name with "-3" appended. Copy 1, or any number below
// 2, shares the plain name.
std::unique_ptr<QSettings> openSettings(int copyNumber)
{
    // The first copy keeps the one settings file; each later copy its own.
    const QString application = copyNumber > 1
                                    ? QStringLiteral("%1-%2").arg(Key::Application).arg(copyNumber)
                                    : QString(Key::Application);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       Key::Organisation, application);
}

// A port the server can listen on; anything else reads as the default.
int storedPort(const QVariant &value)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    // A stored 8080 loads as 8080. A value of 0, 70000, text, or no value at all (an invalid
    // QVariant fails toInt) loads as DefaultBoardPort.
    return ok && port >= 1 && port <= 65535 ? port : WindowSettings::DefaultBoardPort;
}

} // namespace

WindowSettings WindowSettings::load(int copyNumber)
{
    const auto settings = openSettings(copyNumber);
    settings->beginGroup(Key::Group);
    WindowSettings stored;
    stored.printer = settings->value(Key::Printer, QString()).toString();
    // The default is an empty string, which toInt turns into 0, so a missing interval loads as 0.
    stored.interval = settings->value(Key::Interval, QString()).toInt();
    stored.narrow = settings->value(Key::Narrow, false).toBool();
    stored.changedOnly = settings->value(Key::ChangedOnly, false).toBool();
    // A missing value loads as 1 row.
    stored.changedRows = settings->value(Key::ChangedRows, 1).toInt();
    stored.changedMinutes = settings->value(Key::ChangedMinutes, 0).toInt();
    stored.finishedOnly = settings->value(Key::FinishedOnly, false).toBool();
    // A negative stored value loads as 0.
    stored.topPlaces = std::max(settings->value(Key::TopPlaces, 0).toInt(), 0);
    stored.periodic = settings->value(Key::Periodic, false).toBool();
    stored.boardEnabled = settings->value(Key::BoardEnabled, false).toBool();
    // No default is given here; storedPort() supplies it for a missing or unusable value.
    stored.boardPort = storedPort(settings->value(Key::BoardPort));
    stored.boardFolder = settings->value(Key::BoardFolder, QString()).toString();
    return stored;
}

QSettings::Status WindowSettings::save(int copyNumber) const
{
    const auto settings = openSettings(copyNumber);
    settings->beginGroup(Key::Group);
    settings->setValue(Key::Printer, printer);
    settings->setValue(Key::Interval, interval);
    settings->setValue(Key::Narrow, narrow);
    settings->setValue(Key::ChangedOnly, changedOnly);
    settings->setValue(Key::ChangedRows, changedRows);
    settings->setValue(Key::ChangedMinutes, changedMinutes);
    settings->setValue(Key::FinishedOnly, finishedOnly);
    settings->setValue(Key::TopPlaces, topPlaces);
    settings->setValue(Key::Periodic, periodic);
    settings->setValue(Key::BoardEnabled, boardEnabled);
    settings->setValue(Key::BoardPort, boardPort);
    settings->setValue(Key::BoardFolder, boardFolder);
    // The group is closed before syncing, so the file is written with every key in place.
    settings->endGroup();
    // sync() writes to disk now and sets the status, so the returned status describes this write.
    settings->sync();
    // NoError, AccessError or FormatError, for the caller to report.
    return settings->status();
}

bool WindowSettings::isWritable(int copyNumber)
{
    // The file is opened only to ask; nothing in it is changed.
    return openSettings(copyNumber)->isWritable();
}

QString WindowSettings::fileName(int copyNumber)
{
    return openSettings(copyNumber)->fileName();
}

void WindowSettings::clear(int copyNumber)
{
    const auto settings = openSettings(copyNumber);
    // No group has been begun, so every key in this copy's file goes, not only the General group's
    // keys.
    settings->clear();
    settings->sync();
}
