#pragma once

// The off-screen web view that renders the report file for printing.
//
// The view shows only our own report file: JavaScript is off, the page may
// reach nothing remote, and every request other than the report file itself
// is blocked. Views share one private, off-the-record profile, so nothing is
// written to the user's browser profile or disk cache.

class QObject;
class QUrl;
class QWebEngineProfile;
class QWebEngineView;

// A profile that keeps nothing on disk; it must outlive every view made on it.
QWebEngineProfile *createReportProfile(QObject *parent);

// A view without parent, never shown, that will load nothing but `reportUrl`.
QWebEngineView *createReportView(QWebEngineProfile *profile, const QUrl &reportUrl);
