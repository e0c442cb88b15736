// Start-up of the application: the running-instance question, the settings file written
// back before anything else happens, and the host that runs the main window.
#include "app/dialogtitle.h"
#include "app/wardenapp.h"
#include "mainwnd/mainwindowrun.h"
#include "platform/singleinstance.h"

#include "../support/faultyfilecalls.h"
#include "../support/settingsfile.h"
#include "apptest.h"
#include "res/resourceids.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kAlreadyRunning =
    QStringLiteral("【Quillet】はすでに起動しているようです。\n起動を続けますか?");

// A fixture with its own current folder, store path and instance marker, so that a
// Quillet running on this machine is never seen.
class WardenAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app.m_strInstanceName = "QuilletTest-" + std::to_string(::getpid());
        m_app.m_strStorePath = (m_dir.Path() / "default.dat").string();
    }
    fs::path IniPath() const { return m_dir.Path() / "Quillet.ini"; }

    CTestHooksGuard m_guard;
    CTempCurrentDir m_dir;
    CWardenApp m_app{RunMainWindow}; // as main() builds it
};

TEST_F(WardenAppTest, AnotherInstanceAsksFirstAndCancelEndsBeforeAnythingIsWritten) {
    CSingleInstance other;
    ASSERT_EQ(other.Acquire(m_app.m_strInstanceName), CSingleInstance::Acquired);
    unsigned nType = 0;
    SetMessageBoxHandler([&](const QString&, unsigned n) {
        nType = n;
        return IDCANCEL;
    });
    int nDialogs = 0;
    SetModalHandler([&](CDialogBase&) -> int {
        ++nDialogs;
        return IDCANCEL;
    });
    EXPECT_EQ(m_app.Run(), 0);
    EXPECT_EQ(RecordedMessages(), QStringList{kAlreadyRunning});
    EXPECT_EQ(nType & MB_TYPEMASK, static_cast<unsigned>(MB_OKCANCEL));
    // The running instance's main window may be always on top: the question goes above it.
    EXPECT_TRUE(nType & MB_TOPMOST);
    EXPECT_FALSE(m_app.m_bHostRan);
    EXPECT_EQ(nDialogs, 0);
    EXPECT_FALSE(fs::exists(IniPath()));
    EXPECT_FALSE(fs::exists(m_app.m_strStorePath));
}

TEST_F(WardenAppTest, AnotherInstanceAndOkStartsASecondOne) {
    CSingleInstance other;
    ASSERT_EQ(other.Acquire(m_app.m_strInstanceName), CSingleInstance::Acquired);
    bool bIniAtQuestion = true;
    SetMessageBoxHandler([&](const QString&, unsigned) {
        bIniAtQuestion = fs::exists(IniPath());
        return IDOK;
    });
    QList<int> dialogs;
    SetModalHandler([&](CDialogBase& d) -> int {
        dialogs << d.TemplateId();
        return IDCANCEL;
    });
    m_app.Run();
    EXPECT_FALSE(bIniAtQuestion); // the question comes before the settings
    EXPECT_TRUE(m_app.m_bHostRan);
    EXPECT_EQ(dialogs, QList<int>{IDD_TITLE});
    EXPECT_TRUE(fs::exists(IniPath()));
}

TEST_F(WardenAppTest, NoOtherInstanceNoQuestion) {
    SetModalHandler([&](CDialogBase&) -> int { return IDCANCEL; });
    m_app.Run();
    EXPECT_TRUE(RecordedMessages().isEmpty());
    EXPECT_TRUE(m_app.m_bHostRan);
    // The marker is held for the run: a second start now would ask.
    CSingleInstance second;
    EXPECT_EQ(second.Acquire(m_app.m_strInstanceName), CSingleInstance::AlreadyRunning);
}

TEST_F(WardenAppTest, SettingsAreWrittenBackBeforeTheStartUpDialog) {
    WriteTextFile(IniPath(), "[mainDialog]\ntopmost=0\n; mine\n");
    std::string strIniAtStartUp;
    SetModalHandler([&](CDialogBase& d) -> int {
        if (d.TemplateId() == IDD_TITLE) {
            strIniAtStartUp = ReadTextFile(IniPath());
        }
        return IDCANCEL;
    });
    m_app.Run();
    EXPECT_EQ(m_app.m_setting.m_strPath, IniPath().string());
    EXPECT_EQ(m_app.m_setting.TopMost, 0);
    EXPECT_EQ(m_app.m_setting.Asked, 1);
    EXPECT_EQ(m_app.m_setting.DataType, 1);
    EXPECT_EQ(strIniAtStartUp, DefaultSettingsText("[mainDialog]\nTopMost=0\n; mine\n"));
    // Nothing writes the settings at the end of the run.
    EXPECT_EQ(ReadTextFile(IniPath()), strIniAtStartUp);
}

TEST_F(WardenAppTest, LeavingTheStartUpDialogEndsTheRunWithoutSaving) {
    SetModalHandler([&](CDialogBase& d) -> int {
        if (d.TemplateId() == IDD_TITLE) {
            TypeInto(d, IDC_MASTERKEY, "key");
            QTest::keyClick(&d, Qt::Key_Escape);
            return -1;
        }
        ADD_FAILURE() << "dialog " << d.TemplateId() << " after the start-up dialog was left";
        return IDCANCEL;
    });
    m_app.Run();
    EXPECT_TRUE(m_app.m_bHostRan);
    EXPECT_EQ(m_app.m_nMainResult, IDCANCEL);
    // The missing store was created empty by loading and not written again.
    EXPECT_EQ(fs::file_size(m_app.m_strStorePath), 24u);
}

TEST_F(WardenAppTest, KeyThenMainWindowThenExitSavesTheStore) {
    QList<int> dialogs;
    bool bMainVisible = false;
    SetModalHandler([&](CDialogBase& d) -> int {
        dialogs << d.TemplateId();
        if (d.TemplateId() == IDD_TITLE) {
            TypeInto(d, IDC_MASTERKEY, "Secret_1");
            ClickButton(d, IDOK);
            return -1;
        }
        if (d.TemplateId() == IDD_MAIN) {
            bMainVisible = d.isVisible();
            fs::remove(m_app.m_strStorePath); // the exit must write it again
            d.SendCommand(ID_EXIT);
            return -1;
        }
        return IDCANCEL;
    });
    m_app.Run();
    EXPECT_EQ(dialogs, (QList<int>{IDD_TITLE, IDD_MAIN}));
    EXPECT_TRUE(bMainVisible);
    EXPECT_EQ(m_app.m_nMainResult, IDOK);
    ASSERT_TRUE(fs::exists(m_app.m_strStorePath));
    EXPECT_EQ(fs::file_size(m_app.m_strStorePath), 24u);
}

// A pipe in the settings file's place: the start neither waits for a writer nor writes
// over it; the defaults are in effect and standard error says why, in one line.
TEST_F(WardenAppTest, SettingsPathThatIsAPipeIsReportedAndLeftAlone) {
    ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
    SetModalHandler([&](CDialogBase&) -> int { return IDCANCEL; });
    testing::internal::CaptureStderr();
    m_app.Run();
    const std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_app.m_bHostRan);
    EXPECT_EQ(m_app.m_setting.TopMost, 1);
    EXPECT_TRUE(fs::is_fifo(IniPath()));
    // Qt may add lines of its own; ours is the one that names the file.
    std::vector<std::string> lines;
    std::istringstream err(strErr);
    for (std::string strLine; std::getline(err, strLine);) {
        if (strLine.find(IniPath().string()) != std::string::npos) {
            lines.push_back(strLine);
        }
    }
    ASSERT_EQ(lines.size(), 1u) << strErr;
    EXPECT_NE(lines[0].find("通常のファイルではありません"), std::string::npos) << strErr;
    EXPECT_TRUE(RecordedMessages().isEmpty());
}

// The process's exit status says whether the run ended without the store: a store that
// could not be read is a failure; leaving the start-up dialog or exiting is not.
TEST_F(WardenAppTest, ExitStatusIsAFailureOnlyWhenTheStoreWasRefused) {
    struct SCase {
        const char* pszWhat;
        const char* pszStore; // bytes of the store file, null for none
        int nTitleResult;     // the start-up dialog's answer
        int nMainResult;
        int nExitStatus;
    };
    const SCase cases[] = {
        {"damaged store", "QUILLET?this is not a store at all", IDOK, IDABORT,
         CWardenApp::kExitStoreRefused},
        {"start-up dialog left", nullptr, IDCANCEL, IDCANCEL, 0},
        {"exit", nullptr, IDOK, IDOK, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        fs::remove(m_app.m_strStorePath);
        if (c.pszStore) {
            std::ofstream(m_app.m_strStorePath, std::ios::binary) << c.pszStore;
        }
        SetMessageBoxHandler([](const QString&, unsigned) { return IDOK; });
        SetModalHandler([&](CDialogBase& d) -> int {
            if (d.TemplateId() == IDD_TITLE) {
                if (c.nTitleResult != IDOK) {
                    return c.nTitleResult;
                }
                TypeInto(d, IDC_MASTERKEY, "Secret_1");
                ClickButton(d, IDOK);
                return -1;
            }
            if (d.TemplateId() == IDD_MAIN) {
                d.SendCommand(ID_EXIT);
                return -1;
            }
            return IDCANCEL;
        });
        EXPECT_EQ(m_app.Run(), c.nExitStatus);
        EXPECT_EQ(m_app.m_nMainResult, c.nMainResult);
        SetMessageBoxHandler(nullptr);
        SetModalHandler(nullptr);
        ClearRecordedMessages();
    }
}

// The start-up write that fails (a full disk here) is told on standard error, in one line
// that names the file and the reason; the run goes on with the settings read.
TEST_F(WardenAppTest, StartUpWriteThatFailsIsReported) {
    WriteTextFile(IniPath(), "[MainDialog]\nTopMost=0\n");
    SetModalHandler([&](CDialogBase&) -> int { return IDCANCEL; });
    std::string strErr;
    {
        CFaultyFileCalls faults;
        faults.AddFault({CFaultyFileCalls::EOp::MakeTemp, ENOSPC, 0, CFaultyFileCalls::EOn::Any,
                         "Quillet.ini"});
        testing::internal::CaptureStderr();
        m_app.Run();
        strErr = testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(m_app.m_bHostRan);
    EXPECT_EQ(m_app.m_setting.TopMost, 0);
    EXPECT_EQ(ReadTextFile(IniPath()), "[MainDialog]\nTopMost=0\n");
    std::vector<std::string> lines;
    std::istringstream err(strErr);
    for (std::string strLine; std::getline(err, strLine);) {
        if (strLine.find(IniPath().string()) != std::string::npos) {
            lines.push_back(strLine);
        }
    }
    ASSERT_EQ(lines.size(), 1u) << strErr;
    EXPECT_NE(lines[0].find("設定ファイルを保存できませんでした。"), std::string::npos) << strErr;
    EXPECT_NE(lines[0].find(std::strerror(ENOSPC)), std::string::npos) << strErr;
}

TEST(WardenAppPath, SettingsFileIsInTheCurrentFolderAtStartUp) {
    CTempCurrentDir dir;
    EXPECT_EQ(CWardenApp::GetSettingsPath(), (dir.Path() / "Quillet.ini").string());
}

} // namespace
