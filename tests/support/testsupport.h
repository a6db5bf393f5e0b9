#pragma once

// What the window tests and the benchmarks both need: waiting on the event
// loop, running a command-line tool, and reading a printed PDF back.

#include <QString>
#include <QStringList>

#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` has passed; true when
// it holds. Unlike QTest::qWaitFor, which sleeps between rounds of events,
// this lets the web engine's many small messages through as they come, so a
// page loads here as fast as in the program itself.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs);

// Runs a program to its end; its standard output, or an empty text with `ok`
// false after a warning naming the program and what it said.
QString RunTool(const QString &program, const QStringList &arguments, bool *ok);

// The number of pages of a PDF as pdfinfo reads it; -1 when it cannot.
int PdfPageCount(const QString &pdfPath);

// The PDF's text, as pdftotext reads it, with every run of white space (a
// line wrapped on the page, too) as one blank.
QString PdfText(const QString &pdfPath);
