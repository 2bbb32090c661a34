// The print document of one run: the printing code says how to complete it, the program's end does it.
#pragma once

#include <functional>

// Registers how to complete the run's print document (end the painter so the job goes to the printer).
// Registering again replaces the earlier finisher.
void setDocumentFinisher(std::function<void()> finisher);

// Completes the document once, if one was registered: runProgram calls it when the event loop has ended,
// on the normal path and on the error path (after the error's message box). It may throw RuntimeError.
void finishDocument();
