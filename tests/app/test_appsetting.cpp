#include "app/appsetting.h"

#include "apptest.h"

namespace {

const char kDefaultFile[] = "[MainDialog]\n"
                            "TopMost=1\n"
                            "TaskBar=0\n"
                            "InitShow=0\n"
                            "[MainDialogDeactive]\n"
                            "HalfTone=0\n"
                            "Alfa=0\n"
                            "Shrink=0\n"
                            "[MassterKey]\n"
                            "Asked=1\n"
                            "[Hide]\n"
                            "DataType=1\n";

TEST(AppSetting, FirstRunWritesAllEightKeysInTableOrderWithDefaults) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    setting.Load();
    EXPECT_EQ(setting.TopMost, 1);
    EXPECT_EQ(setting.TaskBar, 0);
    EXPECT_EQ(setting.InitShow, 0);
    EXPECT_EQ(setting.HalfTone, 0);
    EXPECT_EQ(setting.Alfa, 0);
    EXPECT_EQ(setting.Shrink, 0);
    EXPECT_EQ(setting.Asked, 1);
    EXPECT_EQ(setting.DataType, 1);
    ASSERT_TRUE(setting.Save());
    EXPECT_EQ(ReadTextFile(setting.m_strPath), kDefaultFile);
}

TEST(AppSetting, PartialFileKeepsItsValueAndGainsTheMissingKeys) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    WriteTextFile(setting.m_strPath, "[MainDialog]\nTopMost=0\n");
    setting.Load();
    EXPECT_EQ(setting.TopMost, 0);
    EXPECT_EQ(setting.Asked, 1);
    ASSERT_TRUE(setting.Save());
    std::string strExpected = kDefaultFile;
    strExpected.replace(strExpected.find("TopMost=1"), 9, "TopMost=0");
    EXPECT_EQ(ReadTextFile(setting.m_strPath), strExpected);
}

TEST(AppSetting, ValuesWithoutBehaviourAndOutOfRangeValuesAreWrittenBackAsRead) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "Quillet.ini").string();
    WriteTextFile(setting.m_strPath, "[maindialog]\ninitshow=7\n[MAINDIALOGDEACTIVE]\nShrink=-2\n"
                                     "Alfa=300\n[hide]\nDataType=5 masked\n[Other]\nx=y\n");
    setting.Load();
    EXPECT_EQ(setting.InitShow, 7);
    EXPECT_EQ(setting.Shrink, -2);
    EXPECT_EQ(setting.Alfa, 300);
    EXPECT_EQ(setting.DataType, 5);
    ASSERT_TRUE(setting.Save());

    CAppSetting again;
    again.m_strPath = setting.m_strPath;
    again.Load();
    EXPECT_EQ(again.InitShow, 7);
    EXPECT_EQ(again.Shrink, -2);
    EXPECT_EQ(again.Alfa, 300);
    EXPECT_EQ(again.DataType, 5);
    const std::string strText = ReadTextFile(setting.m_strPath);
    EXPECT_NE(strText.find("[Other]\nx=y\n"), std::string::npos) << strText;
    // The key's line is replaced in place, inside its section.
    EXPECT_EQ(strText.find("[maindialog]\nInitShow=7\n"), 0u) << strText;
}

TEST(AppSetting, SaveReportsAFileThatCannotBeWritten) {
    CTempCurrentDir dir;
    CAppSetting setting;
    setting.m_strPath = (dir.Path() / "missing" / "Quillet.ini").string();
    setting.Load();
    EXPECT_FALSE(setting.Save());
}

} // namespace
