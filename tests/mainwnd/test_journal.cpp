// The main window's session journal: its changes written once they settle (on the fake
// clock), the journal removed by a saved exit and kept by one that did not save, and the
// offer at the next start of a journal that a killed run left.
#include "mainwndtest.h"

#include "../store/sealedtesthelpers.h"
#include "../support/faultyfilecalls.h"

#include "mainwnd/windowjournal.h"
#include "store/sessionjournal.h"
#include "store/storearchive.h"

#include <QCheckBox>

namespace {

std::vector<std::uint8_t> StoreBytes(CPasswordData data) {
    std::vector<std::uint8_t> bytes;
    CStoreArchive ar(bytes);
    data.Serialize(ar);
    ar.Close();
    return bytes;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                           const std::string& strPart) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().filename().string().find(strPart) != std::string::npos) {
            files.push_back(entry.path());
        }
    }
    return files;
}

class CJournalTest : public CMainWindowTest {
protected:
    std::string JournalPath() const {
        return CSessionJournal::PathFor(StorePath().string(), RecoveryFolder().string());
    }

    // Reads the journal left on disk; its data set.
    CPasswordData ReadJournal(CSessionJournal::ERead eExpected = CSessionJournal::ERead::Ok) {
        CSessionJournal::SContent content;
        EXPECT_EQ(CSessionJournal::Read(JournalPath(), nullptr, content), eExpected);
        return std::move(content.m_data);
    }

    // A journal as a killed run of this store would have left it: the store's data set
    // changed by change, based on the store file as it is now.
    void LeaveJournal(const std::function<void(CPasswordData&)>& change) {
        CPasswordData data = LoadStore();
        change(data);
        CSessionJournal::CWrite write(JournalPath(),
                                      CSessionJournal::SBase::OfFile(StorePath().string()),
                                      StorePath().string(), data, nullptr);
        ASSERT_TRUE(write.Run()) << write.GetError();
    }

    // Renames the group shown in the panel, committed as the lock box is set again.
    static void RenameSelected(CMainDialog& dlg, const QString& strName) {
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
        dlg.SetDlgItemText(IDC_NAME, strName);
        QTest::mouseClick(dlg.GetItem<QCheckBox>(IDC_LOCK), Qt::LeftButton);
    }

    void Settle() {
        m_services.m_clock.Advance(CWindowJournal::kTickMs * 2);
        m_pMain->Journal().WaitIdle();
    }
};

TEST_F(CJournalTest, ACommitReachesTheJournalOnceItSettlesAndASavedExitRemovesIt) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Alpha"); });
    Run([&](CMainDialog& dlg) {
        // Nothing changed: no journal.
        m_services.m_clock.Advance(CWindowJournal::kMaxDelayMs * 2);
        dlg.Journal().WaitIdle();
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));

        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        RenameSelected(dlg, "Zulu");
        EXPECT_EQ(dlg.m_PasswordFile.m_data.FindGroup(nGroup).m_strName, u"Zulu");
        // Written off the window's thread once a tick finds the data set as the last did.
        Settle();
        EXPECT_EQ(dlg.Journal().GetWriteCount(), 1);
        EXPECT_EQ(StoreBytes(ReadJournal()), StoreBytes(dlg.m_PasswordFile.m_data));
        // The store itself waits for the exit.
        EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName, u"Alpha");

        // Changes that go on are written at the latest after the longest delay.
        for (int i = 0; i < CWindowJournal::kMaxDelayMs / CWindowJournal::kTickMs + 1; ++i) {
            RenameSelected(dlg, QString("Step%1").arg(i));
            m_services.m_clock.Advance(CWindowJournal::kTickMs);
        }
        dlg.Journal().WaitIdle();
        EXPECT_EQ(dlg.Journal().GetWriteCount(), 2);
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
    EXPECT_TRUE(FilesIn(RecoveryFolder(), ".journal-").empty());
    EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName.substr(0, 4), u"Step");
}

// After the first hand-off the window's thread gathers only the changes (the journal's
// thread keeps the mirror); a lock drops the mirror, and the next hand-off copies again.
TEST_F(CJournalTest, TheWindowHandsOnlyTheChangesAfterTheFirstWrite) {
    int nGroup = 0, nItem = 0;
    MakeStore([&](CPasswordData& data) {
        nGroup = AddGroup(data, "Alpha");
        nItem = AddItem(data, nGroup, "Item");
    });
    m_settings.Asked = 0; // the lock keeps the key: showing again asks nothing
    Run([&](CMainDialog& dlg) {
        const QStringList names{"Beta", "Gamma", "Delta"};
        for (const QString& strName : names) {
            ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
            RenameSelected(dlg, strName);
            ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
            RenameSelected(dlg, strName + "-item");
            Settle();
            EXPECT_EQ(StoreBytes(ReadJournal()), StoreBytes(dlg.m_PasswordFile.m_data));
        }
        EXPECT_EQ(dlg.Journal().GetWholeCopyCount(), 1);
        EXPECT_EQ(dlg.Journal().GetChangeCopyCount(), 2);

        ASSERT_EQ(dlg.Session().LockWindow(EWait::MayAsk, EKeyOnLock::Keep), ELockResult::Locked);
        dlg.SendCommand(ID_TRAY_SHOW);
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
        RenameSelected(dlg, "after the lock");
        Settle();
        EXPECT_EQ(dlg.Journal().GetWholeCopyCount(), 2);
        EXPECT_EQ(StoreBytes(ReadJournal()), StoreBytes(dlg.m_PasswordFile.m_data));
        dlg.SendCommand(ID_EXIT);
    });
}

// A lock that forgets the key writes what was committed and not yet written first, while
// the data set and its key are at hand: a crash during the lock loses nothing either. No
// tick of the clock comes between the commit and the lock here.
TEST_F(CJournalTest, ALockThatForgetsTheKeyWritesTheLastChangesFirst) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Alpha"); });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        RenameSelected(dlg, "Renamed just before the lock");
        const std::vector<std::uint8_t> committed = StoreBytes(dlg.m_PasswordFile.m_data);
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));
        ASSERT_EQ(dlg.Session().LockWindow(EWait::MustNotWait, EKeyOnLock::Forget),
                  ELockResult::Locked);
        EXPECT_EQ(StoreBytes(ReadJournal()), committed);
        dlg.SendCommand(ID_EXIT);
    });
}

// An exit whose store was replaced but whose folder could not be synced keeps the journal:
// a power cut may still bring the previous store back. The next start finds the journal
// holding what the store holds and removes it without asking.
TEST_F(CJournalTest, AnExitWhoseStoreMayNotBeOnDiskKeepsTheJournal) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Alpha"); });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        RenameSelected(dlg, "Beta");
        Settle();
        ASSERT_TRUE(std::filesystem::exists(JournalPath()));
        CFaultyFileCalls faults;
        faults.AddFault({CFaultyFileCalls::EOp::Fsync, EIO, 1, CFaultyFileCalls::EOn::Folder});
        dlg.SendCommand(ID_EXIT);
        ClearRecordedMessages(); // the note that the store may not be on disk yet
    });
    EXPECT_EQ(LoadStore().FindGroup(nGroup).m_strName, u"Beta");
    EXPECT_TRUE(std::filesystem::exists(JournalPath()));

    Run([&](CMainDialog& dlg) { dlg.SendCommand(ID_EXIT); });
    EXPECT_TRUE(RecordedMessages().isEmpty()) << RecordedMessages().join('|').toStdString();
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
}

// A run killed after its changes reached the journal (played by putting the journal back
// after the exit removed it): the next start offers them back, for a plain store and for a
// sealed one, whose journal holds no clear text and opens with the store's key.
TEST_F(CJournalTest, AKilledRunsChangesAreOfferedBackAtTheNextStart) {
    for (const bool bSealed : {false, true}) {
        SCOPED_TRACE(bSealed ? "sealed" : "plain");
        std::filesystem::remove_all(RecoveryFolder());
        m_strKey = "journal-key-1";
        const int nItem = MakeOneItemStore();
        if (bSealed) {
            CPasswordFile file;
            file.m_strPath = StorePath().string();
            ASSERT_TRUE(file.Load());
            ASSERT_TRUE(file.EnableSealing(m_strKey.toStdU16String(), CheapSealParams()));
            ASSERT_TRUE(file.Save());
        }
        const std::vector<char> storeBefore = ReadBytes(StorePath());
        const std::filesystem::path kept = m_dir.Path() / "kept.dat";
        std::filesystem::create_hard_link(StorePath(), kept);
        std::vector<char> journal;
        Run([&](CMainDialog& dlg) {
            ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nItem));
            RenameSelected(dlg, "新しい名前");
            Settle();
            journal = ReadBytes(JournalPath());
            // Killed here: the exit's save never happens.
            dlg.SendCommand(ID_EXIT);
        });
        ASSERT_FALSE(journal.empty());
        const QByteArray name =
            QByteArray::fromRawData(reinterpret_cast<const char*>(u"新しい名前"), 10);
        EXPECT_EQ(QByteArray(journal.data(), qsizetype(journal.size())).contains(name), !bSealed);
        // The store file the run began from, untouched (the exit's save replaced it by a
        // rename), as a kill would have left it, and the journal.
        std::filesystem::rename(kept, StorePath());
        ASSERT_EQ(ReadBytes(StorePath()), storeBefore);
        WriteBytes(JournalPath(), journal);
        int nOffers = 0;
        SetMessageBoxHandler([&](const QString& strText, unsigned) -> int {
            nOffers += strText == LoadString(IDS_JOURNAL_OFFER) ? 1 : 0;
            return IDYES;
        });
        Run([&](CMainDialog& dlg) {
            EXPECT_EQ(TreeShape(dlg.m_tree), (QStringList{"G", "G/新しい名前"}));
            dlg.SendCommand(ID_EXIT);
        });
        EXPECT_EQ(nOffers, 1);
    }
}

// A store that was not read (none could be created) is not offered its journal; the run's
// journal then does not replace the one left, which is kept aside.
TEST_F(CJournalTest, ALeftJournalOfAStoreThatWasNotReadIsKeptAside) {
    std::filesystem::create_directories(RecoveryFolder());
    const std::vector<char> left{'l', 'e', 'f', 't'};
    WriteBytes(JournalPath(), left);
    CPasswordFile file;
    file.m_strPath = StorePath().string();
    CWindowJournal journal(file, {});
    journal.SetFolder(RecoveryFolder().string());
    journal.Start();
    AddGroup(file.m_data, "New");
    m_services.m_clock.Advance(CWindowJournal::kTickMs * 2);
    journal.WaitIdle();
    const auto aside = FilesIn(RecoveryFolder(), ".kept-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(ReadBytes(aside[0]), left);
    EXPECT_EQ(ReadJournal().FindGroup(1).m_strName, u"New");
}

TEST_F(CJournalTest, AnExitThatDidNotSaveWritesTheLastChangesAndKeepsTheJournal) {
    int nGroup = 0;
    MakeStore([&](CPasswordData& data) { nGroup = AddGroup(data, "Alpha"); });
    // Yes: end without the save.
    SetMessageBoxHandler([](const QString&, unsigned nType) {
        return (nType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    Run([&](CMainDialog& dlg) {
        ClickNode(dlg.m_tree, FindNode(dlg.m_tree, nGroup));
        RenameSelected(dlg, "Zulu");
        // The store cannot be replaced any more: its folder is gone.
        std::filesystem::rename(StorePath(), m_dir.Path() / "moved.dat");
        std::filesystem::create_directory(StorePath());
        dlg.SendCommand(ID_TRAY_EXIT);
    });
    std::filesystem::remove(StorePath());
    std::filesystem::rename(m_dir.Path() / "moved.dat", StorePath());
    EXPECT_EQ(ReadJournal().FindGroup(nGroup).m_strName, u"Zulu");
}

TEST_F(CJournalTest, ALeftJournalIsOfferedAndRestoredByDefault) {
    MakeStore([](CPasswordData& data) { AddGroup(data, "Alpha"); });
    LeaveJournal([](CPasswordData& data) {
        data.UpdateGroup(1, MakeGroup(1, 0, u"Journal"));
        AddGroup(data, "Added");
    });
    unsigned nAsked = 0;
    SetMessageBoxHandler([&](const QString& strText, unsigned nType) -> int {
        if (strText == LoadString(IDS_JOURNAL_OFFER)) {
            nAsked = nType;
            return IDCANCEL; // the box closed: the default, restore
        }
        ADD_FAILURE() << strText.toStdString();
        return IDOK;
    });
    Run([&](CMainDialog& dlg) {
        EXPECT_EQ(TreeShape(dlg.m_tree), (QStringList{"Added", "Journal"}));
        dlg.SendCommand(ID_EXIT);
    });
    EXPECT_EQ(nAsked & MB_TYPEMASK, unsigned(MB_YESNO));
    EXPECT_EQ(nAsked & MB_DEFMASK, unsigned(MB_DEFBUTTON1)); // Yes
    // The exit saved the restored data set, and the journal went with the save.
    EXPECT_EQ(LoadStore().FindGroup(1).m_strName, u"Journal");
    EXPECT_FALSE(std::filesystem::exists(JournalPath()));
}

TEST_F(CJournalTest, AJournalNotRestoredIsKeptAsARecoveryCopy) {
    struct SCase {
        const char* m_pszName;
        bool m_bStoreChanged; // another writer saved the store after the journal's start
        int m_nAnswer;        // to the offer, when it is made
        int m_nSaid;
    };
    const SCase cases[] = {
        {"declined", false, IDNO, IDS_JOURNAL_KEPT},
        {"store changed since", true, 0, IDS_JOURNAL_STORE_CHANGED},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        std::filesystem::remove_all(RecoveryFolder());
        MakeStore([](CPasswordData& data) { AddGroup(data, "Alpha"); });
        LeaveJournal([](CPasswordData& data) { data.UpdateGroup(1, MakeGroup(1, 0, u"Journal")); });
        if (c.m_bStoreChanged) {
            MakeStore([](CPasswordData& data) { AddGroup(data, "Other"); });
        }
        ClearRecordedMessages();
        SetMessageBoxHandler([&](const QString& strText, unsigned) -> int {
            if (strText == LoadString(IDS_JOURNAL_OFFER)) {
                EXPECT_NE(c.m_nAnswer, 0) << "asked";
                return c.m_nAnswer;
            }
            return IDOK;
        });
        Run([&](CMainDialog& dlg) {
            EXPECT_EQ(TreeShape(dlg.m_tree),
                      QStringList{c.m_bStoreChanged ? QString("Other") : QString("Alpha")});
            dlg.SendCommand(ID_EXIT);
        });
        const auto copies = FilesIn(RecoveryFolder(), "default.dat.recovery-");
        ASSERT_EQ(copies.size(), 1U);
        CPasswordFile copy;
        copy.m_strPath = copies[0].string();
        ASSERT_TRUE(copy.LoadExisting());
        EXPECT_EQ(copy.m_data.FindGroup(1).m_strName, u"Journal");
        EXPECT_TRUE(RecordedMessages().contains(
            LoadString(c.m_nSaid).arg(QString::fromStdString(copies[0].string()))));
        EXPECT_FALSE(std::filesystem::exists(JournalPath()));
    }
}

TEST_F(CJournalTest, ADamagedJournalIsReportedAndSetAsideNeverDeleted) {
    MakeStore([](CPasswordData& data) { AddGroup(data, "Alpha"); });
    LeaveJournal([](CPasswordData& data) { data.UpdateGroup(1, MakeGroup(1, 0, u"Journal")); });
    std::vector<char> bytes = ReadBytes(JournalPath());
    bytes[bytes.size() / 2] ^= 0x10;
    WriteBytes(JournalPath(), bytes);
    Run([&](CMainDialog& dlg) {
        EXPECT_EQ(TreeShape(dlg.m_tree), QStringList{"Alpha"});
        dlg.SendCommand(ID_EXIT);
    });
    const auto aside = FilesIn(RecoveryFolder(), ".damaged-");
    ASSERT_EQ(aside.size(), 1U);
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    ASSERT_EQ(RecordedMessages().size(), 1);
    EXPECT_TRUE(
        RecordedMessages()[0].startsWith(LoadString(IDS_JOURNAL_DAMAGED).section('\n', 0, 0)));
    EXPECT_TRUE(RecordedMessages()[0].contains(QString::fromStdString(aside[0].string())));
}

} // namespace
