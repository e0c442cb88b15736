#pragma once

// The application's eight integer settings, each named after its key in the settings
// file Quillet.ini, and the web site's host. One lives in the application object for the
// whole run.
#include <string>

class CAppSetting {
public:
    int TopMost = 0;
    int TaskBar = 0;
    int InitShow = 0; // read and written back, no behaviour
    int HalfTone = 0;
    int Alfa = 0;
    int Shrink = 0; // read and written back, no behaviour
    int Asked = 0;
    int DataType = 0;

    // Key Host in section Update: the web site's host, with an optional port, for the update
    // check, the product page and the About box's link. Read at start-up as written, empty
    // when absent; never written back (the update code checks it before use).
    std::string m_strHost;

    // Full path of the settings file, fixed once at start-up.
    std::string m_strPath;

    // Reads the eight keys and the host; a missing file, section or key gives the key's
    // default.
    void Load();
    // Writes the eight keys in their table order, keeping every other line of the file.
    // False when the file cannot be written.
    bool Save();
};
