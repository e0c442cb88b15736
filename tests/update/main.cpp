#include "guitestmain.h"

#include <QByteArray>

int main(int argc, char** argv) {
    // The tests' servers listen on the loopback interface; a proxy from the environment must
    // not stand between them and the client.
    for (const char* pszName : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        qunsetenv(pszName);
    }
    return RunGuiTests(argc, argv);
}
