#pragma once

// Helpers shared by the application shell's tests.
#include "../support/tempdir.h"
#include "../support/testservices.h"
#include "framework/dialogbase.h"
#include "framework/messagebox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& str, std::ostream* pOut) {
    *pOut << '"' << str.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* pOut) {
    *pOut << "{\"" << list.join("\", \"").toStdString() << "\"}";
}

// Types text into an edit as the user would, one key at a time (ASCII only).
inline void TypeInto(CDialogBase& dlg, int nId, const QString& str) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(nId);
    ASSERT_NE(pEdit, nullptr) << "edit " << nId;
    QTest::keyClicks(pEdit, str);
}

// Types any character, Japanese included, through key events with their text; a pair of
// surrogates is one key's text, as the platform sends it.
inline void TypeUnicode(CDialogBase& dlg, int nId, const QString& str) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(nId);
    ASSERT_NE(pEdit, nullptr) << "edit " << nId;
    for (qsizetype i = 0; i < str.size(); ++i) {
        const qsizetype nLength =
            str[i].isHighSurrogate() && i + 1 < str.size() && str[i + 1].isLowSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, pEdit, Qt::Key_unknown, str.mid(i, nLength), {});
        i += nLength - 1;
    }
}

inline void Backspaces(CDialogBase& dlg, int nId, int nCount) {
    QLineEdit* pEdit = dlg.GetItem<QLineEdit>(nId);
    ASSERT_NE(pEdit, nullptr);
    pEdit->end(false);
    for (int i = 0; i < nCount; ++i) {
        QTest::keyClick(pEdit, Qt::Key_Backspace);
    }
}

// Clicks a button with the mouse: a disabled button ignores it, as for the user.
inline void ClickButton(CDialogBase& dlg, int nId) {
    QAbstractButton* pButton = dlg.GetItem<QAbstractButton>(nId);
    ASSERT_NE(pButton, nullptr) << "button " << nId;
    // Check boxes and radio buttons take clicks on their box and text only.
    const bool bIndicator =
        qobject_cast<QCheckBox*>(pButton) || qobject_cast<QRadioButton*>(pButton);
    QTest::mouseClick(pButton, Qt::LeftButton, {},
                      bIndicator ? QPoint(6, pButton->height() / 2) : QPoint());
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteTextFile(const std::filesystem::path& path, const std::string& strText) {
    std::ofstream(path, std::ios::binary) << strText;
}
