#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lark::test {

/// The library of held calls (tests/support/preload/HeldCalls.cpp), preloaded into a child
/// process: name lookups of one host that never answer until the test lets them go, and a
/// thread held inside the TLS library until the process leaves.
namespace held {

/// The host whose name lookups are held.
constexpr const char* kHost = "lookup.held.test";

/// The environment a child process needs for the library: LD_PRELOAD (after the sanitizer's
/// runtime, which must come first) and the host whose lookups are held.
std::vector<std::pair<std::string, std::string>> environment();

/// In the child: whether the library is loaded. The functions below fail or do nothing
/// without it.
bool loaded();
/// Waits until `count` lookups of the held host are waiting; false at the hang limit.
bool waitForLookups(int count);
/// How many lookups of the held host are waiting now.
int lookupsWaiting();
/// Lets every held lookup, and every later one, go on; they find 127.0.0.1.
void releaseLookups();
/// Holds the next call into the TLS library's handshake until the process leaves.
void armTls();
/// Waits until a thread is held inside the TLS library; false at the hang limit.
bool waitForTls();

} // namespace held

} // namespace lark::test
