// The fuzzer's entry under a name of its own, so that every target links into the tests.
#define LLVMFuzzerTestOneInput Fuzz_request
#include "../../fuzz/request_fuzzer.cpp"  // NOLINT(bugprone-suspicious-include)
