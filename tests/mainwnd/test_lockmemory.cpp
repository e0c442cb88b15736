// What a locked window leaves in memory: the whole process's memory is read after the lock
// (every readable region, as anyone who can read it would) and must hold neither the master
// key (UTF-8 or UTF-16), nor a protected value's clear text, nor the key derived from the
// master key, nor, for a sealed store, an item's name. The return asks for the key again
// and shows everything as before.
//
// The store is made in a child process, so that its texts reach this process only through
// the window; the test holds every secret masked (memoryscan.h).
#include "mainwndtest.h"

#include "../store/sealedtesthelpers.h"
#include "../support/memoryscan.h"
#include "app/secrettext.h"
#include "platform/freedmemorywipe.h"
#include "platform/securewipe.h"

#include <QLineEdit>
#include <sys/wait.h>

using namespace memoryscan;

namespace {

const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class CLockMemoryTest : public CMainWindowTest {
protected:
    CLockMemoryTest() {
        // Protected values shown in clear: a line edit then also draws from a private copy
        // of its text, which it frees without wiping (freed memory is wiped for that).
        m_settings.DataType = 0;
    }

    // Makes, in a child process, the store of one group "G" holding one item named
    // m_name whose first field holds m_value protected under m_key in (ULN); sealed under
    // m_key when asked (cheap limits), the derived key then sent back masked.
    void MakeStoreInChild(bool bSealed) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            ::_exit(ChildMakesStore(bSealed, fds[1]) ? 0 : 1);
        }
        ::close(fds[1]);
        std::uint8_t masked[CSealKey::kSize];
        std::size_t nGot = 0;
        while (nGot < sizeof masked) {
            const ssize_t n = ::read(fds[0], masked + nGot, sizeof masked - nGot);
            if (n <= 0) {
                break;
            }
            nGot += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        int nStatus = 0;
        ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
        if (bSealed) {
            ASSERT_EQ(nGot, sizeof masked);
            m_sealKey.masked.assign(masked, masked + sizeof masked);
            m_sealKey.strWhat = "the sealed store's derived key";
        }
    }

    bool ChildMakesStore(bool bSealed, int fdOut) const {
        std::u16string strKey = m_key.ToU16();
        std::u16string strValue = m_value.ToU16();
        CCipherKey key;
        CPasswordFile file;
        file.m_strPath = StorePath().string();
        const int nGroup = ::AddGroup(file.m_data, std::u16string(u"G"));
        CPasswordItem item;
        item.m_nID = file.m_data.GetNewItemID();
        item.m_nGroupID = nGroup;
        item.m_strName = m_name.ToU16();
        CPasswordField& field = item.m_fields[0];
        field.m_strLabel = u"pw";
        field.m_bProtected = 1;
        field.m_strType = u"(ULN)";
        bool bOk = key.SetKeyBytesOnly(strKey) == -1 &&
                   EncodeProtectedValue(key, field.m_strType, strValue, field.m_strValue);
        file.m_data.AddItem(item);
        if (bOk && bSealed) {
            bOk = file.EnableSealing(strKey, CheapSealParams());
        }
        bOk = bOk && file.Save();
        if (bOk && bSealed) {
            std::uint8_t masked[CSealKey::kSize];
            for (std::size_t i = 0; i < CSealKey::kSize; ++i) {
                masked[i] = static_cast<std::uint8_t>(file.GetSealKey()->Data()[i] ^ kMask);
            }
            bOk = ::write(fdOut, masked, sizeof masked) == ssize_t(sizeof masked);
        }
        ::close(fdOut);
        return bOk;
    }

    // The start-up dialog and the return's prompt get the key in a string of their own,
    // which the test lets go of at once.
    void AnswerKeyDialogs() {
        m_strKey.clear();
        m_onDialog = [this](CDialogBase& dlg) {
            EXPECT_NE(dynamic_cast<CDialogSuperPassword*>(&dlg), nullptr);
            ++m_nPrompts;
            dlg.SetDlgItemText(IDC_MASTERKEY, m_key.ToQString());
            dlg.SendCommand(IDOK);
            return IDCANCEL;
        };
    }
    int RunWithKey(const std::function<void(CMainDialog&)>& body) {
        // The fixture types m_strKey into the start-up dialog; once the dialog is gone the
        // test's string is the last holder of that text, and wipes it.
        m_strKey = m_key.ToQString();
        return Run([this, &body](CMainDialog& dlg) {
            WipeSecret(m_strKey);
            body(dlg);
        });
    }

    std::vector<SNeedle> Needles(bool bSealed) const {
        std::vector<SNeedle> needles = {
            SNeedle::Utf16("the master key (UTF-16)", m_key),
            SNeedle::Utf8("the master key (UTF-8)", m_key),
            SNeedle::Utf16("the protected value (UTF-16)", m_value),
            SNeedle::Utf8("the protected value (UTF-8)", m_value),
        };
        if (bSealed) {
            needles.push_back(SNeedle::Utf16("the item's name (UTF-16)", m_name));
            needles.push_back(SNeedle::Utf8("the item's name (UTF-8)", m_name));
            needles.push_back(m_sealKey);
        }
        return needles;
    }

    // Selects the one item (by its place: its name is a secret too) and checks what the
    // panel shows.
    void ShowTheItem(CMainDialog& dlg) {
        CPTreeNode* pGroup = dlg.m_tree.GetChildItem(nullptr, 0);
        ASSERT_NE(pGroup, nullptr);
        ASSERT_EQ(pGroup->ChildCount(), 1);
        ClickNode(dlg.m_tree, pGroup->Child(0));
        EXPECT_TRUE(m_name.Equals(pGroup->Child(0)->Label()));
        EXPECT_TRUE(m_value.Equals(dlg.m_strPanelData[0]));
        EXPECT_TRUE(m_value.Equals(dlg.GetDlgItemText(kValueEditIds[0])));
    }

    void LocksLeavingNothing(bool bSealed) {
        MakeStoreInChild(bSealed);
        AnswerKeyDialogs();
        bool bBodyRan = false;
        RunWithKey([&](CMainDialog& dlg) {
            bBodyRan = true;
            ShowTheItem(dlg);
            // The scan finds what it looks for while the window shows it.
            const std::vector<SFound> shown =
                ScanProcessMemory({SNeedle::Utf16("the protected value (UTF-16)", m_value)});
            EXPECT_FALSE(shown.empty()) << "the scan does not see the shown value";
            // The key's text went once its bytes were derived, lock or no lock.
            const std::vector<SFound> keyShown =
                ScanProcessMemory({SNeedle::Utf16("the master key (UTF-16)", m_key),
                                   SNeedle::Utf8("the master key (UTF-8)", m_key)});
            EXPECT_TRUE(keyShown.empty()) << "unlocked:\n" << Describe(keyShown);

            dlg.close(); // the close box locks; Asked=1 forgets the key
            ASSERT_FALSE(dlg.isVisible());
            if (!bSealed) {
                for (int nPos = 0; nPos < 32; ++nPos) {
                    EXPECT_EQ(dlg.GetCipherKey().GetKeyByte(nPos), 0) << nPos;
                }
            }
            std::uint64_t nRead = 0;
            const std::vector<SFound> found = ScanProcessMemory(Needles(bSealed), &nRead);
            EXPECT_GT(nRead, 1u << 20);
            EXPECT_TRUE(found.empty()) << Describe(found);

            // The return asks for the key and shows the store as before.
            ASSERT_TRUE(m_tray.Last()->Fire(WM_LBUTTONDOWN));
            EXPECT_EQ(m_nPrompts, 1);
            ASSERT_TRUE(dlg.isVisible());
            CPTreeNode* pGroup = dlg.m_tree.GetChildItem(nullptr, 0);
            ASSERT_NE(pGroup, nullptr);
            ASSERT_EQ(pGroup->ChildCount(), 1);
            EXPECT_TRUE(m_name.Equals(pGroup->Child(0)->Label()));
            EXPECT_EQ(dlg.m_tree.GetSelectedItem(), pGroup->Child(0));
            EXPECT_TRUE(m_value.Equals(dlg.m_strPanelData[0]));
            dlg.SendCommand(ID_EXIT);
        });
        EXPECT_TRUE(bBodyRan);
    }

    SSecret m_key = SSecret::Random(20, kAlnum);
    SSecret m_value = SSecret::Random(16, kAlnum);
    SSecret m_name = SSecret::Random(18, kLetters);
    SNeedle m_sealKey;
    int m_nPrompts = 0;
};

// A key typed key by key into the prompt, with a correction on the way: once the prompt is
// gone, neither its edit (text, display, undo steps) nor its member keeps the key.
TEST_F(CLockMemoryTest, KeyTypedIntoThePromptIsGoneWithThePrompt) {
    SetModalHandler([this](CDialogBase& dlg) {
        auto* pEdit = dlg.GetItem<QLineEdit>(IDC_MASTERKEY);
        EXPECT_NE(pEdit, nullptr);
        if (pEdit == nullptr) {
            return IDCANCEL;
        }
        pEdit->setFocus();
        for (std::size_t i = 0; i < m_key.Size(); ++i) {
            if (i == m_key.Size() - 1) {
                // A wrong last character, taken back.
                QTest::keyClick(pEdit, Qt::Key_Exclam, Qt::NoModifier);
                QTest::keyClick(pEdit, Qt::Key_Backspace);
            }
            const char ch = static_cast<char>(m_key.At(i));
            QTest::keyClick(pEdit, ch);
        }
        EXPECT_TRUE(m_key.Equals(pEdit->text()));
        dlg.SendCommand(IDOK);
        return IDCANCEL;
    });
    {
        CDialogSuperPassword dlg;
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(m_key.Equals(dlg.m_strKey));
        // Shown before the key is taken: the scan sees it.
        EXPECT_FALSE(ScanProcessMemory({SNeedle::Utf16("the typed key", m_key)}).empty());
        WipeSecret(dlg.m_strKey); // taken, as the window takes it
    }
    SetModalHandler(nullptr);
    const std::vector<SFound> found =
        ScanProcessMemory({SNeedle::Utf16("the master key (UTF-16)", m_key),
                           SNeedle::Utf8("the master key (UTF-8)", m_key)});
    EXPECT_TRUE(found.empty()) << Describe(found);
}

TEST_F(CLockMemoryTest, PlainStoreLockLeavesNoKeyNorClearValue) {
    LocksLeavingNothing(false);
}

TEST_F(CLockMemoryTest, SealedStoreLockLeavesNoKeyValueNorName) {
    LocksLeavingNothing(true);
}

// What the toolkit frees, Quillet zeroes: a block freed, and the old block of one that
// realloc moved, hold nothing of what they held.
TEST(FreedMemory, FreedAndMovedBlocksAreZeroed) {
    ASSERT_TRUE(WipeFreedMemory());
    const SSecret secret = SSecret::Random(24, kAlnum);
    // After a head as long as a string's header: a freed block's first bytes take the
    // allocator's own links, whatever it keeps of the rest. Of a size the scan itself does
    // not ask for, so that the scan does not write over it.
    constexpr std::size_t kHead = 16;
    constexpr std::size_t nSize = 1000;
    const auto fill = [&secret](void* p) {
        auto* pUnits = reinterpret_cast<char16_t*>(static_cast<char*>(p) + kHead);
        for (std::size_t i = 0; i < secret.Size(); ++i) {
            pUnits[i] = secret.At(i);
        }
    };
    const std::vector<SNeedle> needles = {SNeedle::Utf16("the freed text", secret)};
    void* p = std::malloc(nSize);
    ASSERT_NE(p, nullptr);
    fill(p);
    EXPECT_FALSE(ScanProcessMemory(needles).empty()); // held: seen
    std::free(p);
    EXPECT_TRUE(ScanProcessMemory(needles).empty()) << "freed";

    p = std::malloc(nSize);
    ASSERT_NE(p, nullptr);
    fill(p);
    EXPECT_FALSE(ScanProcessMemory(needles).empty());
    void* pMoved = std::realloc(p, std::size_t(1) << 20);
    ASSERT_NE(pMoved, nullptr);
    SecureWipe(pMoved, nSize); // the copy it moved to
    EXPECT_TRUE(ScanProcessMemory(needles).empty()) << "moved by realloc";
    std::free(pMoved);
}

} // namespace
