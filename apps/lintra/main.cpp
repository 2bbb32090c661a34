// lintra: Code 39 label sheets.
#include "code39/code39_symbology.h"
#include "frame/program.h"
#include "frame/program_profiles.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv, lintraProfile(&code39Symbology()));
}
