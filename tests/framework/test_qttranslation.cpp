// Qt's own texts in Japanese: the standard buttons of message boxes and button boxes, and
// the file chooser.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "framework/qttranslation.h"

namespace {

// Installs the translation for one test and takes it away again, so that the other tests
// of the program see Qt's texts as they were.
class QtTranslation : public testing::Test {
protected:
    // Finds the translators as direct children of the application object. findChildren returns a
    // list of its own, so deleting the objects does not disturb the loop.
    void TearDown() override {
        for (QTranslator* p : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(p);
            delete p;
        }
    }
};

TEST_F(QtTranslation, StandardButtonsAreInJapanese) {
    ASSERT_TRUE(InstallQtTranslation())
        << "qtbase_ja not found in " << QtTranslationFolder().toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No | QDialogButtonBox::Open);
    const auto text = [&](QDialogButtonBox::StandardButton b) {
        // Drops the mark of the keyboard shortcut, so that はい(&Y) compares as はい(Y).
        return box.button(b)->text().remove(QLatin1Char('&')).toStdString();
    };
    EXPECT_EQ(text(QDialogButtonBox::Ok), "OK");
    EXPECT_EQ(text(QDialogButtonBox::Cancel), "キャンセル");
    EXPECT_EQ(text(QDialogButtonBox::Yes), "はい(Y)");
    EXPECT_EQ(text(QDialogButtonBox::No), "いいえ(N)");
    EXPECT_EQ(text(QDialogButtonBox::Open), "開く");

    // Checks a message box as well as the button box, since each creates its buttons itself.
    QMessageBox msg(QMessageBox::Question, QStringLiteral("Quillet"), QStringLiteral("本文"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(msg.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).toStdString(),
              "はい(Y)");
}

TEST_F(QtTranslation, TheFileChooserIsInJapanese) {
    ASSERT_TRUE(InstallQtTranslation());
    QFileDialog dlg(nullptr, QString(), QDir::tempPath());
    // A native dialog would have no Qt labels and buttons for the search below to find.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (QLabel* pLabel : dlg.findChildren<QLabel*>())
        texts << pLabel->text();
    for (QPushButton* pButton : dlg.findChildren<QPushButton*>())
        texts << pButton->text();
    const QString strAll = texts.join(QLatin1Char('|'));
    EXPECT_FALSE(strAll.contains(QStringLiteral("File name"))) << strAll.toStdString();
    EXPECT_FALSE(strAll.contains(QStringLiteral("Cancel"))) << strAll.toStdString();
    // The two checks above would also pass if no texts had been collected; this one needs a
    // translated button to be there.
    EXPECT_TRUE(strAll.contains(QStringLiteral("キャンセル"))) << strAll.toStdString();
}

TEST_F(QtTranslation, InstallingTwiceKeepsOneTranslator) {
    ASSERT_TRUE(InstallQtTranslation());
    // The second call has to report success too, although it adds no translator.
    ASSERT_TRUE(InstallQtTranslation());
    // Counts the same direct children that TearDown removes, so a translator left over from an
    // earlier test would show here as well.
    EXPECT_EQ(qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
