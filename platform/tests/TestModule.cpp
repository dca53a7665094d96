// Unmangled, visible export that the module test looks up, expecting 42.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }
