/*
 * appendEscapedHtml does the work and escapeForHtml only wraps it in a fresh string. A first scan
 * with needsEscaping lets text with nothing to change be appended whole. Otherwise the text is
 * walked one code point at a time: surrogate pairs are joined first, then each code point becomes
 * an entity, a decimal reference or itself.
 */
#include "htmlescape.h"

#include <algorithm>

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr char32_t LastPlainAscii = 0x7E;

bool isHtmlWhitespaceControl(char32_t codePoint)
{
    return codePoint == U'\t' || codePoint == U'\n' || codePoint == U'\r';
}

void appendReference(QString &out, char32_t codePoint)
{
    // For example, U+00E9 is written as "&#233;".
    out += QLatin1String("&#") % QString::number(uint(codePoint)) % QLatin1Char(';');
}

// This must flag every unit the loop would change, or the fast path would copy it raw. Surrogates
// lie above 0x7E, so they always reach the loop.
bool needsEscaping(QChar c)
{
    const char16_t unit = c.unicode();
    return unit > LastPlainAscii || unit < u' ' || unit == u'&' || unit == u'<' || unit == u'>' ||
           unit == u'"';
}

} // namespace

QString escapeForHtml(QStringView text)
{
    QString out;
    appendEscapedHtml(out, text);
    return out;
}

void appendEscapedHtml(QString &out, QStringView text)
{
    // Most cells are plain ASCII names, clubs and times: copy them whole.
    if (std::none_of(text.begin(), text.end(), needsEscaping)) {
        out += text;
        return;
    }
    // Each unit becomes at least one character, so the output grows by at least the input's size.
    out.reserve(out.size() + text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t codePoint = unit;
        // For example, U+1F600 arrives as D83D DE00 and becomes "&#128512;"; the extra ++i skips
        // the low half.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // This catches a high surrogate at the end of the text or one not followed by a low
            // surrogate, and a lone low surrogate.
            codePoint = ReplacementCharacter;
        }

        switch (codePoint) {
        case U'&':
            out += QLatin1String("&amp;");
            break;
        case U'<':
            out += QLatin1String("&lt;");
            break;
        case U'>':
            out += QLatin1String("&gt;");
            break;
        case U'"':
            out += QLatin1String("&quot;");
            break;
        default:
            // DEL (0x7F) also lands here and becomes "&#127;".
            if (codePoint > LastPlainAscii) {
                appendReference(out, codePoint);
            } else if (codePoint < U' ' && !isHtmlWhitespaceControl(codePoint)) {
                // For example, NUL becomes "&#65533;".
                appendReference(out, ReplacementCharacter);
            } else {
                out += QChar(char16_t(codePoint));
            }
        }
    }
}
