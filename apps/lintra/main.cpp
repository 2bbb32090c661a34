// lintra: Code 39 label sheets.
#include "code39/code39_symbology.h"
#include "frame/settings/program_profiles.h"
#include "frame/windows/program.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv, lintraProfile(&code39Symbology()));
}
