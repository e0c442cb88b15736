/*
 * Notes a variable's state on construction and restores it in the destructor, so that what Set and
 * Unset change lasts only as long as the guard.
 */
#pragma once

// Sets an environment variable for one test and puts the old value back.
#include <cstdlib>
#include <string>

class CEnvGuard {
public:
    explicit CEnvGuard(const char* pszName) : m_strName(pszName) {
        const char* pszOld = std::getenv(pszName);
        // Unset and set to an empty string are different states: the destructor removes the
        // variable in the first case and writes the empty value back in the second.
        m_bHadOld = pszOld != nullptr;
        if (m_bHadOld) {
            m_strOld = pszOld;
        }
    }
    ~CEnvGuard() {
        if (m_bHadOld) {
            ::setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        } else {
            ::unsetenv(m_strName.c_str());
        }
    }
    CEnvGuard(const CEnvGuard&) = delete;
    CEnvGuard& operator=(const CEnvGuard&) = delete;

    void Set(const std::string& strValue) { ::setenv(m_strName.c_str(), strValue.c_str(), 1); }
    void Unset() { ::unsetenv(m_strName.c_str()); }

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHadOld = false;
};
