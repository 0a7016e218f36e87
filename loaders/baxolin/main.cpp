// baxolin BankNo [[SrcInst:DstInst] BankFileName]
#include "loaders/baxolin/baxolin.h"

// commandWords drops the program's name, so baxolinMain counts only real arguments.
int main(int argc, char** argv) {
    kavu::StderrLoaderUi ui;
    return kavu::baxolinMain(kavu::commandWords(argc, argv), kavu::linkedAweman(), ui);
}
