// quarnel: GTIN-13 label sheets.
#include "frame/program.h"
#include "frame/program_profiles.h"
#include "gtin13/gtin13_symbology.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv, quarnelProfile(&gtin13Symbology()));
}
