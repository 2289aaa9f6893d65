// A library with one exported C function, loaded by the host library tests.
extern "C" __attribute__((visibility("default"))) int vk_test_add(int a, int b) { return a + b; }
