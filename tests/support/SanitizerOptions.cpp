#include "SanitizerOptions.h"

extern "C" {
__attribute__((used)) const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1"; }

__attribute__((used)) const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

// Qt's own internals only; never all of libQt6Core, which would hide real races.
__attribute__((used)) const char* __tsan_default_suppressions() {
    return "race:QWaitCondition\n"
           "race:QThreadPool\n"
           "race:libQt6Gui\n"
           "race:QFreeList\n"
           "called_from_lib:libfontconfig.so\n";
}

__attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libpulse\n"
           "leak:libfontconfig\n";
}
}
