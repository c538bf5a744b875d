// Default options and suppressions of the sanitizers, compiled into every test program so that
// they apply however the program is started (ctest, by hand, under a debugger).
#pragma once

extern "C" {
const char* __asan_default_options();
const char* __tsan_default_options();
const char* __tsan_default_suppressions();
const char* __lsan_default_suppressions();
}
