// labelsheet: lintra's and quarnel's print job without windows, for scripts, servers and measurement.
#include "apps/labelsheet/batch_run.h"

int main(int argc, char** argv) {
    return runLabelsheet(argc, argv);
}
