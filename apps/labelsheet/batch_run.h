// labelsheet's run: command line, settings, data, output, the shared print job and the exit status.
#pragma once

// 0 success, 1 a print error (files, printer, the job itself, or --check found a defect), 2 a usage error.
int runLabelsheet(int argc, char** argv);
