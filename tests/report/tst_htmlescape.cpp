/*
 * Table-driven QtTest check of escapeForHtml: escape_data lists input texts with their exact
 * expected output, and escape compares the function's result with each row in turn. The rows fix
 * these rules. Markup characters other than the apostrophe become named entities. Every code point
 * above U+007E becomes a decimal reference, and a surrogate pair counts as one code point.
 * Unpaired surrogates and controls other than tab, CR and LF become &#65533;.
 */
#include "htmlescape.h"

#include <QTest>

class TestHtmlEscape : public QObject
{
    Q_OBJECT

private slots:
    void escape_data();
    void escape();
};

void TestHtmlEscape::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const QString &text, const char *expected) {
        QTest::newRow(name) << text << QString::fromLatin1(expected);
    };
    row("empty", QString(), "");
    row("plain ASCII up to tilde", QStringLiteral("Anna Berg ~ 12:34;/"), "Anna Berg ~ 12:34;/");
    row("markup characters", QStringLiteral("<a href=\"x\">&amp;</a>'"),
        "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;'");
    row("Latin-1 letters", QStringLiteral("\u00c5sa \u00d6berg \u00e9\u00ff"),
        "&#197;sa &#214;berg &#233;&#255;");
    row("DEL and C1 controls are referenced", QStringLiteral("\u007f\u0080\u0096\u009f"),
        "&#127;&#128;&#150;&#159;");
    row("beyond Latin-1", QStringLiteral("a\u2013b\u20ac"), "a&#8211;b&#8364;");
    row("surrogate pair is one reference", QStringLiteral("\U0001F600x"), "&#128512;x");
    // QChar places a single UTF-16 unit, so these rows can hold a surrogate with no partner.
    row("lone high surrogate", QString(QChar(0xD83D)) + QLatin1Char('x'), "&#65533;x");
    row("lone low surrogate", QString(QChar(0xDE00)), "&#65533;");
    row("pair in the wrong order", QString(QChar(0xDE00)) + QChar(0xD83D), "&#65533;&#65533;");
    row("high surrogate at the end", QStringLiteral("x") + QChar(0xD83D), "x&#65533;");
    row("whitespace controls stay", QStringLiteral("a\tb\r\n"), "a\tb\r\n");
    row("other controls are marked", QStringLiteral("a\u0001b\u001bc\u000b"),
        "a&#65533;b&#65533;c&#65533;");
}

void TestHtmlEscape::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(escapeForHtml(text), expected);
}

QTEST_GUILESS_MAIN(TestHtmlEscape)
#include "tst_htmlescape.moc"
