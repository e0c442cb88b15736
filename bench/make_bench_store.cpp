// make_bench_store ITEMS OUT: writes a generated store, e.g. for timing quillet-cli.
#include "store/passwordfile.h"
#include "storegenerator.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_bench_store ITEMS OUT\n";
        return 2;
    }
    CPasswordFile file;
    file.m_strPath = argv[2];
    GenerateStore(file.m_data, std::strtoul(argv[1], nullptr, 10));
    if (!file.Save()) {
        std::cerr << argv[2] << ": " << file.GetLastFailure().Describe() << '\n';
        return 1;
    }
    return 0;
}
