#pragma once

// Names and lines from outside that a warning quotes: a splits file's name,
// an archive entry's name, a header line. Any of them can be as long as a
// whole line of a file (64 KiB), so a warning quotes at most the start of
// one and says how long it is: a hostile name costs one short log line, not
// a copy of itself at every run.

#include <QDebug>
#include <QString>

inline constexpr qsizetype QuotedTextLimit = 200;

struct QuotedForWarning
{
    const QString &text;
};

// For a warning stream: `qWarning() << "Name" << quoteForWarning(name)`.
inline QuotedForWarning quoteForWarning(const QString &text)
{
    return {text};
}

// A short text is quoted as the stream quotes any string; a longer one as
// its first QuotedTextLimit characters, quoted, then "... (N characters in
// all)".
inline QDebug operator<<(QDebug debug, const QuotedForWarning &quoted)
{
    if (quoted.text.size() <= QuotedTextLimit)
        return debug << quoted.text;
    const bool spaced = debug.autoInsertSpaces();
    debug.nospace() << quoted.text.left(QuotedTextLimit) << " ... (" << quoted.text.size()
                    << " characters in all)";
    if (spaced)
        debug.space();
    return debug;
}

// What the warning stream writes for `item` (a QString quoted, with `"` and
// `\` escaped), as text to place in a whole message.
template<typename T> QString streamedForWarning(const T &item)
{
    QString text;
    QDebug(&text).nospace() << item;
    return text;
}
