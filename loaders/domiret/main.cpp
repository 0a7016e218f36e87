// domiret [InstNo] FileName
#include <unistd.h>

#include "loaders/domiret/domiret.h"

int main(int argc, char** argv) {
    kavu::StderrLoaderUi ui;
    // The task handle the library was given: any number naming this process will do.
    auto task = static_cast<uint16_t>(getpid());
    return kavu::domiretMain(kavu::commandWords(argc, argv), task, kavu::linkedWfgate(), ui);
}
