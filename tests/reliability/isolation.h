// Running a piece of a test where the machine's own rules would otherwise
// hide the fault: as an unprivileged user (root ignores file modes), in a
// child with a file-size limit, or on a tiny tmpfs of its own. Each runs
// the piece in a forked child and hands back the text it returns.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kelvo::testing {

// The child's text, or nullopt with `why` set when the child could not be
// set up (for GTEST_SKIP). A child that crashes or hangs for `seconds` gives
// a text starting with "child:".
using ChildBody = std::function<std::string()>;

// As the user "nobody" when running as root; as is otherwise. `dir` is made
// writable for that user first.
std::optional<std::string> RunUnprivileged(const std::string& dir, const ChildBody& body, std::string& why,
                                           unsigned seconds = 20);

// With RLIMIT_FSIZE at `bytes`: a write past it fails like a full disk.
std::optional<std::string> RunWithFileSizeLimit(long bytes, const ChildBody& body, std::string& why,
                                                unsigned seconds = 20);

// With a private tmpfs of `kilobytes` mounted on `dir` (it needs root);
// `readOnlyAfterSetup`: the body gets a callback that remounts it read-only.
std::optional<std::string> RunOnTinyTmpfs(
    const std::string& dir, int kilobytes,
    const std::function<std::string(const std::function<bool()>& makeReadOnly)>& body, std::string& why,
    unsigned seconds = 20);

// Any body, in a child that is killed after `seconds`.
std::string RunInChild(const ChildBody& body, unsigned seconds = 20);

}  // namespace kelvo::testing
