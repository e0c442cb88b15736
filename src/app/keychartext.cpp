/*
 * Builds the refusal message from small pieces: a code unit becomes a quoted character or a code
 * point, two of them become a run, and the runs are joined into an allowed and a refused list. The
 * wording comes from the string table, and the runs from CCipherKey's ranges. No state is kept
 * between calls.
 */
#include "app/keychartext.h"

#include "framework/resourcetypes.h"
#include "protect/cipherkey.h"
#include "res/resourceids.h"

namespace {

// Whether a character shows as itself between 「」: not a space, a control, a format
// character or half of a pair.
bool IsVisibleChar(char16_t ch) {
    const QChar qch(ch);
    return qch.isPrint() && !qch.isSpace() && !qch.isSurrogate() && !qch.isNonCharacter();
}

QString CodePoint(char16_t ch) {
    // Padded to four hex digits: a tab (9) gives "U+0009".
    return QStringLiteral("U+%1").arg(static_cast<unsigned>(ch), 4, 16, QLatin1Char('0')).toUpper();
}

QString RunEnd(char16_t ch) {
    return IsVisibleChar(ch) ? QStringLiteral("「%1」").arg(QChar(ch)) : CodePoint(ch);
}

QString RunText(const SKeyCharRange& range) {
    QString strRun;
    // Tested before the open end, so a run holding only U+FFFF is named once.
    if (range.m_chFirst == range.m_chLast) {
        strRun = RunEnd(range.m_chFirst);
    } else if (range.m_chLast == 0xFFFF) {
        strRun = LoadString(IDS_KEY_CHARS_TO_THE_END).arg(RunEnd(range.m_chFirst));
    } else {
        strRun = LoadString(IDS_KEY_CHARS_RUN).arg(RunEnd(range.m_chFirst), RunEnd(range.m_chLast));
    }
    // Only the two ends are looked at; one visible end is enough to leave the remark out.
    if (!IsVisibleChar(range.m_chFirst) && !IsVisibleChar(range.m_chLast)) {
        strRun = LoadString(IDS_KEY_CHARS_INVISIBLE).arg(strRun);
    }
    return strRun;
}

QString RunsText(bool bAllowed) {
    QStringList runs;
    for (const SKeyCharRange& range : CCipherKey::GetCharRanges()) {
        if (range.m_bAllowed == bAllowed) {
            runs.append(RunText(range));
        }
    }
    return runs.join(LoadString(IDS_KEY_CHARS_SEPARATOR));
}

// The position the user counts: characters from 1, a pair of surrogates one character.
int UserPosition(const QString& strKey, int nIndex) {
    int nPosition = 1;
    for (int i = 0; i < nIndex; ++i) {
        // A pair takes two indexes but adds one position: for "a", a pair and "b", index 3 gives
        // position 3.
        if (strKey[i].isHighSurrogate() && i + 1 < nIndex && strKey[i + 1].isLowSurrogate()) {
            ++i;
        }
        ++nPosition;
    }
    return nPosition;
}

} // namespace

QString KeyCharsText() {
    return LoadString(IDS_KEY_CHARS_ALLOWED).arg(RunsText(true)) + QLatin1Char('\n') +
           LoadString(IDS_KEY_CHARS_REFUSED).arg(RunsText(false));
}

QString BadMasterKeyText(const QString& strKey, int nBad) {
    QString strText = LoadString(IDS_BAD_MASTERKEY) + QLatin1Char('\n');
    // An index outside the key, such as -1, skips this line; the refusal and both lists still
    // appear.
    if (nBad >= 0 && nBad < strKey.size()) {
        const char16_t ch = strKey[nBad].unicode();
        const int nPosition = UserPosition(strKey, nBad);
        // One arg() call for both: a character such as "%" must not take the position's place.
        strText +=
            IsVisibleChar(ch)
                ? LoadString(IDS_KEY_BAD_CHAR).arg(QString(QChar(ch)), QString::number(nPosition))
                : LoadString(IDS_KEY_BAD_INVISIBLE).arg(CodePoint(ch), QString::number(nPosition));
        strText += QLatin1Char('\n');
    }
    return strText + KeyCharsText();
}
