// A sealed store in the main window: its start-up with the key that opens it, a wrong key
// and a damaged file; the key checked on the return from the notification area and at the
// reset; and the change of the master key, sealed and plain.
#include "mainwndtest.h"

#include "../store/sealedtesthelpers.h"
#include "app/dialogadvanced.h"
#include "app/dialogcurrentkey.h"
#include "app/dialognewkey.h"
#include "app/dialogsuperpassword.h"
#include "framework/busynote.h"
#include "framework/resourcetypes.h"
#include "mainwnd/storefailuretext.h"
#include "seal/sealedheader.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

namespace {

const QString kSealedKey = QStringLiteral("Sealed-Key-1");
const QString kOtherKey = QStringLiteral("Sealed-Key-2");
const QString kWrongKeyText = QStringLiteral(
    "マスターキーが違います（ストアのファイルの先頭が壊れている可能性もあります）。\n"
    "もう一度入力してください。");
// The store is open, its key held: a key typed at the reset or on the return is wrong, the
// file is not damaged.
const QString kOpenWrongKeyText =
    QStringLiteral("マスターキーが違います。\nもう一度入力してください。");
const QString kNotInForceText = QStringLiteral(
    "入力したマスターキーは、いま使っているマスターキーと違います。\n何も変更していません。"
    "いま使っているマスターキーを入力してください。");

bool BeginsSealed(const std::vector<char>& bytes) {
    return bytes.size() >= 8 && std::string(bytes.data(), 8) == "QUILSEAL";
}

// Seals the store at the path under the key, with cheap derivation limits; the plain .bak
// that the sealing save leaves goes.
void SealStore(const std::filesystem::path& path, const QString& strKey) {
    CPasswordFile file;
    file.m_strPath = path.string();
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.EnableSealing(strKey.toStdU16String(), CheapSealParams()));
    ASSERT_TRUE(file.Save());
    std::filesystem::remove(path.string() + ".bak");
}

// Opens the sealed store on disk with the key: what it came to, and the data when opened.
CPasswordFile::EOpen OpenOnDisk(const std::filesystem::path& path, const QString& strKey,
                                CPasswordData* pData = nullptr) {
    CPasswordFile file(CPasswordFile::EAccess::ReadOnly); // as it is: never derived again
    file.m_strPath = path.string();
    EXPECT_FALSE(file.Load());
    EXPECT_TRUE(file.IsKeyNeeded());
    const CPasswordFile::EOpen eOpen = file.OpenSealed(strKey.toStdU16String());
    if (pData && eOpen == CPasswordFile::EOpen::Opened) {
        *pData = file.m_data;
    }
    return eOpen;
}

class CSealedWindowTest : public CMainWindowTest {
protected:
    // The one-item store (its value "Secret9" under m_strKey), sealed under m_strKey.
    int MakeSealedStore() {
        m_strKey = kSealedKey;
        const int nItem = MakeOneItemStore();
        SealStore(StorePath(), kSealedKey);
        return nItem;
    }

    // Each start-up dialog after the first takes the next key of the list: the message
    // about the wrong key comes between them.
    void AnswerWrongKeysWith(QStringList keys, bool& bCursorRestored) {
        SetMessageBoxHandler(
            [this, keys, &bCursorRestored](const QString& strText, unsigned) mutable {
                // The derivation's wait cursor is gone before anything is asked.
                bCursorRestored = bCursorRestored && QApplication::overrideCursor() == nullptr;
                if (strText == kWrongKeyText && !keys.isEmpty()) {
                    m_strKey = keys.takeFirst();
                }
                return IDOK;
            });
    }
};

TEST_F(CSealedWindowTest, OpensOnlyWithItsKeyAskingAgainWhileTheKeyIsWrong) {
    MakeSealedStore();
    const std::vector<char> before = ReadBytes(StorePath());
    m_strKey = "Wrong-Key-9";
    bool bCursorRestored = true;
    AnswerWrongKeysWith({"日本語のキー", kSealedKey}, bCursorRestored);
    const int nResult = Run([&](CMainDialog& dlg) {
        EXPECT_EQ(m_nTitleRuns, 3);
        EXPECT_EQ(RecordedMessages(), (QStringList{kWrongKeyText, kWrongKeyText}));
        EXPECT_TRUE(dlg.m_PasswordFile.IsSealed());
        CPTreeNode* pNode = FindNodeByLabel(dlg.m_tree, "I");
        ASSERT_NE(pNode, nullptr);
        ASSERT_TRUE(dlg.m_tree.SelectItem(pNode));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(bCursorRestored);
    // Saved sealed again (a fresh stream), and the one it replaced kept as the .bak.
    const std::vector<char> after = ReadBytes(StorePath());
    EXPECT_TRUE(BeginsSealed(after));
    EXPECT_NE(after, before);
    EXPECT_EQ(ReadBytes(StorePath().string() + ".bak"), before);
    CPasswordData data;
    ASSERT_EQ(OpenOnDisk(StorePath(), kSealedKey, &data), CPasswordFile::EOpen::Opened);
    EXPECT_EQ(OpenOnDisk(StorePath(), kOtherKey), CPasswordFile::EOpen::WrongKey);
}

TEST_F(CSealedWindowTest, CancelAfterAWrongKeyEndsWithoutSaving) {
    MakeSealedStore();
    const std::vector<char> before = ReadBytes(StorePath());
    m_strKey = kOtherKey;
    bool bBodyRan = false;
    int nTitles = 0;
    SetModalHandler([&](CDialogBase& dlg) -> int {
        if (dynamic_cast<CDialogTitle*>(&dlg) && ++nTitles == 1) {
            dlg.SetDlgItemText(IDC_MASTERKEY, kOtherKey);
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        }
        if (dynamic_cast<CMainDialog*>(&dlg)) {
            bBodyRan = true;
            return -1;
        }
        return IDCANCEL; // the second start-up dialog
    });
    int nResult = 0;
    {
        CMainDialog dlg(m_settings);
        dlg.SetStorePath(StorePath().string());
        nResult = dlg.DoModal();
    }
    SetModalHandler(nullptr);
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_FALSE(bBodyRan);
    EXPECT_EQ(nTitles, 2);
    EXPECT_EQ(RecordedMessages(), QStringList{kWrongKeyText});
    EXPECT_EQ(ReadBytes(StorePath()), before);
    EXPECT_FALSE(std::filesystem::exists(StorePath().string() + ".bak"));
}

// A store whose first chunk opens but a later one fails, or that ends at a chunk's end
// before its final chunk, is damaged: reported with the offset, ended, never saved over.
TEST_F(CSealedWindowTest, DamagedSealedStoreIsReportedWithItsOffsetAndLeftAsItIs) {
    // Plain bytes of more than two chunks.
    constexpr std::size_t kHeader = 72;
    constexpr std::size_t kFullChunk = 65536 + 17;
    struct SCase {
        const char* m_szName;
        std::function<void(std::vector<char>&)> m_damage;
        std::uint64_t m_nOffset; // of the chunk that fails, or where the file ends
    } cases[] = {
        {"a byte of the second chunk flipped",
         [](std::vector<char>& bytes) { bytes[kHeader + kFullChunk + 100] ^= 0x01; },
         kHeader + kFullChunk},
        {"ends after the second chunk",
         [](std::vector<char>& bytes) { bytes.resize(kHeader + 2 * kFullChunk); },
         kHeader + 2 * kFullChunk},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szName);
        m_strKey = kSealedKey;
        MakeStore([](CPasswordData& data) {
            const int nGroup = AddGroup(data, "G");
            for (int i = 0; i < 100; ++i) {
                AddItem(data, nGroup, QString("I%1").arg(i), [](CPasswordItem& item) {
                    item.m_strDescription = std::u16string(1500, u'x');
                });
            }
        });
        SealStore(StorePath(), kSealedKey);
        std::vector<char> bytes = ReadBytes(StorePath());
        ASSERT_GT(bytes.size(), kHeader + 2 * kFullChunk + 18);
        c.m_damage(bytes);
        WriteBytes(StorePath(), bytes);
        // What the store file says of it, as the message words it.
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        file.Load();
        ASSERT_EQ(file.OpenSealed(kSealedKey.toStdU16String()), CPasswordFile::EOpen::Failed);
        EXPECT_EQ(file.GetLastFailure().m_nOffset, c.m_nOffset);
        const QString strReason = StoreFailureText(file.GetLastFailure());
        ClearRecordedMessages();
        m_nTitleRuns = 0;
        bool bBodyRan = false;
        EXPECT_EQ(Run([&](CMainDialog&) { bBodyRan = true; }), IDCANCEL);
        EXPECT_FALSE(bBodyRan);
        EXPECT_EQ(m_nTitleRuns, 1);
        ASSERT_EQ(RecordedMessages().size(), 1);
        const QStringList lines = RecordedMessages()[0].split('\n');
        EXPECT_EQ(lines.value(0), QStringLiteral("データファイルを読み込めませんでした。"));
        EXPECT_TRUE(lines.contains(strReason)) << RecordedMessages()[0].toStdString();
        EXPECT_EQ(ReadBytes(StorePath()), bytes);
    }
}

// The return from the notification area and the reset take only the store's own key;
// a wrong one is said and the prompt comes back empty.
TEST_F(CSealedWindowTest, ReturnAndResetTakeOnlyTheStoresKey) {
    const int nItem = MakeSealedStore();
    m_settings.Asked = 1;
    QStringList answers;
    QStringList shownAtOpen;
    AnswerKeyPrompts(answers, shownAtOpen);
    for (const auto& way : KeyPromptWays()) {
        Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            ClearRecordedMessages();
            shownAtOpen.clear();
            answers = {kOtherKey, "Secret", kSealedKey};
            way(dlg);
            EXPECT_EQ(RecordedMessages(), (QStringList{kOpenWrongKeyText, kOpenWrongKeyText}));
            EXPECT_EQ(shownAtOpen, (QStringList{"", "", ""}));
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
            dlg.SendCommand(ID_TRAY_EXIT);
        });
        CPasswordData data;
        ASSERT_EQ(OpenOnDisk(StorePath(), kSealedKey, &data), CPasswordFile::EOpen::Opened);
        EXPECT_EQ(Reveal(kSealedKey, data.FindItem(nItem).m_fields[0].m_strType,
                         data.FindItem(nItem).m_fields[0].m_strValue),
                  "Secret9");
    }
}

// Answers the dialogs of the change of the key: each current-key dialog takes the next of
// currentKeys; each new-key dialog takes the pairs in turn within one run (refused pairs
// stay in the boxes, which the test notes).
struct SChangeAnswers {
    QStringList currentKeys;
    QList<QPair<QString, QString>> newPairs;
    QStringList keptAfterRefusal; // the first box after each refused pair
    int nNewKeyDialogs = 0;
};

std::function<int(CDialogBase&)> AnswerChange(SChangeAnswers& a) {
    return [&a](CDialogBase& dlg) -> int {
        if (dynamic_cast<CDialogCurrentKey*>(&dlg)) {
            if (a.currentKeys.isEmpty()) {
                return IDCANCEL;
            }
            dlg.SetDlgItemText(IDC_MASTERKEY, a.currentKeys.takeFirst());
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        }
        if (dynamic_cast<CDialogNewKey*>(&dlg)) {
            ++a.nNewKeyDialogs;
            while (!a.newPairs.isEmpty() && !dlg.IsEnded()) {
                const auto pair = a.newPairs.takeFirst();
                dlg.SetDlgItemText(IDC_NEWKEY, pair.first);
                dlg.SetDlgItemText(IDC_NEWKEY_CONFIRM, pair.second);
                dlg.SendCommand(IDOK);
                if (!dlg.IsEnded()) {
                    a.keptAfterRefusal.append(dlg.GetDlgItemText(IDC_NEWKEY));
                }
            }
            return IDCANCEL;
        }
        ADD_FAILURE() << "unexpected dialog " << dlg.TemplateId();
        return IDCANCEL;
    };
}

TEST_F(CSealedWindowTest, ChangeOfTheKeyReEnciphersAndSealsUnderTheNewKey) {
    const int nItem = MakeSealedStore();
    const QString kNewKey = QStringLiteral("Brand-New-7");
    SChangeAnswers answers;
    answers.currentKeys = {kOtherKey, kSealedKey};
    answers.newPairs = {{"Short-1", "Short-1"}, {kNewKey, kNewKey + "x"}, {kNewKey, kNewKey}};
    m_onDialog = AnswerChange(answers);
    Run([&](CMainDialog& dlg) {
        dlg.SetNewSealParams([] { return CheapSealParams(); });
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        const CSealParams oldParams = dlg.m_PasswordFile.GetSealKey()->GetParams();
        ClearRecordedMessages();
        dlg.SendCommand(ID_CHANGE_MASTERKEY);
        EXPECT_EQ(RecordedMessages(),
                  (QStringList{kNotInForceText,
                               QStringLiteral("マスターキーは 8 文字以上にしてください。"),
                               QStringLiteral("2 つの入力が一致しません。同じマスターキーを入力して"
                                              "ください。"),
                               QStringLiteral("マスターキーを変更しました（保護された値 1 個）。\n"
                                              "次の保存から、ストアは新しいマスターキーで暗号化"
                                              "されます。")}));
        EXPECT_EQ(answers.keptAfterRefusal, (QStringList{"Short-1", kNewKey}));
        // A new salt for the new key; the panel shows the value again.
        EXPECT_NE(dlg.m_PasswordFile.GetSealKey()->GetParams().m_salt, oldParams.m_salt);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(OpenOnDisk(StorePath(), kSealedKey), CPasswordFile::EOpen::WrongKey);
    CPasswordData data;
    ASSERT_EQ(OpenOnDisk(StorePath(), kNewKey, &data), CPasswordFile::EOpen::Opened);
    const CPasswordField field = data.FindItem(nItem).m_fields[0];
    EXPECT_EQ(Reveal(kNewKey, field.m_strType, field.m_strValue), "Secret9");
}

// A plain store: the class check warns of a key the values do not fit; a value that does
// not fit the current key refuses the whole change, which then changes nothing.
TEST_F(CMainWindowTest, ChangeOfThePlainStoresKeyIsAllOrNothing) {
    const QString kNewKey = QStringLiteral("New-2");
    for (const bool bForeignValue : {false, true}) {
        SCOPED_TRACE(bForeignValue ? "a value under another key" : "every value fits");
        int nItem = 0;
        MakeStore([&](CPasswordData& data) {
            const int nGroup = AddGroup(data, "G");
            nItem = AddItem(data, nGroup, "I", [&](CPasswordItem& item) {
                SetProtectedField(item, 0, m_strKey, "pw", "20240917", "(N)");
            });
            if (bForeignValue) {
                AddItem(data, nGroup, "J", [&](CPasswordItem& item) {
                    SetProtectedField(item, 0, "Other-9", "pin", "98765432", "(N)");
                });
            }
        });
        SChangeAnswers answers;
        answers.currentKeys = {m_strKey};
        answers.newPairs = {{kNewKey, kNewKey}};
        m_onDialog = AnswerChange(answers);
        ClearRecordedMessages();
        Run([&](CMainDialog& dlg) {
            ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
            ClearRecordedMessages();
            dlg.SendCommand(ID_CHANGE_MASTERKEY);
            EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "20240917");
            dlg.SendCommand(ID_EXIT);
        });
        const QStringList messages = RecordedMessages();
        const CPasswordField field = LoadStore().FindItem(nItem).m_fields[0];
        if (bForeignValue) {
            // The warning (answered: go on), then the refusal naming the value's item.
            ASSERT_EQ(messages.size(), 2);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("保護された値 2 個のうち 1 個")));
            EXPECT_EQ(messages[1], QStringLiteral("マスターキーを変更できません。\n「G / J」の"
                                                  "保護された値が、いまのマスターキーでは正しく"
                                                  "復号できません。\n何も変更していません。"));
            EXPECT_EQ(Reveal(m_strKey, field.m_strType, field.m_strValue), "20240917");
        } else {
            EXPECT_EQ(messages, QStringList{QStringLiteral(
                                    "マスターキーを変更しました（保護された値 1 個）。")});
            EXPECT_EQ(Reveal(kNewKey, field.m_strType, field.m_strValue), "20240917");
            EXPECT_FALSE(BeginsSealed(ReadBytes(StorePath())));
            // No file kept holds the values under the old key.
            EXPECT_EQ(ReadBytes(StorePath().string() + ".bak"), ReadBytes(StorePath()));
        }
    }
}

// Sealing is turned on in the advanced settings with the key in force and a new key typed
// twice (the key changes in the same step), and off after a confirmation; each takes
// effect at the next save, and the settings remember the store as sealed or not.
TEST_F(CMainWindowTest, SealingIsTurnedOnAndOffInTheAdvancedSettings) {
    m_strKey = "Longer-Key-8";
    const QString kSealingKey = QStringLiteral("Sealing-New-3");
    const int nItem = MakeOneItemStore();
    const QString kNotOn = QStringLiteral("ストアの暗号化はオンになっていません。\nストアはこれまで"
                                          "どおり、暗号化せずに保存されます。");
    const QString kSameKey = QStringLiteral(
        "いまのマスターキーとは別のマスターキーを入力してください。\n暗号化されていない"
        "ストアのファイルからは、保護された値とマスターキーの手がかりが約 1 秒で取り出せる"
        "ため、暗号化には新しいマスターキーを使います。");
    SChangeAnswers answers;
    int nSealShown = -1;
    int nSealWanted = 1;
    const auto onKeys = AnswerChange(answers);
    m_onDialog = [&](CDialogBase& dlg) -> int {
        if (dynamic_cast<CDialogAdvanced*>(&dlg)) {
            nSealShown = dlg.IsDlgButtonChecked(IDC_SEAL_STORE);
            dlg.CheckDlgButton(IDC_SEAL_STORE, nSealWanted);
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        }
        return onKeys(dlg);
    };

    // On: cancelled, it says so; the key in force again is refused and the dialog comes
    // back empty; a new key re-enciphers the values.
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        ClearRecordedMessages();
        dlg.SendCommand(ID_ADVANCED_SETTINGS); // no current key given: cancelled
        EXPECT_EQ(RecordedMessages(), QStringList{kNotOn});
        EXPECT_FALSE(dlg.m_PasswordFile.IsSealed());
        ClearRecordedMessages();
        answers.currentKeys = {m_strKey};
        answers.newPairs = {{m_strKey, m_strKey}, {kSealingKey, kSealingKey}};
        dlg.SendCommand(ID_ADVANCED_SETTINGS);
        EXPECT_EQ(nSealShown, 0);
        EXPECT_EQ(answers.nNewKeyDialogs, 2);
        ASSERT_EQ(RecordedMessages().size(), 2);
        EXPECT_EQ(RecordedMessages()[0], kSameKey);
        EXPECT_TRUE(RecordedMessages()[1].startsWith(
            QStringLiteral("マスターキーを変更しました（保護された値 1 個）。")));
        EXPECT_TRUE(RecordedMessages()[1].contains(QStringLiteral("誰にでも読めます")));
        EXPECT_TRUE(dlg.m_PasswordFile.IsSealed());
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "Secret9");
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_TRUE(m_settings.IsSealedStore(StorePath().string()));
    CAppSetting reread;
    reread.m_strPath = m_settings.m_strPath;
    reread.Load();
    EXPECT_TRUE(reread.IsSealedStore(StorePath().string()));
    // Neither the store nor its backup is plain, and neither opens with the old key.
    for (const std::string& strPath : {StorePath().string(), StorePath().string() + ".bak"}) {
        SCOPED_TRACE(strPath);
        EXPECT_TRUE(BeginsSealed(ReadBytes(strPath)));
        EXPECT_EQ(OpenOnDisk(strPath, m_strKey), CPasswordFile::EOpen::WrongKey);
        CPasswordData data;
        ASSERT_EQ(OpenOnDisk(strPath, kSealingKey, &data), CPasswordFile::EOpen::Opened);
        EXPECT_EQ(data.FindItem(nItem).m_strName, u"I");
        const CPasswordField field = data.FindItem(nItem).m_fields[0];
        EXPECT_EQ(Reveal(kSealingKey, field.m_strType, field.m_strValue), "Secret9");
    }
    m_strKey = kSealingKey;

    // Off: No keeps it sealed; Yes saves plain from then on.
    int nQuestions = 0;
    int nAnswer = IDNO;
    SetMessageBoxHandler([&](const QString&, unsigned nType) -> int {
        if ((nType & MB_TYPEMASK) == MB_YESNO) {
            ++nQuestions;
            EXPECT_EQ(nType & MB_DEFMASK, unsigned(MB_DEFBUTTON2));
            return nAnswer;
        }
        return IDOK;
    });
    nSealWanted = 0;
    Run([&](CMainDialog& dlg) {
        dlg.SendCommand(ID_ADVANCED_SETTINGS);
        EXPECT_EQ(nSealShown, 1);
        EXPECT_TRUE(dlg.m_PasswordFile.IsSealed());
        nAnswer = IDYES;
        dlg.SendCommand(ID_ADVANCED_SETTINGS);
        EXPECT_FALSE(dlg.m_PasswordFile.IsSealed());
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(nQuestions, 2);
    EXPECT_FALSE(BeginsSealed(ReadBytes(StorePath())));
    EXPECT_EQ(LoadStore().FindItem(nItem).m_strName, u"I");
    EXPECT_FALSE(m_settings.IsSealedStore(StorePath().string())); // plain by the user's choice
}

} // namespace

namespace {

const QString kPlainWhereSealedStart = QStringLiteral("」は暗号化されたストアでしたが、");
const QString kResealQuestion = QStringLiteral(
    "このストアを暗号化して保存しなおしますか？\n「はい」を選ぶと、新しいマスターキーで"
    "暗号化します。「いいえ」を選ぶと、暗号化せずに保存します。");

// A plain file where the settings remember a sealed store: said before the key is typed
// (No, the default, ends with nothing touched); opened, it is sealed again under a new key
// unless the user chooses to save it plain.
TEST_F(CSealedWindowTest, PlainFileWhereASealedStoreWasIsReportedAndNotSavedPlainSilently) {
    const int nItem = MakeOneItemStore(); // plain, under m_strKey
    m_settings.SetSealedStore(StorePath().string(), true);
    const std::vector<char> planted = ReadBytes(StorePath());
    struct SCase {
        const char* pszName;
        int nOpen;   // the answer to the first question
        int nReseal; // to the question after the open
        bool bSealedAfter;
    };
    const SCase cases[] = {
        {"not opened", IDNO, IDNO, false},
        {"opened and saved plain by choice", IDYES, IDNO, false},
        {"opened and sealed again", IDYES, IDYES, true},
    };
    const QString kNewKey = QStringLiteral("Resealed-Key-4");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        WriteBytes(StorePath(), planted);
        std::filesystem::remove(StorePath().string() + ".bak");
        m_settings.SetSealedStore(StorePath().string(), true);
        m_nTitleRuns = 0;
        QStringList asked;
        SetMessageBoxHandler([&](const QString& strText, unsigned nType) -> int {
            if ((nType & MB_TYPEMASK) != MB_YESNO) {
                return IDOK;
            }
            asked.append(strText);
            if (strText.contains(kPlainWhereSealedStart)) {
                EXPECT_EQ(nType & MB_DEFMASK, unsigned(MB_DEFBUTTON2));
                EXPECT_EQ(m_nTitleRuns, 0); // before the key is typed
                return c.nOpen;
            }
            return c.nReseal;
        });
        SChangeAnswers answers;
        answers.currentKeys = {m_strKey};
        answers.newPairs = {{kNewKey, kNewKey}};
        m_onDialog = AnswerChange(answers);
        const int nResult = Run([&](CMainDialog& dlg) {
            EXPECT_EQ(dlg.m_PasswordFile.IsSealed(), c.bSealedAfter);
            dlg.SendCommand(ID_EXIT);
        });
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked[0].contains(QString::fromStdString(StorePath().string())));
        if (c.nOpen == IDNO) {
            EXPECT_EQ(nResult, IDCANCEL);
            EXPECT_EQ(asked.size(), 1);
            EXPECT_EQ(ReadBytes(StorePath()), planted);
            EXPECT_TRUE(m_settings.IsSealedStore(StorePath().string()));
            continue;
        }
        ASSERT_EQ(asked.size(), 2);
        EXPECT_EQ(asked[1], kResealQuestion);
        EXPECT_EQ(m_settings.IsSealedStore(StorePath().string()), c.bSealedAfter);
        EXPECT_EQ(BeginsSealed(ReadBytes(StorePath())), c.bSealedAfter);
        if (c.bSealedAfter) {
            CPasswordData data;
            ASSERT_EQ(OpenOnDisk(StorePath(), kNewKey, &data), CPasswordFile::EOpen::Opened);
            const CPasswordField field = data.FindItem(nItem).m_fields[0];
            EXPECT_EQ(Reveal(kNewKey, field.m_strType, field.m_strValue), "Secret9");
            EXPECT_TRUE(BeginsSealed(ReadBytes(StorePath().string() + ".bak")));
        }
    }
}

// A store remembered sealed whose magic is damaged says so in the load's message.
TEST_F(CSealedWindowTest, DamagedMagicOfAKnownSealedStoreSaysSo) {
    MakeSealedStore();
    m_settings.SetSealedStore(StorePath().string(), true);
    std::vector<char> bytes = ReadBytes(StorePath());
    bytes[2] = 'X';
    WriteBytes(StorePath(), bytes);
    const QStringList lines = RunOnStoreThatDoesNotLoad();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("このストアは暗号化して保存されていました。ファイルの先頭"
                                       "（暗号化されたストアの印）が壊れています。"));
}

// A sealed store opened at the start-up is remembered sealed; one with limits below the
// written ones is derived again and says so once, and its next save is strong.
TEST_F(CSealedWindowTest, OpenedSealedIsRememberedAndWeakLimitsAreMadeStrongOnce) {
    MakeSealedStore(); // opslimit 1, 8 KiB
    m_newSealParams = [] { return CSealParams::WithNewSalt(2, 2 * CSealParams::kMinMemLimit); };
    Run([&](CMainDialog& dlg) {
        EXPECT_EQ(RecordedMessages(),
                  QStringList{QStringLiteral(
                      "このストアの鍵は弱い設定（Argon2id の回数 1、メモリ 8 KiB）で作られて"
                      "いました。\nQuillet が書き込む設定（回数 2、メモリ 16 KiB）と新しい"
                      "ソルトで鍵を作り直しました。次の保存から、ストアは強い鍵で暗号化"
                      "されます。")});
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_TRUE(m_settings.IsSealedStore(StorePath().string()));
    CSealedHeader header;
    const std::vector<char> saved = ReadBytes(StorePath());
    ASSERT_EQ(header.Parse(reinterpret_cast<const std::uint8_t*>(saved.data())),
              CSealedHeader::EParse::Ok);
    EXPECT_EQ(header.m_params.m_nOpsLimit, 2u);
    ClearRecordedMessages();
    Run([&](CMainDialog& dlg) {
        EXPECT_TRUE(RecordedMessages().isEmpty()); // strong now: nothing to say
        dlg.SendCommand(ID_EXIT);
    });
}

} // namespace

namespace {

// A store of one chunk damaged: the key that opens its backup tells damage from a wrong key,
// so the right key is not asked for again; the load's message offers the backup, and the
// run ends with the file untouched.
TEST_F(CSealedWindowTest, DamagedOneChunkStoreOffersItsBackupInsteadOfAskingAgain) {
    MakeSealedStore();
    {
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        file.SetNewSealParams([] { return CheapSealParams(); });
        ASSERT_FALSE(file.Load());
        ASSERT_EQ(file.OpenSealed(kSealedKey.toStdU16String()), CPasswordFile::EOpen::Opened);
        ASSERT_TRUE(file.Save()); // the backup: the previous file, the same salt
    }
    std::vector<char> bytes = ReadBytes(StorePath());
    ASSERT_LT(bytes.size(), 72u + 65553);
    bytes[bytes.size() - 5] ^= 1;
    WriteBytes(StorePath(), bytes);
    SetMessageBoxHandler([this](const QString& strText, unsigned) {
        if (strText == kWrongKeyText) {
            m_strKey.clear(); // the start-up dialog again: left, not answered for ever
        }
        return IDOK;
    });
    bool bBodyRan = false;
    EXPECT_EQ(Run([&](CMainDialog&) { bBodyRan = true; }), IDCANCEL);
    EXPECT_FALSE(bBodyRan);
    EXPECT_EQ(m_nTitleRuns, 1);
    ASSERT_EQ(RecordedMessages().size(), 1);
    EXPECT_TRUE(
        RecordedMessages()[0].startsWith(QStringLiteral("データファイルを読み込めませんでした。")));
    EXPECT_TRUE(RecordedMessages()[0].contains(
        QStringLiteral("前回保存したときのデータファイルが残っています。")));
    EXPECT_EQ(ReadBytes(StorePath()), bytes);
}

} // namespace

namespace {

// A backup that cannot tell (another salt): the wrong key's message names it as the way out.
TEST_F(CSealedWindowTest, WrongKeyMessageNamesTheBackupAsTheWayOut) {
    MakeSealedStore();
    const std::vector<char> otherSalt = ReadBytes(StorePath());
    {
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        file.SetNewSealParams([] { return CheapSealParams(); });
        ASSERT_FALSE(file.Load());
        ASSERT_EQ(file.OpenSealed(kSealedKey.toStdU16String()), CPasswordFile::EOpen::Opened);
        ASSERT_TRUE(file.EnableSealing(kSealedKey.toStdU16String(), CheapSealParams()));
        ASSERT_TRUE(file.Save());
    }
    const std::string strBackup = StorePath().string() + ".bak";
    WriteBytes(strBackup, otherSalt);
    std::vector<char> bytes = ReadBytes(StorePath());
    bytes[bytes.size() - 5] ^= 1;
    WriteBytes(StorePath(), bytes);
    SetMessageBoxHandler([this](const QString& strText, unsigned) {
        if (strText.startsWith(kWrongKeyText)) {
            m_strKey.clear(); // the start-up dialog again: left
        }
        return IDOK;
    });
    EXPECT_EQ(Run(nullptr), IDCANCEL);
    ASSERT_EQ(RecordedMessages().size(), 1);
    EXPECT_EQ(RecordedMessages()[0],
              kWrongKeyText +
                  QStringLiteral("\nファイルが壊れている場合は、起動の画面で「キャンセル」を選んで"
                                 "終了し、バックアップから戻してください:\n") +
                  QString::fromStdString(strBackup));
    EXPECT_EQ(ReadBytes(StorePath()), bytes);
}

// A plain store whose values fit any key (a password of every code, as an import makes of
// one with a space) cannot tell a mistyped current key: the window compares it with the key
// in force, refuses it and changes nothing; the key in force itself is taken.
TEST_F(CMainWindowTest, ChangeRefusesACurrentKeyThatIsNotTheOneInForce) {
    m_strKey = "walk-key-2024";
    int nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nItem = AddItem(data, AddGroup(data, "Bank"), "Login", [&](CPasswordItem& item) {
            SetProtectedField(item, 0, m_strKey, "pw", "pass word 1", "(F)");
        });
    });
    const std::vector<char> before = ReadBytes(StorePath());
    const QString kNewKey = QStringLiteral("walk-key-2026");
    SChangeAnswers answers;
    // Mistyped, then cancelled: nothing more is asked, nothing changes.
    answers.currentKeys = {"walk-key-2025"};
    answers.newPairs = {{kNewKey, kNewKey}};
    m_onDialog = AnswerChange(answers);
    Run([&](CMainDialog& dlg) {
        ASSERT_TRUE(dlg.m_tree.SelectItem(FindNode(dlg.m_tree, nItem)));
        ClearRecordedMessages();
        dlg.SendCommand(ID_CHANGE_MASTERKEY);
        EXPECT_EQ(RecordedMessages(), QStringList{kNotInForceText});
        EXPECT_EQ(answers.nNewKeyDialogs, 0);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "pass word 1");

        // Mistyped, then the key in force: the change goes through.
        ClearRecordedMessages();
        answers.currentKeys = {"walk-key-2025", m_strKey};
        dlg.SendCommand(ID_CHANGE_MASTERKEY);
        EXPECT_EQ(
            RecordedMessages(),
            (QStringList{kNotInForceText,
                         QStringLiteral("マスターキーを変更しました（保護された値 1 個）。")}));
        EXPECT_EQ(dlg.GetDlgItemText(IDC_VALUE1), "pass word 1");
        dlg.SendCommand(ID_EXIT);
    });
    // The store changed once, under the new key; no file kept opens with the old one.
    EXPECT_NE(ReadBytes(StorePath()), before);
    EXPECT_EQ(ReadBytes(StorePath().string() + ".bak"), ReadBytes(StorePath()));
    const CPasswordField field = LoadStore().FindItem(nItem).m_fields[0];
    EXPECT_EQ(Reveal(kNewKey, field.m_strType, field.m_strValue), "pass word 1");
}

// Giving up at the key after ticking the box says that sealing is not on; the store stays
// plain.
TEST_F(CMainWindowTest, SealingGivenUpAtTheKeySaysItIsNotOn) {
    m_strKey = "Longer-Key-8";
    MakeOneItemStore();
    bool bTicked = false;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        if (dynamic_cast<CDialogAdvanced*>(&dlg)) {
            dlg.CheckDlgButton(IDC_SEAL_STORE, 1);
            dlg.SendCommand(IDOK);
            bTicked = true;
            return IDCANCEL;
        }
        if (dynamic_cast<CDialogNewKey*>(&dlg) || dynamic_cast<CDialogCurrentKey*>(&dlg)) {
            return IDCANCEL; // the key is not given
        }
        ADD_FAILURE() << "unexpected dialog " << dlg.TemplateId();
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        ClearRecordedMessages();
        dlg.SendCommand(ID_ADVANCED_SETTINGS);
        EXPECT_TRUE(bTicked);
        EXPECT_FALSE(dlg.m_PasswordFile.IsSealed());
        EXPECT_EQ(RecordedMessages(), QStringList{QStringLiteral(
                                          "ストアの暗号化はオンになっていません。\nストアはこれまで"
                                          "どおり、暗号化せずに保存されます。")});
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_FALSE(BeginsSealed(ReadBytes(StorePath())));
}

// The key derivation takes up to a second: at start-up (no window shown) a note says the
// key is being checked, on the screen before the derivation; at the reset the prompt itself
// stays up and says so while the key is derived.
TEST_F(CSealedWindowTest, KeyIsDerivedWhileTheScreenSaysItIsBeingChecked) {
    const QString kBusy = QStringLiteral("マスターキーを確認しています...");
    MakeSealedStore();
    struct SNote {
        QString m_strText;
        bool m_bShown;
        bool m_bWaitCursor;
    };
    std::vector<SNote> notes;
    struct SObserverReset {
        ~SObserverReset() { CBusyNote::SetObserver(nullptr); }
    } observerReset;
    CBusyNote::SetObserver([&](const QWidget& note) {
        const QLabel* pLabel = qobject_cast<const QLabel*>(&note);
        notes.push_back(
            {pLabel != nullptr ? pLabel->text() : QString(),
             note.isVisible() && note.windowHandle() != nullptr && note.windowHandle()->isExposed(),
             QApplication::overrideCursor() != nullptr &&
                 QApplication::overrideCursor()->shape() == Qt::WaitCursor});
    });
    m_strKey = kOtherKey;
    bool bCursorRestored = true;
    AnswerWrongKeysWith({kSealedKey}, bCursorRestored);
    QStringList answers{kOtherKey, kSealedKey};
    std::vector<bool> checkedInPrompt;
    m_onDialog = [&](CDialogBase& dlg) -> int {
        auto* pPrompt = dynamic_cast<CDialogSuperPassword*>(&dlg);
        EXPECT_NE(pPrompt, nullptr);
        if (pPrompt == nullptr || answers.isEmpty()) {
            return IDCANCEL;
        }
        dlg.SetDlgItemText(IDC_MASTERKEY, answers.takeFirst());
        dlg.SendCommand(IDOK);
        checkedInPrompt.push_back(pPrompt->IsKeyChecked());
        return IDCANCEL;
    };
    Run([&](CMainDialog& dlg) {
        // One note for each key tried at start-up, gone since.
        ASSERT_EQ(notes.size(), 2u);
        for (const SNote& note : notes) {
            EXPECT_EQ(note.m_strText, kBusy);
            EXPECT_TRUE(note.m_bShown);
            EXPECT_TRUE(note.m_bWaitCursor);
        }
        for (const QWidget* pWidget : QApplication::topLevelWidgets()) {
            const QLabel* pLabel = qobject_cast<const QLabel*>(pWidget);
            EXPECT_FALSE(pLabel != nullptr && pLabel->isVisible() && pLabel->text() == kBusy);
        }
        dlg.SendCommand(ID_RESET_MASTERKEY);
        // The prompt derived each key before it ended; no note of its own was needed.
        EXPECT_EQ(checkedInPrompt, (std::vector<bool>{false, true}));
        EXPECT_EQ(notes.size(), 2u);
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    EXPECT_TRUE(bCursorRestored);
}

} // namespace
