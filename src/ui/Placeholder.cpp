/*
 * Defines only a file-local integer, marked so compilers raise no unused-variable warning.
 */
namespace {
[[maybe_unused]] int placeholder = 0;
}
