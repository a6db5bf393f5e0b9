// Serves a small event on the results board for the browser test: prints
// "port N" once listening. Each line on standard input changes the results
// and prints "published" once the board has them: "finish" brings a runner
// in from the forest, "stale" gives results read five minutes ago, as when
// the results program stopped exporting.

#include "board.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QStringList row(int place, const QString &name, const QString &club, const QString &time)
{
    return {place > 0 ? QString::number(place) : QString(), name, club, time};
}

ResultSection section(const QString &name, int runners, const QString &prefix)
{
    ResultSection result;
    result.key = name;
    result.columns = {{QString(), false},
                      {QStringLiteral("Name"), false},
                      {QStringLiteral("Club"), false},
                      {QStringLiteral("Time"), true}};
    for (int i = 1; i <= runners; ++i) {
        const int seconds = 2400 + i * 37;
        result.rows.append(row(
            i, prefix + QStringLiteral(" Runner %1").arg(i), QStringLiteral("Club %1").arg(i % 7),
            QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'))));
        result.statuses.append(RunnerStatus::Finished);
    }
    return result;
}

ResultsSnapshot event(bool newcomerFinished)
{
    ResultSection women = section(QStringLiteral("W21"), 6, QStringLiteral("Wanda"));
    // Markup in a name must show as text.
    women.rows.append(row(7, QStringLiteral("<img src=x onerror=alert(1)> Åsa"),
                          QStringLiteral("OK \"Ski\" & Run"), QStringLiteral("59:59")));
    women.statuses.append(RunnerStatus::Finished);
    if (newcomerFinished) {
        women.rows.prepend(row(1, QStringLiteral("Hanna Newcomer"), QStringLiteral("Lakeside OK"),
                               QStringLiteral("38:10")));
        women.statuses.prepend(RunnerStatus::Finished);
        for (qsizetype i = 1; i < women.rows.size(); ++i)
            women.rows[i][0] = QString::number(i + 1);
    } else {
        women.rows.append(
            row(0, QStringLiteral("Hanna Newcomer"), QStringLiteral("Lakeside OK"), QString()));
        women.statuses.append(RunnerStatus::StillOut);
        women.stillOut = 1;
    }
    return {QStringLiteral("Lakeside Spring Cup"),
            QStringLiteral("Middle distance"),
            {section(QStringLiteral("M21E"), 45, QStringLiteral("Magnus")), women,
             section(QStringLiteral("M35"), 5, QStringLiteral("Mats"))},
            QByteArray("<html><body>report</body></html>\n"),
            QDateTime::currentDateTime()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Board board;
    // Runs every minute, so the pages tell stale results as they would at an event.
    board.setInterval(60);
    QObject::connect(&board, &Board::listening,
                     [](quint16 port) { std::cout << "port " << port << std::endl; });
    QObject::connect(&board, &Board::servingFailed, [](const QString &reason) {
        std::cerr << qPrintable(reason) << std::endl;
        QCoreApplication::exit(1);
    });
    bool announced = false;
    QObject::connect(&board, &Board::published, [&announced] {
        if (announced)
            std::cout << "published" << std::endl;
        announced = true;
    });
    board.publish(event(false));
    board.startServing(0);

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QCoreApplication::quit();
            return;
        }
        if (line == "finish")
            board.publish(event(true));
        if (line == "stale") {
            ResultsSnapshot old = event(true);
            old.readAt = old.readAt.addSecs(-300);
            board.publish(old);
        }
    });
    return app.exec();
}
