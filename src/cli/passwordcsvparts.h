#pragma once

// What the files of CPasswordCsv share.
#include <string>

// The refusal of a secret that no class holds ("character N of the <strWhat> is in no
// character class ..."). The position only: the character is part of the secret.
std::string NoClassRefusal(const std::u16string& strSecret, const std::string& strWhat);
