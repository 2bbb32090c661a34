// quarnel: GTIN-13 label sheets.
#include "frame/settings/program_profiles.h"
#include "frame/windows/program.h"
#include "gtin13/gtin13_symbology.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv, quarnelProfile(&gtin13Symbology()));
}
