#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace Test {

// The English words left in a text the Japanese interface shows: runs of
// Latin letters other than names in capitals (PNG, RGB), the units and
// format words that stand beside numbers (fps, khz, 24bit, float) and the
// extensions of file patterns (*.png).
inline QStringList englishWords(QString text)
{
    static const QRegularExpression patterns(QStringLiteral(R"(\*\.(\*|[A-Za-z0-9]+))"));
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]+"));
    static const QStringList units{"fps", "khz", "bit", "float", "x"};
    text.remove(patterns);
    QStringList words;
    for (auto match = letters.globalMatch(text); match.hasNext();) {
        const QString word = match.next().captured();
        if (word == word.toUpper() || units.contains(word))
            continue;
        words << word;
    }
    return words;
}

} // namespace Test
