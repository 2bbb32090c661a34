// A test-only program: starts lintra's or quarnel's frame as the shipped program does, with the arguments
// after the program name, and prints what the loaded window's file box shows instead of running it.
// Usage: window_probe lintra|quarnel [ARGUMENTS...]
#include "code39/code39_symbology.h"
#include "frame/settings/program_profiles.h"
#include "frame/windows/main_window.h"
#include "frame/windows/program.h"
#include "gtin13/gtin13_symbology.h"

#include <QLineEdit>
#include <QTextStream>

#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "lintra") != 0 && std::strcmp(argv[1], "quarnel") != 0)) {
        QTextStream(stderr) << "usage: window_probe lintra|quarnel [ARGUMENTS...]" << Qt::endl;
        return 2;
    }
    const AppProfile profile = std::strcmp(argv[1], "lintra") == 0 ? lintraProfile(&code39Symbology())
                                                                   : quarnelProfile(&gtin13Symbology());
    // The program's own argument vector: its name, then what the user typed after it.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return runProgram(count, arguments.data(), profile, [](quarnelcode& window) {
        QTextStream(stdout) << "Text2: " << window.Text2->text() << Qt::endl;
        return 0;
    });
}
