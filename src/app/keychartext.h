#pragma once

// The message for a master key with a character that is not allowed: the refusal, which
// character at which position, and the characters a key may hold, told from the same table
// the key's check reads, so the two cannot disagree.
#include <QString>

// nBad is the index of the refused code unit, as the key's check returns it. Only that one
// character of the key is read and named; nothing else of it goes into the text.
QString BadMasterKeyText(const QString& strKey, int nBad);

// "使える文字: ..." and "使えない文字: ...", one line each, from the key's table.
QString KeyCharsText();
