#pragma once

#include <QString>
#include <QStringView>

// Returns text ready to stand in HTML element content or an attribute value,
// as pure ASCII: '&', '<', '>' and '"' become entities, every code point above
// U+007E becomes one decimal reference (a surrogate pair is one code point).
// Tab, line feed and carriage return stay. Other control characters and
// unpaired surrogates have no place in HTML and become a reference to
// U+FFFD, so a broken byte shows as a mark instead of vanishing.
QString escapeForHtml(QStringView text);

// The same, appended to `out`: rows are built in one buffer without a
// string of their own for every cell.
void appendEscapedHtml(QString &out, QStringView text);
